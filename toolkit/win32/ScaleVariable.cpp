// The player's scale on Windows: QUILLOW_SCALE in the environment, as on
// Linux. The C library's copy of the environment is in the ANSI code page,
// which is as good as UTF-16 here: a scale is plain digits, and anything else
// is refused whatever its encoding.

#include <PlayerChoices.h>

#include <cstdlib>

const char* ScaleVariable() { return std::getenv("QUILLOW_SCALE"); }
