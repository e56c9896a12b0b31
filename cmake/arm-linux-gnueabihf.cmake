# 32-bit ARM Linux, hard-float, glibc: Debian's cross compiler with its default
# ARMv7 baseline. Test executables run under qemu-arm with the target's
# libraries, so ctest works in the cross build as it does natively.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(TUNDRIX_TARGET_TRIPLE arm-linux-gnueabihf)
set(TUNDRIX_TARGET_SYSROOT /usr/${TUNDRIX_TARGET_TRIPLE})

set(CMAKE_C_COMPILER ${TUNDRIX_TARGET_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${TUNDRIX_TARGET_TRIPLE}-g++)
# The compiler's default ARMv7 hard-float baseline is the target; only the
# note about a parameter-passing change in GCC 7.1 is silenced, since every
# C++ object in a build comes from this one compiler.
set(CMAKE_C_FLAGS_INIT -Wno-psabi)
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)

set(CMAKE_FIND_ROOT_PATH ${TUNDRIX_TARGET_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(TUNDRIX_QEMU_ARM qemu-arm)
if(TUNDRIX_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TUNDRIX_QEMU_ARM} -L ${TUNDRIX_TARGET_SYSROOT})
endif()
