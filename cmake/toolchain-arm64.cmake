# Cross-compiling for Linux on 64-bit ARM (Debian's arm64: Raspberry Pi OS
# 64-bit, ARM laptops and servers) with Debian's cross compiler
# (crossbuild-essential-arm64); the programs run here under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(QUILLOW_CROSS_TRIPLET aarch64-linux-gnu)
set(QUILLOW_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/DebianCross.cmake)
