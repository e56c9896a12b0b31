# Header-only packages that are the same for every target (JSON, the LV2
# vocabularies, lilv's API) come from the build machine's /usr/include. A
# cross build must not search that folder as a whole, whose other headers
# are the build machine's, so it links the package's one folder into the
# build and searches only that:
#
#   tundrix_target_headers(TARGET HEADER [PATHS DIR...] [REQUIRED])
#
# finds HEADER (e.g. lv2/core/lv2.h) in DIRs (default /usr/include) and adds
# the folder of its first path component to the INTERFACE library TARGET as
# a system include folder. Sets TARGET_FOUND in the caller.

function(tundrix_target_headers target header)
  cmake_parse_arguments(PARSE_ARGV 2 arg "REQUIRED" "" "PATHS")
  if(NOT arg_PATHS)
    set(arg_PATHS /usr/include)
  endif()
  string(REGEX MATCH "^[^/]+" folder ${header})
  string(TOUPPER ${folder} name)
  set(required "")
  if(arg_REQUIRED)
    set(required REQUIRED)
  endif()
  find_path(TUNDRIX_${name}_HEADERS ${header} PATHS ${arg_PATHS} NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH ${required})
  if(NOT TUNDRIX_${name}_HEADERS)
    set(${target}_FOUND FALSE PARENT_SCOPE)
    return()
  endif()
  set(include ${CMAKE_BINARY_DIR}/${folder}-include)
  file(MAKE_DIRECTORY ${include})
  file(CREATE_LINK ${TUNDRIX_${name}_HEADERS}/${folder} ${include}/${folder} SYMBOLIC)
  target_include_directories(${target} SYSTEM INTERFACE ${include})
  set(${target}_FOUND TRUE PARENT_SCOPE)
endfunction()
