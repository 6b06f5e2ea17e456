// The page has no environment to choose the scale in, and no use for one: the
// browser decides how CSS pixels map to the screen. Asking for a variable
// would have emscripten make up a whole environment in JavaScript (its user,
// home, language and path), all before the first frame.

#include <PlayerChoices.h>

const char* ScaleVariable() { return nullptr; }
