# What the toolchain files for Debian's cross compilers share (included by
# toolchain-arm64.cmake and toolchain-armhf.cmake, which name the GNU triplet
# and the emulator). The target's libraries are Debian's own packages of that
# architecture, installed beside the machine's through multiarch
# (scripts/setup-arm): headers under /usr/include/<triplet> and /usr/include,
# libraries and CMake packages under /usr/lib/<triplet>. CMake finds those by
# the library architecture it reads from the compiler, so the root to search
# is the machine's own, and nothing is looked for outside the target's folders
# but the programs that run the build.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${QUILLOW_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${QUILLOW_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${QUILLOW_CROSS_TRIPLET})

set(CMAKE_FIND_ROOT_PATH /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Debian's pkg-config wrapper for the triplet reads the target's .pc files
# alone.
set(PKG_CONFIG_EXECUTABLE /usr/bin/${QUILLOW_CROSS_TRIPLET}-pkg-config CACHE FILEPATH "pkg-config for the target")

# ctest, gtest_discover_tests and the tests that start the game run the
# target's programs through qemu-user, which takes the dynamic loader and
# the libraries from / (binfmt_misc is not relied on: CI machines may not
# have it mounted).
set(CMAKE_CROSSCOMPILING_EMULATOR ${QUILLOW_CROSS_QEMU} -L /)
