#pragma once

// Where the programs that the end-to-end and reliability tests start are, in
// this build, and what starts them.

#include <string>
#include <vector>

// The game's executable and the traced game (bench/ClockTrace.cpp).
std::string GameProgram();
std::string ClockTraceProgram();

// The words that run a program of this build on this machine: the emulator
// a cross build runs its programs through (qemu-user for ARM, with the root
// it loads the libraries from), if there is one, then the program.
std::vector<std::string> ProgramCommand(const std::string& program);

// How to start the game: the words of `before` (env settings, a tool to run
// it under), then those of QUILLOW_E2E_COMMAND (separated by spaces, for a
// packaged program or one run through a loader such as Wine), or else the
// game built beside the tests as ProgramCommand runs it.
std::vector<std::string> GameCommand(std::vector<std::string> before = {});
