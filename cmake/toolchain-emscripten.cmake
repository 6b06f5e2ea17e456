# Building for the browser, as WebAssembly, with Debian's emscripten package.
#
# Emscripten's own platform file does the real work; this one adds what the
# Debian installation needs and what every one of our targets shares.

include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

# The node that Debian's emscripten runs its JavaScript tools with does not look
# in Debian's module folder, so the link step would miss the modules it needs
# (acorn, for one). The linker is launched with the folder named.
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)

# Emscripten confines header search to its own sysroot; stb is a set of plain
# C headers that Debian installs in /usr/include for every target.
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
list(APPEND CMAKE_FIND_ROOT_PATH /usr)

# C++ exceptions carry failed expectations through GoogleTest, so every unit is
# compiled and linked with them. The game's page is linked without catching
# (toolkit/web/WebPage.cmake), which makes it a sixth smaller.
#
# Bulk memory makes filling and copying memory single instructions, in every
# current browser.
set(CMAKE_CXX_FLAGS_INIT "-fexceptions -mbulk-memory")
# Memory grows as frames do: a window the player enlarges, a test's full HD frames.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fexceptions -mbulk-memory -sALLOW_MEMORY_GROWTH=1")

# The web preset builds with -O2 and link-time optimisation (which drops a
# tenth of the program). The browser runs every function's first call as
# baseline code, and the first frame is all first calls: compiled for size,
# the program's part of it took about twice as long. These are set in the
# cache over what it holds, since CMake appends its own -O3 to the _INIT flags
# of a Release build, and a build folder configured before keeps its old flags.
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG -flto" CACHE STRING "Compiler flags of the web build" FORCE)
set(CMAKE_EXE_LINKER_FLAGS_RELEASE "-O2 -flto" CACHE STRING "Linker flags of the web build" FORCE)

# node runs the unit tests. Its own fetch cannot load a .wasm from a file path,
# so it is switched off and the loader reads the file instead.
set(CMAKE_CROSSCOMPILING_EMULATOR node --no-experimental-fetch)
