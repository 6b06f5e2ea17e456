#include "CommandLine.h"

#include <cstddef>
#include <optional>
#include <string>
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

// The length of the UTF-8 sequence that starts the text, or 0 when it starts
// with a byte that is no character's: a stray continuation byte, an overlong
// form, a surrogate, a cut sequence, or past U+10FFFF.
std::size_t Utf8Length(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    return length;
}

// How a piece of an argument is shown: a character as itself, but a control
// character (C0, DEL, or C1, which a terminal may take as the start of an
// escape sequence) or a byte that is no character as a C escape, and a
// backslash doubled, so that what is shown is all text and says exactly which
// bytes came.
void AppendShown(std::string& shown, std::string_view character)
{
    constexpr std::string_view Hex = "0123456789ABCDEF";
    const unsigned char first = static_cast<unsigned char>(character[0]);
    const bool c1 = first == 0xC2 && character.size() == 2 && static_cast<unsigned char>(character[1]) < 0xA0;
    if (first >= 0x20 && first != 0x7F && first != '\\' && !c1 && (first < 0x80 || character.size() > 1)) {
        shown.append(character);
        return;
    }
    for (const char c : character) {
        const unsigned char b = static_cast<unsigned char>(c);
        switch (b) {
        case '\\': shown.append("\\\\"); break;
        case '\a': shown.append("\\a"); break;
        case '\b': shown.append("\\b"); break;
        case '\t': shown.append("\\t"); break;
        case '\n': shown.append("\\n"); break;
        case '\v': shown.append("\\v"); break;
        case '\f': shown.append("\\f"); break;
        case '\r': shown.append("\\r"); break;
        default: shown.append("\\x").append(1, Hex[b >> 4]).append(1, Hex[b & 0xF]);
        }
    }
}

// The most characters of an argument shown in a message; a longer one is cut
// there, and the message says how long it was, so that a mistaken paste of a
// whole file is one line and not pages.
constexpr std::size_t MostShown = 40;

// The word between single quotes, as AppendShown shows it, and shortened when
// long. (Built by appending: GCC 12 warns falsely about a string literal
// joined in front of a std::string at -O3.)
std::string Quoted(std::string_view word)
{
    std::string result = "'";
    std::size_t characters = 0;
    std::size_t at = 0;
    while (at < word.size()) {
        const std::size_t length = Utf8Length(word.substr(at));
        const std::string_view character = word.substr(at, length == 0 ? 1 : length);
        std::string piece;
        AppendShown(piece, character);
        // An escape counts as the characters it is shown as.
        const std::size_t width = piece.size() > character.size() ? piece.size() : 1;
        if (characters + width > MostShown)
            break;
        result.append(piece);
        characters += width;
        at += character.size();
    }
    result.append("'");
    if (at < word.size())
        result.append("... (").append(std::to_string(word.size())).append(" bytes)");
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
