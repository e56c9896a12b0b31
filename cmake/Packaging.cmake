# What `cmake --install` lays out under the prefix, the release archive per
# platform that `cpack` makes from it, and the facts tools/debian-package
# makes the Debian package from.

install(TARGETS TUNDRIX LIBRARY DESTINATION lib/vst)
# The LV2 bundle is a folder: the module and its Turtle, side by side.
install(TARGETS TUNDRIX_lv2 LIBRARY DESTINATION lib/lv2/TUNDRIX.lv2)
install(DIRECTORY ${TUNDRIX_LV2_BUNDLE}/ DESTINATION lib/lv2/TUNDRIX.lv2 FILES_MATCHING PATTERN "*.ttl")
# The VST 3 bundle likewise: the module in the folders of the machines it
# serves, and moduleinfo.json in Resources.
foreach(arch ${TUNDRIX_VST3_INSTALL_ARCHES})
  install(TARGETS TUNDRIX_vst3 LIBRARY DESTINATION lib/vst3/TUNDRIX.vst3/Contents/${arch}-linux)
endforeach()
# The editor beside the audio modules that show it.
if(TARGET TUNDRIX_editor)
  install(TARGETS TUNDRIX_lv2_ui LIBRARY DESTINATION lib/lv2/TUNDRIX.lv2)
  foreach(arch ${TUNDRIX_VST3_INSTALL_ARCHES})
    install(TARGETS TUNDRIX_editor LIBRARY DESTINATION lib/vst3/TUNDRIX.vst3/Contents/${arch}-linux)
  endforeach()
  install(TARGETS TUNDRIX_editor LIBRARY DESTINATION lib/clap)
endif()
install(FILES ${TUNDRIX_VST3_BUNDLE}/Contents/Resources/moduleinfo.json
  DESTINATION lib/vst3/TUNDRIX.vst3/Contents/Resources)
# The CLAP file stands alone, its factory sounds inside it.
install(TARGETS TUNDRIX_clap LIBRARY DESTINATION lib/clap)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION share/doc/tundrix)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION share/doc/tundrix/docs PATTERN "*.1" EXCLUDE)
# The factory sounds as the build read them and as a table of the controls'
# values, for hosts that import no preset file.
install(FILES ${TUNDRIX_FACTORY_SOUNDS} ${TUNDRIX_FACTORY_TABLE} DESTINATION share/doc/tundrix)
install(FILES ${CMAKE_SOURCE_DIR}/docs/tundrix-render.1 DESTINATION share/man/man1)
install(DIRECTORY ${TUNDRIX_PRESETS_DIR}/ DESTINATION share/tundrix/presets FILES_MATCHING PATTERN "*.fxp" PATTERN "*.fxb")
if(TARGET tundrix-render)
  install(TARGETS tundrix-render RUNTIME DESTINATION bin)
endif()

# The archive's name says which machine it is for, in the words `uname -m`
# and the distributions use.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(TUNDRIX_PLATFORM linux-arm64)
  set(TUNDRIX_PLATFORM_TEXT "64-bit ARM Linux (aarch64, arm64), for a 64-bit operating system")
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
  set(TUNDRIX_PLATFORM linux-armhf)
  set(TUNDRIX_PLATFORM_TEXT "32-bit ARM Linux, hard-float (armhf), ARMv7 or newer, for a 32-bit operating system")
else()
  set(TUNDRIX_PLATFORM linux-${CMAKE_SYSTEM_PROCESSOR})
  set(TUNDRIX_PLATFORM_TEXT "64-bit PC Linux (${CMAKE_SYSTEM_PROCESSOR})")
endif()
# Debian's name of the architecture, for the Debian package.
if(TUNDRIX_PLATFORM STREQUAL "linux-arm64")
  set(TUNDRIX_DEB_ARCH arm64)
elseif(TUNDRIX_PLATFORM STREQUAL "linux-armhf")
  set(TUNDRIX_DEB_ARCH armhf)
elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(TUNDRIX_DEB_ARCH amd64)
endif()
# The archive's own short README: its platform and glibc floor, and where
# the README says which archive fits which machine.
configure_file(${CMAKE_CURRENT_LIST_DIR}/archive-readme.txt.in ${CMAKE_BINARY_DIR}/README-${TUNDRIX_PLATFORM}.txt @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/README-${TUNDRIX_PLATFORM}.txt DESTINATION share/doc/tundrix)

configure_file(${CMAKE_CURRENT_LIST_DIR}/debian-package.env.in ${CMAKE_BINARY_DIR}/debian-package.env @ONLY)

set(CPACK_GENERATOR TGZ)
set(CPACK_PACKAGE_NAME TUNDRIX)
set(CPACK_PACKAGE_VENDOR "the TUNDRIX developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Kick-drum instrument plug-in")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_FILE_NAME TUNDRIX-${PROJECT_VERSION}-${TUNDRIX_PLATFORM})
set(CPACK_STRIP_FILES ON)
include(CPack)
