# The recipe of every module this project ships to users' hosts:
#
#   tundrix_shipped_module(TARGET OUTPUT_NAME NAME [OUTPUT_DIRECTORY DIR] [SUFFIX .EXT]
#                          SOURCES FILE... LIBRARIES LIB... EXPORTS SYMBOL...
#                          [DATA_EXPORTS SYMBOL...] [NEEDS SONAME...])
#
# makes TARGET, NAME.so (NAME.EXT with SUFFIX; in DIR when given), from its
# entry point SOURCES and the static LIBRARIES. It exports the functions
# EXPORTS and the records DATA_EXPORTS alone (a version script written from
# those lists), resolves every symbol at link and load
# time, and drops unreachable code. Outside sanitizer builds it carries its
# own C++ runtime, gives that runtime's memory back when unloaded and binds
# only symbols that every glibc from the floor on has, so it loads into hosts
# with an older libstdc++ and glibc. Sanitizer builds (TUNDRIX_SANITIZE,
# TUNDRIX_THREAD_SANITIZE) link the runtimes dynamically, as their own
# runtime needs. Every such module is listed in the global property
# TUNDRIX_SHIPPED_MODULES, its exports in its target property TUNDRIX_EXPORTS
# (a record as NAME:object) and the libraries it may need beyond glibc's
# (NEEDS, the editor's X11 and cairo) in TUNDRIX_NEEDS, for the module checks
# (tests/module/ModuleChecks.cmake).

# The oldest glibc the shipped modules load on and compute the same bits on
# (the maths library's pow and sinf have their present code from 2.28 on):
# the module checks hold every module to it, and the archives name it.
set(TUNDRIX_GLIBC_FLOOR 2.28)
# Binds a shipped module to symbols that every glibc from the floor on has.
add_library(tundrix_glibc_compat OBJECT ${CMAKE_CURRENT_LIST_DIR}/../runtime/GlibcCompat.cpp)
set(TUNDRIX_RUNTIME_RELEASE ${CMAKE_CURRENT_LIST_DIR}/../core/RuntimeRelease.cpp)

function(tundrix_shipped_module target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "OUTPUT_NAME;OUTPUT_DIRECTORY;SUFFIX"
    "SOURCES;LIBRARIES;EXPORTS;DATA_EXPORTS;NEEDS")
  if(NOT arg_OUTPUT_NAME OR NOT arg_SOURCES OR NOT (arg_EXPORTS OR arg_DATA_EXPORTS))
    message(FATAL_ERROR "tundrix_shipped_module(${target}) needs OUTPUT_NAME, SOURCES and EXPORTS")
  endif()
  add_library(${target} MODULE ${arg_SOURCES})
  target_link_libraries(${target} PRIVATE ${arg_LIBRARIES})

  set(checked ${arg_EXPORTS})
  foreach(symbol ${arg_DATA_EXPORTS})
    list(APPEND checked ${symbol}:object)
  endforeach()
  set(all_exports ${arg_EXPORTS} ${arg_DATA_EXPORTS})
  list(JOIN all_exports "; " globals)
  set(map ${CMAKE_BINARY_DIR}/exports/${target}.map)
  file(CONFIGURE OUTPUT ${map} CONTENT "{\n  global: ${globals};\n  local: *;\n};\n" @ONLY)
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${arg_OUTPUT_NAME}
    LINK_DEPENDS ${map} TUNDRIX_EXPORTS "${checked}" TUNDRIX_NEEDS "${arg_NEEDS}")
  if(arg_SUFFIX)
    set_target_properties(${target} PROPERTIES SUFFIX ${arg_SUFFIX})
  endif()
  if(arg_OUTPUT_DIRECTORY)
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${arg_OUTPUT_DIRECTORY})
  endif()
  # No search path into the build tree: the module built is the module shipped.
  set_target_properties(${target} PROPERTIES SKIP_BUILD_RPATH TRUE)
  target_link_options(${target} PRIVATE
    -Wl,--version-script=${map}
    -Wl,--no-undefined
    -Wl,-z,now
    -Wl,--gc-sections)
  if(NOT TUNDRIX_SANITIZE AND NOT TUNDRIX_THREAD_SANITIZE)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
    target_sources(${target} PRIVATE ${TUNDRIX_RUNTIME_RELEASE})
    target_link_libraries(${target} PRIVATE tundrix_glibc_compat)
  endif()
  set_property(GLOBAL APPEND PROPERTY TUNDRIX_SHIPPED_MODULES ${target})
endfunction()
