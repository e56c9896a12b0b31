# The README names the glibc floor the module checks hold the modules to:
# cmake -DREADME=path -DFLOOR=version -P readme-floor.cmake
file(READ ${README} text)
string(REGEX MATCHALL "glibc[ \n]+[0-9]+\\.[0-9]+[ \n]+or[ \n]+newer" claims "${text}")
if(NOT claims)
  message(FATAL_ERROR "${README} names no glibc floor")
endif()
foreach(claim IN LISTS claims)
  string(REGEX MATCH "[0-9]+\\.[0-9]+" version "${claim}")
  if(NOT version VERSION_EQUAL FLOOR)
    message(FATAL_ERROR "${README} says glibc ${version}; the floor is ${FLOOR}")
  endif()
endforeach()
