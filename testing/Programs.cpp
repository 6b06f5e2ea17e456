#include "Programs.h"

#include <cstdlib>
#include <sstream>

std::string GameProgram() { return QUILLOW_PROGRAM; }
std::string ClockTraceProgram() { return QUILLOW_CLOCK_TRACE; }

std::vector<std::string> GameCommand()
{
    std::vector<std::string> words;
    if (const char* command = std::getenv("QUILLOW_E2E_COMMAND"); command && *command) {
        std::istringstream stream(command);
        for (std::string word; stream >> word;)
            words.push_back(word);
    } else {
        words.push_back(GameProgram());
    }
    return words;
}
