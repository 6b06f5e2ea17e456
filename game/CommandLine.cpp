#include "CommandLine.h"

#include <optional>
#include <string_view>

// Three options do not justify getopt_long: it keeps its state in globals,
// prints messages of its own, and mingw's and glibc's differ in both.

namespace {

// The version comes from the build (CMake's project version), so the program,
// the packages and the Windows version information never disagree.
constexpr std::string_view Version = QUILLOW_VERSION;

constexpr std::string_view Usage = "Usage: quillow [OPTION]...\n"
                                   "Keep the bird in the air between the pipes. Press the space bar or a mouse\n"
                                   "button to hop; the picture freezes when the bird touches a pipe or leaves\n"
                                   "the play area. Close the window to quit.\n"
                                   "\n"
                                   "Options:\n"
                                   "  --scale N    show every pixel of the game as N by N pixels of the screen,\n"
                                   "               N a whole number from 1 to 8 (the default follows the desktop)\n"
                                   "  --help       show this help and exit\n"
                                   "  --version    show the version and exit\n";

// The word between single quotes. (Built by appending: GCC 12 warns falsely
// about a string literal joined in front of a std::string at -O3.)
std::string Quoted(std::string_view word)
{
    std::string result = "'";
    result.append(word).append("'");
    return result;
}

CommandLine Refusal(std::string_view problem)
{
    CommandLine result;
    result.What = CommandLine::Action::Refuse;
    result.Text = "quillow: ";
    result.Text.append(problem).append("; see 'quillow --help'\n");
    return result;
}

} // namespace

CommandLine ParseCommandLine(std::span<const char* const> arguments, const char* scaleVariable)
{
    CommandLine result;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--help") {
            result.What = CommandLine::Action::ShowUsage;
            result.Text = Usage;
            return result;
        }
        if (argument == "--version") {
            result.What = CommandLine::Action::ShowVersion;
            result.Text = "quillow ";
            result.Text.append(Version).append("\n");
            return result;
        }
        if (argument == "--scale" || argument.starts_with("--scale=")) {
            std::string_view value;
            if (argument == "--scale") {
                if (i + 1 == arguments.size())
                    return Refusal("option '--scale' needs a whole number from 1 to 8");
                value = arguments[++i];
            } else {
                value = argument.substr(std::string_view("--scale=").size());
            }
            const std::optional<int> scale = ParseScale(value);
            if (!scale)
                return Refusal(Quoted(value) + " is not a scale from 1 to 8");
            result.Options.Scale = *scale;
            continue;
        }
        // "--" ends the options; the game takes no other arguments after it.
        if (argument == "--") {
            if (i + 1 < arguments.size())
                return Refusal("unexpected argument " + Quoted(arguments[i + 1]));
            break;
        }
        if (argument.starts_with("-") && argument != "-")
            return Refusal("unknown option " + Quoted(argument));
        return Refusal("unexpected argument " + Quoted(argument));
    }
    // The environment's scale counts only where the command line gave none,
    // but a bad value is told about either way.
    const std::optional<int> environmentScale = ScaleFromEnvironment(scaleVariable, result.Warning);
    if (result.Options.Scale == 0 && environmentScale)
        result.Options.Scale = *environmentScale;
    if (!result.Warning.empty())
        result.Warning += "\n";
    return result;
}
