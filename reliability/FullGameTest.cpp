// One whole game without input, from start to the freeze to the close button,
// the same way each time but under a different watch: as it is, under
// valgrind's memcheck (no memory error, no definite leak) and under strace (no
// file of its own read or written, no connection but the display's).

#include "FileAccess.h"

#include <ChildProcess.h>
#include <DisplayTest.h>
#include <Environment.h>
#include <GameView.h>
#include <Programs.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace std::chrono_literals;

namespace {

struct Folders {
    TemporaryFolder Scratch; // the watch's own files
    TemporaryFolder Work; // the game's working folder
    TemporaryFolder Home; // the game's $HOME
    std::string ToolPath;
};

struct Watch {
    const char* Name;
    const char* Tool; // on the PATH; none for the game as it is
    std::chrono::seconds Patience; // for the window and the exit, under the tool
    std::function<Child::Options(const Folders&)> Launch;
    // What the tool found, after the game has exited with `code`.
    std::function<void(const Folders&, int code)> Verdict;
};

std::string Slurp(const std::string& path)
{
    std::ifstream file(path);
    return { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
}

// The display's socket, from $DISPLAY (":5" or ":5.0").
std::string XSocket()
{
    std::string display = std::getenv("DISPLAY");
    display = display.substr(display.find(':') + 1);
    return "/tmp/.X11-unix/X" + display.substr(0, display.find('.'));
}

const Watch Watches[] = {
    {
        "AsItIs",
        nullptr,
        20s,
        [](const Folders&) { return Child::Options { .Arguments = GameCommand() }; },
        [](const Folders&, int code) { EXPECT_EQ(code, 0); },
    },
    {
        "UnderMemcheck",
        "valgrind",
        90s,
        [](const Folders& run) {
            return Child::Options { .Arguments = { run.ToolPath, "--tool=memcheck", "--error-exitcode=99",
                                        "--leak-check=full", "--errors-for-leak-kinds=definite",
                                        "--show-leak-kinds=definite", "--num-callers=40",
                                        "--suppressions=" QUILLOW_VALGRIND_SUPPRESSIONS,
                                        "--log-file=" + run.Scratch.Path() + "/memcheck.log", GameProgram() } };
        },
        [](const Folders& run, int code) {
            const std::string log = Slurp(run.Scratch.Path() + "/memcheck.log");
            EXPECT_EQ(code, 0) << "memcheck found errors or definite leaks (exit 99 is its verdict):\n" << log;
            EXPECT_NE(log.find("ERROR SUMMARY: 0 errors"), std::string::npos) << log;
        },
    },
    {
        "UnderStrace",
        "strace",
        30s,
        [](const Folders& run) {
            return Child::Options {
                .Arguments = { run.ToolPath, "-f", "-ff", "-qq", "-e", "trace=%file,%network", "-o",
                    run.Scratch.Path() + "/trace", GameProgram() },
                // Nothing but the temporary home tells the platform where to look.
                .Environment = { { "HOME", run.Home.Path() }, { "XAUTHORITY", run.Home.Path() + "/.Xauthority" } },
                .Folder = run.Work.Path(),
            };
        },
        [](const Folders& run, int code) {
            EXPECT_EQ(code, 0);
            std::vector<std::string> files;
            for (const auto& entry : std::filesystem::directory_iterator(run.Scratch.Path()))
                files.push_back(entry.path().string());
            ASSERT_FALSE(files.empty()) << "strace wrote nothing";
            bool sawStart = false;
            for (const std::string& file : files)
                sawStart |= Slurp(file).find("execve(\"" + GameProgram() + "\"") != std::string::npos;
            EXPECT_TRUE(sawStart) << "the trace does not show the game starting";
            const FileAccessPolicy policy { GameProgram(), run.Work.Path(), run.Home.Path(), XSocket() };
            for (const std::string& fault : FileAccessFaults(files, policy))
                ADD_FAILURE() << fault;
            // And nothing was left behind.
            EXPECT_TRUE(std::filesystem::is_empty(run.Work.Path()));
            EXPECT_TRUE(std::filesystem::is_empty(run.Home.Path()));
        },
    },
};

void PrintTo(const Watch& watch, std::ostream* out) { *out << watch.Name; }

class FullGame : public DisplayTest, public ::testing::WithParamInterface<Watch> { };

TEST_P(FullGame, RunsToTheFreezeAndClosesCleanly)
{
    const Watch& watch = GetParam();
    Folders run;
    if (watch.Tool) {
        const auto tool = FindProgram(watch.Tool);
        if (!tool)
            GTEST_SKIP() << watch.Tool << " is not installed (scripts/check-reliability installs it)";
        run.ToolPath = *tool;
    }
    Child game(watch.Launch(run));
    auto screen = GameView::Open(*X, watch.Patience);
    ASSERT_TRUE(screen) << "the game's window did not appear";

    // However slow the watch makes it, the game ends where the rules say.
    const auto end = screen->WaitForEnd({ Script {} }, watch.Patience + 30s);
    ASSERT_TRUE(end) << "the picture came to rest at no end the rules allow without input";
    EXPECT_EQ(end->Ticks, 20);

    X->Close(screen->Window);
    const auto code = game.WaitForExit(watch.Patience);
    ASSERT_TRUE(code) << "still running after the window was closed";
    watch.Verdict(run, *code);
}

INSTANTIATE_TEST_SUITE_P(Watches, FullGame, ::testing::ValuesIn(Watches),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

} // namespace
