#pragma once

// Words for the player from a program that has no window open: its version,
// its usage, or why it cannot start.

#include <string>
#include <string_view>

enum class TextKind {
    Information, // asked for: standard output
    Error, // a mistake or a failure: standard error
    Warning, // something ignored on the way to playing: standard error, and
             // on Windows nowhere when there is no stream, rather than a box
             // in front of the game
};

// Writes the text where programs of the platform write theirs. On Linux that is
// standard output or standard error. A Windows GUI program started from the
// Explorer, a shortcut or a console has neither, so there the text is shown in
// a message box, unless the program's starter gave it somewhere to write (a
// pipe or a file, as scripts and tests do).
// Returns why the text could not be written (a full disk, a closed stream), in
// the platform's words, or an empty string once all of it was: a program that
// printed its version into nothing must not say it succeeded.
std::string ShowPlatformText(TextKind kind, std::string_view text);
