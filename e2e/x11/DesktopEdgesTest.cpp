// The real program on an X server of each test's own, as a Linux desktop meets
// it: what the window asks of the window manager and the compositor, the
// screensaver (a setting of the whole server), an X server that stops
// answering, what is left on the server once the game has gone, and a window
// larger than any frame. None of it touches the display other tests share.

#include "ChildProcess.h"
#include "Environment.h"
#include "GameView.h"
#include "PrivateXServer.h"
#include "ProcessAccounts.h"
#include "Programs.h"
#include "XServer.h"

#include <Graphics.h>

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

std::vector<unsigned char> ReadFile(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
}

// Waits until the condition holds, for at most the timeout.
template <class Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds timeout)
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

class OwnServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Server.Started()) << "Xvfb did not start";
        if (auto connected = XServer::ConnectTo(Server.Display()))
            X.emplace(std::move(*connected));
        ASSERT_TRUE(X) << "cannot connect to the private X server at " << Server.Display();
    }

    // The game on this server, its command prefixed by `before` (such as env
    // -u NAME, to take a setting away).
    std::unique_ptr<Child> StartGame(std::vector<std::string> before = {})
    {
        before = GameCommand(std::move(before));
        return std::make_unique<Child>(
            Child::Options { .Arguments = before, .Environment = { { "DISPLAY", Server.Display() } } });
    }

    PrivateXServer Server;
    std::optional<XServer> X;
};

// The game is played with keys and the mouse, which keep the screen awake, so
// a game left alone must let the screensaver come on.
TEST_F(OwnServer, TheScreensaverComesOnWhileTheGameIsFrozen)
{
    const auto game = StartGame();
    auto view = GameView::Open(*X, 20s);
    ASSERT_TRUE(view) << "the game's window did not appear";
    ASSERT_TRUE(view->WaitForEnd({ Script {} }, 30s)) << "the game never froze as the rules say";

    // As `xset s 3`: blank the screen after 3 s without input, counted from now.
    X->SetScreenSaver(3);
    const auto frozen = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitUntil([&] { return X->ScreenSaverIsOn(); }, 15s)) << "the screensaver never came on";
    const double afterS = std::chrono::duration<double>(std::chrono::steady_clock::now() - frozen).count();
    std::printf("screensaver on after %.1f s\n", afterS);
    EXPECT_GE(afterS, 2.5);
    EXPECT_TRUE(game->Running());
}

// A player's Ctrl+C (SIGINT) and a session's SIGTERM end the game at once, with
// the exit code of a normal end, whatever the X server is doing.
enum class Moment { ServerAnswers, ServerStoppedWhilePlaying, ServerStoppedBeforeStart };

struct SignalCase {
    const char* Name;
    int Signal;
    Moment When;
};

void PrintTo(const SignalCase& test, std::ostream* out)
{
    *out << test.Name;
}

class EndOnSignal : public OwnServer, public ::testing::WithParamInterface<SignalCase> { };

