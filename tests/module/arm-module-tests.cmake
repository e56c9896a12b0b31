# Checks of the shipped ARM module's binary: what the loader on a device sees.
# The README names the oldest glibc the module loads on; keep the two equal.
set(TUNDRIX_ARM_GLIBC_LIMIT 2.32)

foreach(check elf hard-float exports text-relocations needed glibc)
  add_test(NAME arm_module.${check}
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/check-arm-module.sh ${check} $<TARGET_FILE:TUNDRIX>
            ${TUNDRIX_ARM_GLIBC_LIMIT})
  set_tests_properties(arm_module.${check} PROPERTIES
    ENVIRONMENT "READELF=${CMAKE_READELF};NM=${CMAKE_NM}")
endforeach()
