// The player's scale on Linux desktops: QUILLOW_SCALE in the environment, for
// a player who wants every start at one scale without a --scale each time.

#include <PlayerChoices.h>

#include <cstdlib>

const char* ScaleVariable() { return std::getenv("QUILLOW_SCALE"); }