TEST_P(EndOnSignal, EndsTheGameAtOnceWithExitCodeZero)
{
    const SignalCase& test = GetParam();
    if (test.When == Moment::ServerStoppedBeforeStart)
        Server.Stop();
    const auto game = StartGame();
    if (test.When != Moment::ServerStoppedBeforeStart) {
        ASSERT_NE(X->WaitForWindow("Quillow", 20s), 0u) << "the game's window did not appear";
    }
    if (test.When == Moment::ServerStoppedWhilePlaying)
        Server.Stop();
    // Until the game waits on the server: a game that plays uses the CPU on
    // every tick, one that waits for an answer none at all. (Its next frame
    // is at most a tick away, and the handshake of a new connection is at
    // once, but a busy machine may take far longer to get there.)
    if (test.When != Moment::ServerAnswers) {
        ASSERT_TRUE(WaitUntilIdle(game->Pid(), 300ms, 60s)) << "the game never came to wait on the stopped server";
    }
    ASSERT_TRUE(game->Running()) << "the game ended before the signal";

    const auto sent = std::chrono::steady_clock::now();
    kill(game->Pid(), test.Signal);
    const std::optional<int> code = game->WaitForExit(5s);
    const double exitMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count();
    Server.Continue();
    ASSERT_TRUE(code) << "still running 5 s after the signal";
    EXPECT_EQ(*code, 0);
    EXPECT_LT(exitMs, 1000.0);
    std::printf("exit after %s: %.1f ms\n", test.Name, exitMs);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndOnSignal,
    ::testing::Values(SignalCase { "SIGINT_ServerAnswers", SIGINT, Moment::ServerAnswers },
        SignalCase { "SIGTERM_ServerAnswers", SIGTERM, Moment::ServerAnswers },
        SignalCase { "SIGINT_ServerStoppedWhilePlaying", SIGINT, Moment::ServerStoppedWhilePlaying },
        SignalCase { "SIGTERM_ServerStoppedWhilePlaying", SIGTERM, Moment::ServerStoppedWhilePlaying },
        SignalCase { "SIGINT_ServerStoppedBeforeStart", SIGINT, Moment::ServerStoppedBeforeStart },
        SignalCase { "SIGTERM_ServerStoppedBeforeStart", SIGTERM, Moment::ServerStoppedBeforeStart }),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

// With no session bus in the environment, libdbus would run dbus-launch, which
// starts a bus daemon that outlives the game and keeps a window of its own on
// the X server to mark it. The game needs no bus: once it has gone, nothing of
// it may be left on the server.
TEST_F(OwnServer, WithNoSessionBusNothingIsLeftRunningOnTheServer)
{
    if (!FindProgram("dbus-launch"))
        GTEST_SKIP() << "dbus-launch is not installed (Debian: dbus-x11), so the fault cannot show";
    ASSERT_TRUE(X->TopLevelWindows().empty());
    // No bus named, and no folder where a user's bus could be found either.
    const auto game = StartGame({ "env", "-u", "DBUS_SESSION_BUS_ADDRESS", "-u", "XDG_RUNTIME_DIR" });
    const unsigned long window = X->WaitForWindow("Quillow", 20s);
    ASSERT_NE(window, 0u) << "the game's window did not appear";
    X->Close(window);
    const std::optional<int> code = game->WaitForExit(5s);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
    EXPECT_TRUE(WaitUntil([&] { return X->TopLevelWindows().empty(); }, 5s))
        << X->TopLevelWindows().size() << " windows are left on the server after the game ended";
}

// What the window asks of the window manager and the compositor.
TEST_F(OwnServer, TheWindowAsksNoCompositorBypassAndCarriesTheDesktopIcon)
{
    const auto game = StartGame();
    const unsigned long window = X->WaitForWindow("Quillow", 20s);
    ASSERT_NE(window, 0u) << "the game's window did not appear";
    // The window is named when it is made and given its icon just after; by
    // its first frame it carries all it ever will.
    ASSERT_GE(GameView(*X, window).WaitForTick({}, 0, 20s), 0) << "the game's first frame never showed";

    // A windowed game at ten steps a second should not ask the compositor to
    // stop compositing: 1 asks that, while 0 and no property ask nothing.
    const auto bypass = X->CardinalProperty(window, "_NET_WM_BYPASS_COMPOSITOR");
    EXPECT_TRUE(!bypass || *bypass == std::vector<unsigned long> { 0 }) << "_NET_WM_BYPASS_COMPOSITOR is set, to something else than 0";

    // The icon a title bar shows is the desktop entry's, transparent around
    // the bird: width, height, then 0xAARRGGBB words, alpha not premultiplied.
    TPngImage desktopIcon;
    desktopIcon.LoadFromMemory(ReadFile(QUILLOW_DESKTOP_ICON));
    const Bitmap expected = desktopIcon.PixelsWithAlpha();
    const auto icon = X->CardinalProperty(window, "_NET_WM_ICON");
    ASSERT_TRUE(icon) << "the window has no _NET_WM_ICON";
    ASSERT_EQ(icon->size(), 2 + expected.Pixels.size());
    EXPECT_EQ((*icon)[0], 64u);
    EXPECT_EQ((*icon)[1], 64u);
    std::size_t transparent = 0;
    std::size_t different = 0;
    for (std::size_t i = 0; i < expected.Pixels.size(); ++i) {
        const uint32_t shown = uint32_t((*icon)[2 + i]);
        transparent += shown >> 24 == 0;
        different += shown != expected.Pixels[i];
    }
    EXPECT_EQ(different, 0u) << "pixels that differ from the desktop icon";
    EXPECT_GT(transparent, expected.Pixels.size() / 4) << "the icon's background is not transparent";
}

// Past 2 GiB of frame (23171 x 23171) SDL cannot make a window surface at all,
// and the game used to end there. It gives the window back the largest size it
// holds a frame for and plays on, the same game as if the window had gone
// straight to its final size.
TEST_F(OwnServer, AWindowTooLargeForAFrameIsGivenBackASizeItCanShow)
{
    const auto game = StartGame();
    auto view = GameView::Open(*X, 20s);
    ASSERT_TRUE(view) << "the game's window did not appear";
    ASSERT_GE(view->WaitForTick({}, 1, 20s), 1);

    X->Resize(view->Window, 23171, 23171);
    WindowGeometry geometry;
    EXPECT_TRUE(WaitUntil(
        [&] {
            geometry = X->Geometry(view->Window);
            return geometry.Width == 16384 && geometry.Height == 16384;
        },
        20s))
        << "the window is " << geometry.Width << " x " << geometry.Height;
    ASSERT_TRUE(game->Running()) << "the game ended";

    // Painting and then letting go of the largest frame takes a while (most of
    // a second under a sanitizer), and the picture stands still meanwhile:
    // wait for the game to be well on in its new size before waiting for the
    // end, so that a pause is not taken for it.
    X->Resize(view->Window, 800, 700);
    const Script resized { .Area = { 800, 700 } };
    ASSERT_GE(view->WaitForTick(resized, 15, 60s), 15) << "the window never showed the game again";
    const auto end = view->WaitForEnd({ resized }, 30s);
    ASSERT_TRUE(end) << "the picture came to rest at no end the rules allow in a 800 x 700 window";
    EXPECT_EQ(end->Ticks, 25);
    EXPECT_EQ(end->Bird.Top, 692);
    EXPECT_EQ(end->Pipes[1].Left, 740);
    EXPECT_TRUE(game->Running());
}

} // namespace
