// The program's words and texts as Windows has them, with no window: the
// words read from the UTF-16 command line, so that a word in any script
// reaches the command line's parser whole, and the text of a message box laid
// out for the box.

#include "Win32Text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// ---- The program's words ----

struct CommandLineCase {
    const char* Name;
    const wchar_t* Line;
    std::vector<std::string> Words;
};

void PrintTo(const CommandLineCase& line, std::ostream* out) { *out << line.Name; }

class ProgramWords : public ::testing::TestWithParam<CommandLineCase> { };

TEST_P(ProgramWords, AreTheCommandLinesWordsInUtf8)
{
    EXPECT_EQ(ArgumentsFromCommandLine(GetParam().Line), GetParam().Words);
}

INSTANTIATE_TEST_SUITE_P(CommandLines, ProgramWords,
    ::testing::Values(CommandLineCase { "None", L"quillow.exe", {} },
        CommandLineCase { "Empty", L"", {} },
        CommandLineCase { "AProgramPathWithSpaces", L"\"C:\\Program Files\\Quillow\\quillow.exe\" --scale 2",
            { "--scale", "2" } },
        CommandLineCase { "ALatinWord", L"quillow.exe \u00e4rger", { "\xc3\xa4rger" } },
        CommandLineCase { "QuotedWordsOfAnotherScript", L"quillow.exe \"\u65e5\u672c \u8a9e\" x",
            { "\xe6\x97\xa5\xe6\x9c\xac \xe8\xaa\x9e", "x" } },
        CommandLineCase { "ACharacterBeyondTheFirstPlane", L"quillow.exe \U0001F426", { "\xf0\x9f\x90\xa6" } }),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

// What the program would print, as a message box shows it: paragraphs and
// options on lines of their own for the box to wrap, not the 80 columns of a
// terminal; a path as it was typed; and every line with a no-break space of
// room at its end.
struct BoxCase {
    const char* Name;
    const char* Text;
    const wchar_t* Shown;
};

class MessageBoxLayout : public ::testing::TestWithParam<BoxCase> { };

TEST_P(MessageBoxLayout, IsLaidOutForTheBox)
{
    EXPECT_EQ(MessageBoxText(GetParam().Text), GetParam().Shown);
}

INSTANTIATE_TEST_SUITE_P(Texts, MessageBoxLayout,
    ::testing::Values(BoxCase { "TheVersion", "quillow 1.0.0\n", L"quillow 1.0.0\u00a0" },
        BoxCase { "AUsageBrokenForATerminal",
            "Usage: game [OPTION]...\n"
            "A first paragraph that a terminal's eighty columns broke in the middle of\n"
            "its second sentence, and whose last line is short.\n"
            "\n"
            "Options:\n"
            "  --size N     a description long enough that it goes on in a second line,\n"
            "               indented under the first\n"
            "  --quiet      say nothing\n",
            L"Usage: game [OPTION]...\u00a0\n"
            L"A first paragraph that a terminal's eighty columns broke in the middle of its second sentence, "
            L"and whose last line is short.\u00a0\n"
            L"\n"
            L"Options:\u00a0\n"
            L"--size N: a description long enough that it goes on in a second line, indented under the first\u00a0\n"
            L"--quiet: say nothing\u00a0" },
        BoxCase { "APathAsTyped", "quillow: unexpected argument 'C:\\\\Pfad mit Leerzeichen\\\\'; see 'quillow --help'\n",
            L"quillow: unexpected argument 'C:\\Pfad mit Leerzeichen\\'; see 'quillow --help'\u00a0" },
        BoxCase { "TwoBackslashesTyped", "quillow: unexpected argument '\\\\\\\\server'\n",
            L"quillow: unexpected argument '\\\\server'\u00a0" },
        BoxCase { "AnEscapeStays", "quillow: unexpected argument 'a\\x1Bc'\n",
            L"quillow: unexpected argument 'a\\x1Bc'\u00a0" }),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

} // namespace
