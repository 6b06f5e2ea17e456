// The real program where the X display breaks: a display that accepts and
// never answers, or answers half, at start; and an X server killed while the
// game plays, with and without the standard streams. Each ends in one line
// of the game's own and exit code 1, within seconds, never in a hang or a
// signal.

#include "ChildProcess.h"
#include "GameView.h"
#include "PrivateXServer.h"
#include "Programs.h"
#include "SilentDisplay.h"
#include "XServer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// What a child wrote to the pipe given it as standard error, once it has
// ended and closed its end.
class ErrorPipe {
public:
    ErrorPipe()
    {
        if (pipe2(m_ends, O_CLOEXEC) != 0)
            m_ends[0] = m_ends[1] = -1;
    }
    ErrorPipe(const ErrorPipe&) = delete;
    ErrorPipe& operator=(const ErrorPipe&) = delete;
    ~ErrorPipe()
    {
        for (const int end : m_ends)
            if (end >= 0)
                close(end);
    }
    int WriteEnd() const { return m_ends[1]; }
    std::string ReadAll()
    {
        close(m_ends[1]);
        m_ends[1] = -1;
        std::string text;
        char buffer[256];
        for (ssize_t got; (got = read(m_ends[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, std::size_t(got));
        return text;
    }

private:
    int m_ends[2] { -1, -1 };
};

std::vector<std::string> WithoutWayland() { return GameCommand({ "env", "-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER" }); }

struct SilentCase {
    const char* Name;
    std::string Says;
};

void PrintTo(const SilentCase& test, std::ostream* out) { *out << test.Name; }

class SilentServer : public ::testing::TestWithParam<SilentCase> { };

// Xlib waits for a server's answer without a limit; the game waits a few
// seconds, then names the display and ends.
TEST_P(SilentServer, GivesOneLineAndExitCodeOneWithinSeconds)
{
    SilentDisplay silent(GetParam().Says);
    ASSERT_FALSE(silent.Display().empty()) << "no socket could be made in /tmp/.X11-unix";
    ErrorPipe errors;
    const auto started = std::chrono::steady_clock::now();
    Child game({ .Arguments = WithoutWayland(), .Environment = { { "DISPLAY", silent.Display() } },
        .Descriptors = { { 2, errors.WriteEnd() } } });
    const std::optional<int> code = game.WaitForExit(30s);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_TRUE(code) << "still waiting on the silent display after 30 s";
    EXPECT_EQ(*code, 1);
    EXPECT_GE(silent.Accepted(), 1) << "the game never reached the silent display";
    EXPECT_EQ(errors.ReadAll(),
        "quillow: cannot open the X display " + silent.Display() + ": it did not answer within 5 seconds\n");
    std::printf("%s: ended after %.1f s\n", GetParam().Name, seconds);
}

INSTANTIATE_TEST_SUITE_P(X11, SilentServer,
    ::testing::Values(SilentCase { "SaysNothing", "" }, SilentCase { "SaysHalfAnAnswer", SilentDisplay::X11HalfAnAnswer }),
    [](const auto& test) { return std::string(test.param.Name); });

struct LostCase {
    const char* Name;
    std::vector<int> Closed; // the standard streams the game starts without
};

void PrintTo(const LostCase& test, std::ostream* out) { *out << test.Name; }

class LostServer : public ::testing::TestWithParam<LostCase> { };

// A server killed while the game plays: the game's own line rather than
// Xlib's, and exit code 1. Without standard error the display's socket would
// take its number, and the line, written into the dead socket, would end the
// game with SIGPIPE instead; the missing streams are /dev/null.
TEST_P(LostServer, EndsWithTheGamesOwnLineAndExitCodeOne)
{
    const LostCase& test = GetParam();
    PrivateXServer server;
    ASSERT_TRUE(server.Started()) << "Xvfb did not start";
    std::optional<XServer> x = XServer::ConnectTo(server.Display());
    ASSERT_TRUE(x) << "cannot connect to the private X server at " << server.Display();
    ErrorPipe errors;
    Child::Options options { .Arguments = WithoutWayland(), .Environment = { { "DISPLAY", server.Display() } },
        .Closed = test.Closed };
    const bool withErrors = std::find(test.Closed.begin(), test.Closed.end(), 2) == test.Closed.end();
    if (withErrors)
        options.Descriptors = { { 2, errors.WriteEnd() } };
    Child game(options);
    const unsigned long window = x->WaitForWindow("Quillow", 20s);
    ASSERT_NE(window, 0u) << "the game's window did not appear";
    ASSERT_GE(GameView(*x, window).WaitForTick({}, 1, 20s), 1) << "the game never ticked";
    for (const int descriptor : test.Closed) {
        std::error_code error;
        const auto target = std::filesystem::read_symlink(
            "/proc/" + std::to_string(game.Pid()) + "/fd/" + std::to_string(descriptor), error);
        EXPECT_EQ(target, "/dev/null") << "descriptor " << descriptor << " of the game";
    }
    // Our own connection goes first: Xlib would end this test too.
    x.reset();
    server.Kill();
    const std::optional<int> code = game.WaitForExit(20s);
    ASSERT_TRUE(code) << "still running 20 s after its X server was killed";
    EXPECT_EQ(*code, 1) << "-1 is a signal";
    if (withErrors) {
        EXPECT_EQ(errors.ReadAll(), "quillow: lost the X display " + server.Display() + "\n");
    }
}

INSTANTIATE_TEST_SUITE_P(X11, LostServer,
    ::testing::Values(LostCase { "WithItsStreams", {} }, LostCase { "WithoutStandardError", { 2 } },
        LostCase { "WithoutAnyStandardStream", { 0, 1, 2 } }),
    [](const auto& test) { return std::string(test.param.Name); });

// A main thread with a small stack, as `ulimit -s 32` gives it: the sprites'
// decoders and the start on X11 fit in it, and the game plays.
TEST(SmallStack, TheGamePlaysOnAThirtyTwoKilobyteStack)
{
    PrivateXServer server;
    ASSERT_TRUE(server.Started()) << "Xvfb did not start";
    std::optional<XServer> x = XServer::ConnectTo(server.Display());
    ASSERT_TRUE(x) << "cannot connect to the private X server at " << server.Display();
    ErrorPipe errors;
    const std::vector<std::string> command
        = GameCommand({ "env", "-u", "WAYLAND_DISPLAY", "sh", "-c", "ulimit -s 32 && exec \"$@\"", "sh" });
    Child game({ .Arguments = command, .Environment = { { "DISPLAY", server.Display() } },
        .Descriptors = { { 2, errors.WriteEnd() } } });
    const unsigned long window = x->WaitForWindow("Quillow", 20s);
    ASSERT_NE(window, 0u) << "the game's window did not appear; it said: " << (game.Running() ? "" : errors.ReadAll());
    EXPECT_GE(GameView(*x, window).WaitForTick({}, 2, 20s), 2) << "the game never ticked";
    EXPECT_TRUE(game.Running());
}

} // namespace
