#pragma once

// Descriptors 0, 1 and 2 opened on /dev/null where the game was started
// without them (`quillow 2>&-`, or by a program that closed all three).
// Otherwise the first descriptors the game opens take their numbers: the
// display's socket becomes standard error, a library's message goes into the
// display's protocol, and the game's last line goes into a dead socket and
// ends it with SIGPIPE. Called before any display is opened, and after the
// command line, so that `quillow --version >&-` still fails as it should.
void OpenMissingStandardStreams();
