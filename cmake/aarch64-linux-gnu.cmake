# 64-bit ARM Linux, glibc: Debian's cross compiler with its default ARMv8-A
# baseline, tests under qemu-aarch64.

set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TUNDRIX_TARGET_TRIPLE aarch64-linux-gnu)
set(TUNDRIX_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux-gnu.cmake)
