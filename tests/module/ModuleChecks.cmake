# Checks of a shipped module's binary, what the loader on a user's machine
# sees: tundrix_add_module_checks(TARGET EXPORT...) adds the tests
# module.<TARGET>.<check> for the platform being built, and a build target
# glibc-floor that prints the newest glibc version each module needs.
# Sanitizer builds link their runtimes dynamically and are not checked.

set(TUNDRIX_MODULE_CHECK ${CMAKE_CURRENT_LIST_DIR}/check-module.sh)
if(NOT TARGET glibc-floor)
  add_custom_target(glibc-floor)
endif()

function(tundrix_module_check target name)
  add_test(NAME module.${target}.${name}
    COMMAND ${TUNDRIX_MODULE_CHECK} ${name} $<TARGET_FILE:${target}> ${ARGN})
  set_tests_properties(module.${target}.${name} PROPERTIES ENVIRONMENT
    "READELF=${CMAKE_READELF};LIBRARY_DIRS=${TUNDRIX_EDITOR_LIBRARY_DIRS}")
endfunction()

function(tundrix_add_module_checks target)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(elf ELF64 AArch64)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
    set(elf ELF32 ARM)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
    set(elf ELF64 "Advanced Micro Devices X86-64")
  else()
    message(FATAL_ERROR "no module checks for ${CMAKE_SYSTEM_PROCESSOR}")
  endif()
  set(module $<TARGET_FILE:${target}>)
  tundrix_module_check(${target} elf ${elf})
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm" AND NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^arm64$")
    tundrix_module_check(${target} hard-float)
  endif()
  tundrix_module_check(${target} exports ${ARGN})
  tundrix_module_check(${target} text-relocations)
  get_target_property(needs ${target} TUNDRIX_NEEDS)
  if(NOT needs)
    set(needs)
  endif()
  tundrix_module_check(${target} needed ${needs})
  tundrix_module_check(${target} undefined ${needs})
  tundrix_module_check(${target} glibc ${TUNDRIX_GLIBC_FLOOR})
  add_custom_target(glibc-floor-${target}
    COMMAND ${CMAKE_COMMAND} -E env READELF=${CMAKE_READELF}
            ${TUNDRIX_MODULE_CHECK} glibc ${module} ${TUNDRIX_GLIBC_FLOOR}
    DEPENDS ${target} VERBATIM)
  add_dependencies(glibc-floor glibc-floor-${target})
endfunction()
