#include "CommandLine.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

using Action = CommandLine::Action;

struct Case {
    const char* Name;
    std::vector<const char*> Arguments;
    Action What;
    int Scale; // the scale the game gets, when it plays
    const char* Text; // the whole text, or for a refusal the line it must be
};

// By name: an argument may hold control characters or be very long.
void PrintTo(const Case& c, std::ostream* out) { *out << c.Name; }

// Arguments too long to show whole: 100,000 bytes, and one character past
// the 40 shown.
const std::string Long(100000, 'x');
const std::string Forty(40, 'x');
const std::string LongShown = "unexpected argument '" + Forty + "'... (100000 bytes)";
const std::string LongScaleShown = "'" + Forty + "'... (100000 bytes) is not a scale from 1 to 8";
const std::string FortyWide = [] {
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "\u00e4";
    return text;
}();
const std::string FortyOneWide = FortyWide + "\u00e4";
const std::string FortyWideShown = "unexpected argument '" + FortyWide + "'";
const std::string FortyOneWideShown = "unexpected argument '" + FortyWide + "'... (82 bytes)";
// An escape is not cut in two: shown whole or not at all.
const std::string EscapeAtTheEnd = std::string(38, 'x') + "\x1b";
const std::string EscapeAtTheEndShown = "unexpected argument '" + std::string(38, 'x') + "'... (39 bytes)";

const char* const See = "; see 'quillow --help'\n";

struct Parse : ::testing::TestWithParam<Case> { };

