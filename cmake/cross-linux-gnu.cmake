# What the Linux glibc cross builds share: Debian's cross compiler for
# TUNDRIX_TARGET_TRIPLE, the target's libraries and headers under
# /usr/<triple>, and test executables run under TUNDRIX_QEMU with those
# libraries, so that ctest works in a cross build as it does natively.

set(CMAKE_SYSTEM_NAME Linux)
set(TUNDRIX_TARGET_SYSROOT /usr/${TUNDRIX_TARGET_TRIPLE})

set(CMAKE_C_COMPILER ${TUNDRIX_TARGET_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${TUNDRIX_TARGET_TRIPLE}-g++)
# Only the notes about parameter-passing changes in older GCC releases are
# silenced: every C++ object in a build comes from this one compiler.
set(CMAKE_C_FLAGS_INIT -Wno-psabi)
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)

set(CMAKE_FIND_ROOT_PATH ${TUNDRIX_TARGET_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(TUNDRIX_QEMU_PATH ${TUNDRIX_QEMU})
if(TUNDRIX_QEMU_PATH)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TUNDRIX_QEMU_PATH} -L ${TUNDRIX_TARGET_SYSROOT})
endif()
