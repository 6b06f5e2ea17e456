# Cross-compiling for 32-bit x86 Windows with Debian's mingw-w64 compilers.
#
# The posix thread model is the one whose C++ runtime has std::thread and
# std::mutex, which GoogleTest uses. Everything is linked statically, so the
# executables need nothing but the DLLs every Windows has. Programs built here
# run on this machine through Wine, which is how ctest runs the tests.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(QUILLOW_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${QUILLOW_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUILLOW_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QUILLOW_MINGW_TRIPLET}-windres)

# Libraries and packages come from the mingw tree alone, never from the host.
# Headers may come from the host as well: stb is a set of plain C headers that
# Debian installs for every target, and find_path looks there for it.
set(CMAKE_FIND_ROOT_PATH /usr/${QUILLOW_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)

# No DLL of the compiler's own (libgcc, libstdc++, libwinpthread) next to the
# executable: they are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# ctest and gtest_discover_tests run the test executables through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)

# A release executable carries no symbols: the debug information that comes
# with the static runtime would otherwise double its size. (The linker then
# marks the file as stripped, which `file` shows as "stripped to external PDB".)
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
