#pragma once

// Where the programs that the end-to-end and reliability tests start are, in
// this build.

#include <string>
#include <vector>

// The game's executable and the traced game (bench/ClockTrace.cpp).
std::string GameProgram();
std::string ClockTraceProgram();

// How to start the game: the words of QUILLOW_E2E_COMMAND (separated by
// spaces, for a program run through a loader such as Wine), or else the
// program built beside the tests.
std::vector<std::string> GameCommand();
