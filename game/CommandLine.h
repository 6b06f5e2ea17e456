#pragma once

// What the player asked for on the command line: to play (with the platform
// options given), or only to see the version or the usage, or a mistake to be
// told about. Parsing is separate from acting on it, so every case can be
// tested without starting the game.

#include <Backend.h>

#include <span>
#include <string>

struct CommandLine {
    enum class Action {
        Play, // start the game with Options
        ShowVersion, // Text is the version line
        ShowUsage, // Text is the usage
        Refuse, // Text is one line saying what is wrong
    };

    Action What { Action::Play };
    PlatformOptions Options;
    std::string Text;
    // One line about something ignored on the way (a bad QUILLOW_SCALE), or
    // empty.
    std::string Warning;

    // The exit code for an action that ends the program before the game starts:
    // 0 for the version and the usage, 2 for a mistake, as is usual.
    int ExitCode() const { return What == Action::Refuse ? 2 : 0; }
};

// Reads the arguments after the program's name, left to right. The first
// --help or --version, or the first mistake, decides; a later --scale replaces
// an earlier one. scaleVariable is QUILLOW_SCALE's value (null when unset),
// which gives the scale when no --scale does.
CommandLine ParseCommandLine(std::span<const char* const> arguments, const char* scaleVariable = nullptr);
