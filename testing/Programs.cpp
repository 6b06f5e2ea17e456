#include "Programs.h"

#include <cstdlib>
#include <sstream>

std::string GameProgram() { return QUILLOW_PROGRAM; }
std::string ClockTraceProgram() { return QUILLOW_CLOCK_TRACE; }

std::vector<std::string> ProgramCommand(const std::string& program)
{
    // The words of the build's emulator, as string literals separated by
    // commas: nothing in a native build.
    std::vector<std::string> words { QUILLOW_EMULATOR };
    words.push_back(program);
    return words;
}

std::vector<std::string> GameCommand(std::vector<std::string> before)
{
    std::vector<std::string> words = std::move(before);
    if (const char* command = std::getenv("QUILLOW_E2E_COMMAND"); command && *command) {
        std::istringstream stream(command);
        for (std::string word; stream >> word;)
            words.push_back(word);
    } else {
        for (std::string& word : ProgramCommand(GameProgram()))
            words.push_back(std::move(word));
    }
    return words;
}