TEST_P(Parse, GivesTheActionTheOptionsAndTheText)
{
    const Case& c = GetParam();
    const CommandLine result = ParseCommandLine(c.Arguments);
    EXPECT_EQ(result.What, c.What);
    if (c.What == Action::Play) {
        EXPECT_EQ(result.Options.Scale, c.Scale);
        EXPECT_EQ(result.Text, "");
        EXPECT_EQ(result.ExitCode(), 0);
    } else if (c.What == Action::Refuse) {
        EXPECT_EQ(result.Text, std::string("quillow: ") + c.Text + See);
        EXPECT_EQ(result.ExitCode(), 2);
    } else if (c.What == Action::ShowVersion) {
        EXPECT_EQ(result.Text, c.Text);
        EXPECT_EQ(result.ExitCode(), 0);
    } else {
        EXPECT_TRUE(result.Text.starts_with(c.Text)) << result.Text;
        EXPECT_EQ(result.ExitCode(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(CommandLine, Parse,
    ::testing::Values(
        // Playing, with the platform's own scale or the one asked for.
        Case { "NoArguments", {}, Action::Play, 0, "" },
        Case { "ScaleAsTheNextArgument", { "--scale", "1" }, Action::Play, 1, "" },
        Case { "ScaleAfterAnEqualsSign", { "--scale=8" }, Action::Play, 8, "" },
        Case { "TheLastScaleWins", { "--scale", "2", "--scale=3" }, Action::Play, 3, "" },
        Case { "DoubleDashEndsTheOptions", { "--scale", "2", "--" }, Action::Play, 2, "" },
        // The version and the usage, whatever follows them.
        Case { "Version", { "--version" }, Action::ShowVersion, 0, "quillow " QUILLOW_VERSION "\n" },
        Case { "VersionBeforeAMistake", { "--version", "--bogus" }, Action::ShowVersion, 0, "quillow " QUILLOW_VERSION "\n" },
        Case { "HelpBeforeVersion", { "--scale=2", "--help", "--version" }, Action::ShowUsage, 0, "Usage: quillow [OPTION]...\n" },
        // Mistakes: the first one found is named.
        Case { "UnknownOptionBeforeVersion", { "--bogus", "--version" }, Action::Refuse, 0, "unknown option '--bogus'" },
        Case { "UnknownShortOption", { "-x" }, Action::Refuse, 0, "unknown option '-x'" },
        Case { "OptionsAreCaseSensitive", { "--Version" }, Action::Refuse, 0, "unknown option '--Version'" },
        Case { "NoPrefixOfAnOption", { "--versions" }, Action::Refuse, 0, "unknown option '--versions'" },
        Case { "NoLongerOption", { "--scaled=2" }, Action::Refuse, 0, "unknown option '--scaled=2'" },
        Case { "AnArgument", { "level1" }, Action::Refuse, 0, "unexpected argument 'level1'" },
        Case { "ALoneDash", { "-" }, Action::Refuse, 0, "unexpected argument '-'" },
        Case { "AnOptionAfterDoubleDash", { "--", "--version" }, Action::Refuse, 0, "unexpected argument '--version'" },
        Case { "ScaleWithoutNumber", { "--scale" }, Action::Refuse, 0, "option '--scale' needs a whole number from 1 to 8" },
        Case { "ScaleZero", { "--scale", "0" }, Action::Refuse, 0, "'0' is not a scale from 1 to 8" },
        Case { "ScaleNine", { "--scale", "9" }, Action::Refuse, 0, "'9' is not a scale from 1 to 8" },
        Case { "ScaleNegative", { "--scale", "-1" }, Action::Refuse, 0, "'-1' is not a scale from 1 to 8" },
        Case { "ScaleWithPlusSign", { "--scale", "+2" }, Action::Refuse, 0, "'+2' is not a scale from 1 to 8" },
        Case { "ScaleNotWhole", { "--scale", "2.5" }, Action::Refuse, 0, "'2.5' is not a scale from 1 to 8" },
        Case { "ScaleWithLetter", { "--scale", "2x" }, Action::Refuse, 0, "'2x' is not a scale from 1 to 8" },
        Case { "ScaleWithSpace", { "--scale", " 2" }, Action::Refuse, 0, "' 2' is not a scale from 1 to 8" },
        Case { "ScaleTooLargeForAnInt", { "--scale", "99999999999" }, Action::Refuse, 0, "'99999999999' is not a scale from 1 to 8" },
        Case { "ScaleEmpty", { "--scale=" }, Action::Refuse, 0, "'' is not a scale from 1 to 8" },
        Case { "ScaleThatIsAnOption", { "--scale", "--version" }, Action::Refuse, 0, "'--version' is not a scale from 1 to 8" },
        // What is echoed is text a terminal only shows: a control character
        // (C0, DEL, C1) or a byte that is no UTF-8 comes as an escape, and a
        // backslash doubled, so an escape cannot be mistaken for one typed.
        Case { "AnEscapeSequenceIsShownEscaped", { "\x1b]0;owned\x07\x1b[2J" }, Action::Refuse, 0,
            "unexpected argument '\\x1B]0;owned\\a\\x1B[2J'" },
        Case { "ControlCharactersAsCEscapes", { "a\tb\nc\rd\x7f" }, Action::Refuse, 0,
            "unexpected argument 'a\\tb\\nc\\rd\\x7F'" },
        Case { "ABackslashIsDoubled", { "C:\\games" }, Action::Refuse, 0, "unexpected argument 'C:\\\\games'" },
        Case { "C1ControlsAreShownAsTheirBytes", { "\xc2\x9b" "31m" }, Action::Refuse, 0,
            "unexpected argument '\\xC2\\x9B31m'" },
        Case { "BytesThatAreNoUtf8", { "\xe4" "rger" }, Action::Refuse, 0,
            "unexpected argument '\\xE4rger'" },
        Case { "ASurrogateIsNoUtf8", { "--scale", "\xed\xa0\x80" }, Action::Refuse, 0,
            "'\\xED\\xA0\\x80' is not a scale from 1 to 8" },
        Case { "AnOverlongFormIsNoUtf8", { "\xc0\xaf" }, Action::Refuse, 0, "unexpected argument '\\xC0\\xAF'" },
        Case { "Utf8IsShownAsItIs", { "\u00e4rger \u2192 \U0001F426" }, Action::Refuse, 0,
            "unexpected argument '\u00e4rger \u2192 \U0001F426'" },
        // A long argument is cut after 40 characters, and its length told.
        Case { "ALongArgumentIsShortened", { Long.c_str() }, Action::Refuse, 0, LongShown.c_str() },
        Case { "ALongScaleIsShortened", { "--scale", Long.c_str() }, Action::Refuse, 0, LongScaleShown.c_str() },
        Case { "FortyCharactersAreShownWhole", { FortyWide.c_str() }, Action::Refuse, 0, FortyWideShown.c_str() },
        Case { "TheCutFallsBetweenCharacters", { FortyOneWide.c_str() }, Action::Refuse, 0, FortyOneWideShown.c_str() },
        Case { "TheCutFallsBeforeAnEscape", { EscapeAtTheEnd.c_str() }, Action::Refuse, 0, EscapeAtTheEndShown.c_str() }),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

// QUILLOW_SCALE gives the scale where --scale does not, read by the same rule;
// a value that is no scale is ignored with one warning line.
struct EnvironmentCase {
    const char* Variable; // QUILLOW_SCALE's value, null when unset
    std::vector<const char*> Arguments;
    int Scale;
    bool Warned;
};

void PrintTo(const EnvironmentCase& c, std::ostream* out)
{
    *out << "QUILLOW_SCALE=";
    if (c.Variable)
        *out << "'" << c.Variable << "'";
    else
        *out << "(unset)";
    for (const char* argument : c.Arguments)
        *out << " '" << argument << "'";
}

struct Environment : ::testing::TestWithParam<EnvironmentCase> { };

TEST_P(Environment, GivesTheScaleWhereTheCommandLineDoesNot)
{
    const EnvironmentCase& c = GetParam();
    const CommandLine result = ParseCommandLine(c.Arguments, c.Variable);
    EXPECT_EQ(result.What, Action::Play);
    EXPECT_EQ(result.Options.Scale, c.Scale);
    if (c.Warned)
        EXPECT_EQ(result.Warning, "quillow: ignoring QUILLOW_SCALE, which is not a whole number from 1 to 8\n");
    else
        EXPECT_EQ(result.Warning, "");
}

INSTANTIATE_TEST_SUITE_P(CommandLine, Environment,
    ::testing::Values(EnvironmentCase { nullptr, {}, 0, false }, EnvironmentCase { "3", {}, 3, false },
        EnvironmentCase { "8", {}, 8, false }, EnvironmentCase { "3", { "--scale", "2" }, 2, false },
        EnvironmentCase { "", {}, 0, true }, EnvironmentCase { "0", {}, 0, true }, EnvironmentCase { "9", {}, 0, true },
        EnvironmentCase { "abc", {}, 0, true }, EnvironmentCase { "2 ", {}, 0, true },
        EnvironmentCase { "9", { "--scale=2" }, 2, true }),
    [](const ::testing::TestParamInfo<EnvironmentCase>& test) {
        std::string name = test.param.Variable ? "Set" : "Unset";
        for (const char c : std::string(test.param.Variable ? test.param.Variable : ""))
            name += std::isalnum(static_cast<unsigned char>(c)) ? std::string(1, c) : std::string("_");
        if (!test.param.Arguments.empty())
            name += "WithOption";
        return name + "_" + std::to_string(test.index);
    });

// Every line of the usage fits a terminal of 80 columns, and each option the
// parser knows is in it.
TEST(Usage, NamesEveryOptionInLinesOfAtMost80Columns)
{
    const std::vector<const char*> help { "--help" };
    const std::string usage = ParseCommandLine(help).Text;
    for (const char* option : { "--scale N", "--help", "--version" })
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    ASSERT_TRUE(usage.ends_with("\n"));
    std::size_t start = 0;
    while (start < usage.size()) {
        const std::size_t end = usage.find('\n', start);
        EXPECT_LE(end - start, 80u) << usage.substr(start, end - start);
        start = end + 1;
    }
}

} // namespace
