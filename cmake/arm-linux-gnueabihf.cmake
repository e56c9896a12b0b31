# 32-bit ARM Linux, hard-float, glibc: Debian's cross compiler with its default
# ARMv7 baseline (Thumb-2, VFPv3-D16), tests under qemu-arm.

set(CMAKE_SYSTEM_PROCESSOR arm)
set(TUNDRIX_TARGET_TRIPLE arm-linux-gnueabihf)
set(TUNDRIX_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux-gnu.cmake)
