# Fails when a file of the framework (core/) or the instrument (instrument/)
# includes a header of a host adapter, its own (vst/, lv2/, vst3/, clap/) or a host
# format's (<lv2/...>): those two layers know no host format.
# Run as: cmake -DROOT=<source dir> -P CheckLayering.cmake

set(layers core instrument)
set(adapter_include "^[ \t]*#[ \t]*include[ \t]*[<\"](vst|lv2|vst3|clap)/")
set(found "")
foreach(layer ${layers})
  file(GLOB_RECURSE files LIST_DIRECTORIES false "${ROOT}/${layer}/*")
  foreach(file ${files})
    file(STRINGS ${file} lines REGEX "${adapter_include}")
    foreach(line ${lines})
      file(RELATIVE_PATH name ${ROOT} ${file})
      string(STRIP "${line}" line)
      string(APPEND found "  ${name}: ${line}\n")
    endforeach()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "core/ and instrument/ include no host adapter's header:\n${found}")
endif()
