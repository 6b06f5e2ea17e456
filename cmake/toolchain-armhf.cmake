# Cross-compiling for Linux on 32-bit ARM with the hardware floating point
# (Debian's armhf: ARMv7 and later, as on Raspberry Pi OS 32-bit) with
# Debian's cross compiler (crossbuild-essential-armhf); the programs run here
# under qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(QUILLOW_CROSS_TRIPLET arm-linux-gnueabihf)
set(QUILLOW_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/DebianCross.cmake)
