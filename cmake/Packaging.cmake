# What `cmake --install` lays out under the prefix, and the release archive
# per platform that `cpack` makes from it.

install(TARGETS TUNDRIX LIBRARY DESTINATION lib/vst)
# The LV2 bundle is a folder: the module and its Turtle, side by side.
install(TARGETS TUNDRIX_lv2 LIBRARY DESTINATION lib/lv2/TUNDRIX.lv2)
install(DIRECTORY ${TUNDRIX_LV2_BUNDLE}/ DESTINATION lib/lv2/TUNDRIX.lv2 FILES_MATCHING PATTERN "*.ttl")
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION share/doc/tundrix)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION share/doc/tundrix/docs)
install(DIRECTORY ${TUNDRIX_PRESETS_DIR}/ DESTINATION share/tundrix/presets FILES_MATCHING PATTERN "*.fxp" PATTERN "*.fxb")
if(TARGET tundrix-render)
  install(TARGETS tundrix-render RUNTIME DESTINATION bin)
endif()

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
  set(TUNDRIX_PLATFORM linux-armhf)
else()
  set(TUNDRIX_PLATFORM linux-${CMAKE_SYSTEM_PROCESSOR})
endif()

set(CPACK_GENERATOR TGZ)
set(CPACK_PACKAGE_NAME TUNDRIX)
set(CPACK_PACKAGE_VENDOR "the TUNDRIX developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Kick-drum instrument plug-in")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_FILE_NAME TUNDRIX-${PROJECT_VERSION}-${TUNDRIX_PLATFORM})
set(CPACK_STRIP_FILES ON)
include(CPack)
