#include "CommandLine.h"

#include <charconv>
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

// A whole number in [MinScale, MaxScale], written as plain digits.
bool ParseScale(std::string_view text, int& scale)
{
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || text.front() == '-' || error != std::errc() || stop != end)
        return false;
    if (value < MinScale || value > MaxScale)
        return false;
    scale = value;
    return true;
}

} // namespace

CommandLine ParseCommandLine(std::span<const char* const> arguments)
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
            if (!ParseScale(value, result.Options.Scale))
                return Refusal(Quoted(value) + " is not a scale from 1 to 8");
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
    return result;
}
