#include "CommandLine.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

using Action = CommandLine::Action;

struct Case {
    std::vector<const char*> Arguments;
    Action What;
    int Scale; // the scale the game gets, when it plays
    const char* Text; // the whole text, or for a refusal the line it must be
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << "quillow";
    for (const char* argument : c.Arguments)
        *out << " '" << argument << "'";
}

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
        Case { {}, Action::Play, 0, "" },
        Case { { "--scale", "1" }, Action::Play, 1, "" },
        Case { { "--scale=8" }, Action::Play, 8, "" },
        Case { { "--scale", "2", "--scale=3" }, Action::Play, 3, "" },
        Case { { "--scale", "2", "--" }, Action::Play, 2, "" },
        // The version and the usage, whatever follows them.
        Case { { "--version" }, Action::ShowVersion, 0, "quillow " QUILLOW_VERSION "\n" },
        Case { { "--version", "--bogus" }, Action::ShowVersion, 0, "quillow " QUILLOW_VERSION "\n" },
        Case { { "--scale=2", "--help", "--version" }, Action::ShowUsage, 0, "Usage: quillow [OPTION]...\n" },
        // Mistakes: the first one found is named.
        Case { { "--bogus", "--version" }, Action::Refuse, 0, "unknown option '--bogus'" },
        Case { { "-x" }, Action::Refuse, 0, "unknown option '-x'" },
        Case { { "--Version" }, Action::Refuse, 0, "unknown option '--Version'" },
        Case { { "--versions" }, Action::Refuse, 0, "unknown option '--versions'" },
        Case { { "--scaled=2" }, Action::Refuse, 0, "unknown option '--scaled=2'" },
        Case { { "level1" }, Action::Refuse, 0, "unexpected argument 'level1'" },
        Case { { "-" }, Action::Refuse, 0, "unexpected argument '-'" },
        Case { { "--", "--version" }, Action::Refuse, 0, "unexpected argument '--version'" },
        Case { { "--scale" }, Action::Refuse, 0, "option '--scale' needs a whole number from 1 to 8" },
        Case { { "--scale", "0" }, Action::Refuse, 0, "'0' is not a scale from 1 to 8" },
        Case { { "--scale", "9" }, Action::Refuse, 0, "'9' is not a scale from 1 to 8" },
        Case { { "--scale", "-1" }, Action::Refuse, 0, "'-1' is not a scale from 1 to 8" },
        Case { { "--scale", "+2" }, Action::Refuse, 0, "'+2' is not a scale from 1 to 8" },
        Case { { "--scale", "2.5" }, Action::Refuse, 0, "'2.5' is not a scale from 1 to 8" },
        Case { { "--scale", "2x" }, Action::Refuse, 0, "'2x' is not a scale from 1 to 8" },
        Case { { "--scale", " 2" }, Action::Refuse, 0, "' 2' is not a scale from 1 to 8" },
        Case { { "--scale", "99999999999" }, Action::Refuse, 0, "'99999999999' is not a scale from 1 to 8" },
        Case { { "--scale=" }, Action::Refuse, 0, "'' is not a scale from 1 to 8" },
        Case { { "--scale", "--version" }, Action::Refuse, 0, "'--version' is not a scale from 1 to 8" }));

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
