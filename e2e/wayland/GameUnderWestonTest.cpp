// The real program as a Wayland client of weston, with no X server for the
// game at all: weston runs on an X server of each test's own (its X11
// backend, drawing with pixman), input goes in through XTest into weston's
// window and so to weston's seat, and the picture is read back from that
// window. As in the X11 tests, every expected picture is worked out from the
// rules.

#include "CompositorTest.h"

#include <ChildProcess.h>
#include <Environment.h>
#include <GamePictures.h>
#include <PrivateXServer.h>
#include <Programs.h>
#include <Weston.h>

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;

namespace {

// The ends the rules allow for a game with one hop before one of the ticks
// from `first` to `last`.
std::vector<Script> OneHopBetween(int first, int last)
{
    std::vector<Script> scripts;
    for (int tick = first; tick <= last; ++tick)
        scripts.push_back({ .HopBefore = { tick } });
    return scripts;
}

using Environment = EnvironmentChanges;

// weston, with an output of 1024 x 768 of its units at the given scale,
// inside an X server of the test's own.
class UnderWeston : public UnderCompositor {
protected:
    void StartCompositor(int32_t scale)
    {
        Scale = scale;
        StartXServer(1024 * scale + 64, 768 * scale + 64);
        if (HasFatalFailure())
            return;
        Compositor = Weston::Start(Server->Display(), 1024, 768, scale);
        ASSERT_TRUE(Compositor) << "weston did not start (scripts/setup installs it)";
        const unsigned long westonWindow = X->WaitForWindow(Weston::WindowCaption, 10s);
        ASSERT_NE(westonWindow, 0u) << "weston's window is not on the X server";
        // weston's panel, 32 units high.
        WatchCompositor(westonWindow, Compositor.get(), scale, 32 * scale);
    }

    Child::Options Client(std::vector<std::string> command, const EnvironmentChanges& changes) const override
    {
        return Compositor->Client(std::move(command), changes);
    }

    void TearDown() override
    {
        if (Compositor)
            Compositor->Continue();
        UnderCompositor::TearDown();
    }

    int32_t Scale { 1 };
    std::unique_ptr<Weston> Compositor;
};

// At output scale 1, a plain compositor.
class WaylandGame : public UnderWeston {
protected:
    void SetUp() override { StartCompositor(1); }
};

// ---- At each output scale ----

struct OutputCase {
    const char* Name;
    int32_t Scale; // weston's output scale
};

void PrintTo(const OutputCase& test, std::ostream* out) { *out << test.Name; }

class WaylandOutput : public UnderWeston, public ::testing::WithParamInterface<OutputCase> {
protected:
    void SetUp() override { StartCompositor(GetParam().Scale); }
};

// With only WAYLAND_DISPLAY set, the game opens, ends on the tick the rules
// say, and closes from its title bar at once, with exit code 0. The view reads
// the picture in blocks of scale x scale output pixels of one colour, or not
// at all: at scale 2 the game drew its frame at the buffer's scale, sharp,
// rather than leaving weston to enlarge it.
TEST_P(WaylandOutput, FreezesOnThePredictedTickSharpAndClosesFromItsTitleBar)
{
    StartGameAndFindIt();
    EXPECT_EQ(View->Area().Width, ClientWidth * Scale);
    EXPECT_EQ(View->Area().Height, ClientHeight * Scale);
    const Bitmap frozen = WaitForFrozenFrame();
    const auto end = View->MatchEnd(frozen, { Script {} });
    ASSERT_TRUE(end) << "the frozen frame is no end the rules allow without input";
    EXPECT_EQ(end->Ticks, 20);
    EXPECT_TRUE(View->Screenshot().Pixels == frozen.Pixels) << "weston-screenshooter reads another picture";
    EXPECT_TRUE(Process->Running());

    const auto [x, y] = View->CloseButton(Scale * 120);
    ASSERT_GE(y, -24) << "the window did not move down from under weston's panel";
    View->PressAt(x, y, 1);
    const auto code = Process->WaitForExit(5s);
    ASSERT_TRUE(code) << "still running 5 s after its close button was pressed";
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(GameErrors(), "");
}

INSTANTIATE_TEST_SUITE_P(Outputs, WaylandOutput,
    ::testing::Values(OutputCase { "AtScale1", 1 }, OutputCase { "AtScale2", 2 }),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

// ---- Keys ----

struct KeyCase {
    const char* Name;
    int32_t Scale;
    bool Shift;
};

void PrintTo(const KeyCase& test, std::ostream* out) { *out << test.Name; }

class WaylandSpaceBar : public UnderWeston, public ::testing::WithParamInterface<KeyCase> {
protected:
    void SetUp() override { StartCompositor(GetParam().Scale); }
};

// The space bar hops with or without shift: the key is read as the keymap's
// first level, whatever the modifiers.
TEST_P(WaylandSpaceBar, HopsThroughTheCompositor)
{
    StartGameAndFindIt();
    // The key goes through weston before it reaches the game, and the
    // picture through weston again before it is read: on a busy machine the
    // hop lands several ticks after the tick seen, so the key goes in early,
    // while a hop on any of the next ten ticks still changes the end.
    const int shown = WaitForTick(4);
    ASSERT_GE(shown, 4);
    X->TapKey(XK_space, GetParam().Shift);
    const Bitmap frozen = WaitForFrozenFrame();
    EXPECT_TRUE(View->MatchEnd(frozen, OneHopBetween(shown + 1, shown + 10)))
        << "the frozen frame is no end the rules allow with one hop after tick " << shown;
    EXPECT_FALSE(View->MatchEnd(frozen, { Script {} })) << "the game ended as it does without a hop";
}

INSTANTIATE_TEST_SUITE_P(Keys, WaylandSpaceBar,
    ::testing::Values(KeyCase { "SpaceAtScale1", 1, false }, KeyCase { "ShiftSpaceAtScale1", 1, true },
        KeyCase { "SpaceAtScale2", 2, false }, KeyCase { "ShiftSpaceAtScale2", 2, true }),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

TEST_F(WaylandGame, OtherKeysDoNotHop)
{
    StartGameAndFindIt();
    WaitForTick(5);
    for (unsigned long keysym : { XK_a, XK_w, XK_Return, XK_Up, XK_Left, XK_Tab, XK_Escape, XK_KP_Space })
        X->TapKey(keysym);
    X->TapKey(XK_Return, true);
    const auto end = View->MatchEnd(WaitForFrozenFrame(), { Script {} });
    ASSERT_TRUE(end) << "a key other than the space bar changed the game";
    EXPECT_EQ(end->Ticks, 20);
}

// Wayland leaves the repeat to the client: held, the space bar hops again on
// every repeat, and the bird climbs until it meets the upper pipe of pair 2
// (bottom edge at 127) or leaves through the top, where one hop would have
// let it sink into the lower pipe.
TEST_F(WaylandGame, HoldingTheSpaceBarHopsAgainOnEveryRepeat)
{
    StartGameAndFindIt();
    const int shown = WaitForTick(14);
    X->HoldKey(XK_space, true);
    const Bitmap frozen = WaitForFrozenFrame();
    X->HoldKey(XK_space, false);
    EXPECT_FALSE(View->MatchEnd(frozen, OneHopBetween(shown + 1, shown + 6))) << "the held key hopped only once";
    const auto pictureTop = BirdPictureTop(frozen, BirdSprite());
    ASSERT_TRUE(pictureTop) << "the bird is not in its column";
    EXPECT_LT(*pictureTop - 1, 127);
}

// ---- The mouse ----

struct PressCase {
    const char* Name;
    int32_t Scale;
    unsigned int Button; // 1 left, 2 middle, 3 right
    std::pair<int32_t, int32_t> (*Target)(const Outcome&);
    bool Hops;
};

void PrintTo(const PressCase& test, std::ostream* out) { *out << test.Name; }

class WaylandPress : public UnderWeston, public ::testing::WithParamInterface<PressCase> {
protected:
    void SetUp() override { StartCompositor(GetParam().Scale); }
};

// Every button hops on the background and none on the bird, at the game pixel
// under the pointer: at scale 2 the pointer's surface units are turned into
// game pixels, and a press on the bird taken at twice its place would land on
// the background and hop.
TEST_P(WaylandPress, HopsOrNotAsTheBoxUnderThePointerSays)
{
    StartGameAndFindIt();
    const int shown = WaitForTick(4);
    const auto [x, y] = GetParam().Target(View->Prediction({}, shown));
    View->PressAt(x, y, GetParam().Button);
    View->RestPointer();
    const auto seen = View->WaitForHopOrNot(shown);
    ASSERT_TRUE(seen) << "weston showed no world the rules allow";
    EXPECT_TRUE(PressAnsweredRightly(*seen, GetParam().Hops, { x, y }, *View))
        << (seen->HopBefore ? "a hop before tick " + std::to_string(*seen->HopBefore) : std::string("no hop"));
}

INSTANTIATE_TEST_SUITE_P(Buttons, WaylandPress,
    ::testing::Values(PressCase { "LeftOnBackground", 1, 1, OnBackground, true },
        PressCase { "RightOnBackground", 1, 3, OnBackground, true },
        PressCase { "MiddleOnBackground", 1, 2, OnBackground, true }, PressCase { "LeftOnBird", 1, 1, OnBird, false },
        PressCase { "RightOnBird", 1, 3, OnBird, false }, PressCase { "MiddleOnBird", 1, 2, OnBird, false },
        PressCase { "LeftOnBackgroundAtScale2", 2, 1, OnBackground, true },
        PressCase { "LeftOnBirdAtScale2", 2, 1, OnBird, false }),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

// ---- The window ----

// Made larger by weston's own resize (Super and the right button), the play
// area grows with it: the bird falls further before the floor stops it.
TEST_F(WaylandGame, ResizingMovesTheFloor)
{
    StartGameAndFindIt();
    // To the top-left of the output, so that the larger window stays on it.
    ASSERT_TRUE(View->MoveTo(40, 80)) << "the window did not move; last seen: " << View->LastLook();
    const int before = WaitForTick(1);
    constexpr int32_t Wider = 200, Taller = 180;
    View->ResizeBy(Wider, Taller);
    View->SetClientSize(ClientWidth + Wider, ClientHeight + Taller);
    const Bitmap frozen = WaitForFrozenFrame();
    ASSERT_FALSE(frozen.Pixels.empty()) << "the game was not shown at " << ClientWidth + Wider << " x "
                                        << ClientHeight + Taller;
    // The new size reaches the game on some tick after the one seen before
    // the drag, however busy the machine: an emulated game beside three busy
    // processes a core took more than eight ticks. Any tick up to the one on
    // which the smaller window's game ends still lets the bird fall further.
    std::vector<Script> candidates;
    for (int tick = before; tick <= 20; ++tick)
        candidates.push_back({ .Area = { ClientWidth + Wider, ClientHeight + Taller }, .ResizedBefore = tick });
    const auto end = View->MatchEnd(frozen, candidates);
    ASSERT_TRUE(end) << "the frozen frame is no end the rules allow in the larger window";
    EXPECT_GT(end->Bird.Top + end->Bird.Height, ClientHeight);
}

// ---- Which server shows the game ----

struct SessionCase {
    const char* Name;
    // Set over the compositor's environment, which has no DISPLAY. "DISPLAY"
    // stands for the private X server.
    Environment Settings;
    bool OnWayland; // else as a window of the X server
};

void PrintTo(const SessionCase& test, std::ostream* out) { *out << test.Name; }

class WaylandSession : public UnderWeston, public ::testing::WithParamInterface<SessionCase> {
protected:
    void SetUp() override { StartCompositor(1); }
};

TEST_P(WaylandSession, ShowsTheGameWhereTheSessionSays)
{
    Environment settings = GetParam().Settings;
    if (auto display = settings.find("DISPLAY"); display != settings.end() && display->second == "DISPLAY")
        display->second = Server->Display();
    StartGame(settings);
    if (GetParam().OnWayland) {
        ASSERT_TRUE(View->Find(PredictedView::Patience)) << "weston never showed the game; last seen: " << View->LastLook();
        EXPECT_EQ(X->FindWindow("Quillow"), 0u) << "the game opened a window on the X server too";
    } else {
        EXPECT_NE(X->WaitForWindow("Quillow", 20s), 0u) << "the game's window did not appear on the X server";
    }
    EXPECT_TRUE(Process->Running());
    EXPECT_EQ(GameErrors(), "");
}

INSTANTIATE_TEST_SUITE_P(Sessions, WaylandSession,
    ::testing::Values(SessionCase { "BothNamedWaylandFirst", { { "DISPLAY", "DISPLAY" } }, true },
        // No X server answers at display 65000.
        SessionCase { "AnXDisplayThatCannotBeOpened", { { "DISPLAY", ":65000" } }, true },
        SessionCase { "BothNamedAndX11Forced", { { "DISPLAY", "DISPLAY" }, { "SDL_VIDEODRIVER", "x11" } }, false },
        SessionCase {
            "BothNamedAndWaylandForced", { { "DISPLAY", "DISPLAY" }, { "SDL_VIDEODRIVER", "wayland" } }, true },
        // The compositor the session names has gone: X11 through XWayland.
        SessionCase { "ACompositorThatCannotBeReached",
            { { "DISPLAY", "DISPLAY" }, { "WAYLAND_DISPLAY", "quillow-gone" } }, false }),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

// ---- Manners ----

enum class Moment { CompositorAnswers, CompositorStoppedWhilePlaying, CompositorStoppedBeforeStart };

struct SignalCase {
    const char* Name;
    int Signal;
    Moment When;
};

void PrintTo(const SignalCase& test, std::ostream* out) { *out << test.Name; }

class WaylandSignal : public UnderWeston, public ::testing::WithParamInterface<SignalCase> {
protected:
    void SetUp() override { StartCompositor(1); }
};

// A player's Ctrl+C and a session's SIGTERM end the game at once with exit
// code 0, even while the compositor does not answer.
TEST_P(WaylandSignal, EndsTheGameAtOnceWithExitCodeZero)
{
    const SignalCase& test = GetParam();
    if (test.When == Moment::CompositorStoppedBeforeStart) {
        Compositor->Stop();
        StartGame();
    } else {
        StartGameAndFindIt();
    }
    if (test.When == Moment::CompositorStoppedWhilePlaying)
        Compositor->Stop();
    // Long enough for the game to be waiting on the compositor: its next
    // frame is at most a tick away, and connecting is at once.
    if (test.When != Moment::CompositorAnswers)
        std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(Process->Running()) << "the game ended before the signal: " << GameErrors();
    kill(Process->Pid(), test.Signal);
    const std::optional<int> code = Process->WaitForExit(5s);
    Compositor->Continue();
    ASSERT_TRUE(code) << "still running 5 s after the signal";
    EXPECT_EQ(*code, 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, WaylandSignal,
    ::testing::Values(SignalCase { "SIGINT", SIGINT, Moment::CompositorAnswers },
        SignalCase { "SIGTERM", SIGTERM, Moment::CompositorAnswers },
        SignalCase { "SIGINT_CompositorStoppedWhilePlaying", SIGINT, Moment::CompositorStoppedWhilePlaying },
        SignalCase { "SIGTERM_CompositorStoppedWhilePlaying", SIGTERM, Moment::CompositorStoppedWhilePlaying },
        SignalCase { "SIGTERM_CompositorStoppedBeforeStart", SIGTERM, Moment::CompositorStoppedBeforeStart }),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

// A compositor that goes away (it crashed, or the session ended) ends the game
// with one line saying so, and exit code 1.
TEST_F(WaylandGame, ACompositorThatGoesAwayEndsItWithOneLine)
{
    StartGameAndFindIt();
    WaitForTick(2);
    Compositor->Kill();
    const std::optional<int> code = Process->WaitForExit(10s);
    ASSERT_TRUE(code) << "still running 10 s after the compositor went away";
    EXPECT_EQ(*code, 1);
    // The same line whether the system saw a broken pipe or a reset.
    EXPECT_EQ(GameErrors(), "quillow: lost the Wayland display quillow-test\n");
}

// ---- Small limits, and no title-bar plugin ----

struct LimitCase {
    const char* Name;
    std::vector<std::string> RunUnder;
    bool NoPlugin; // LIBDECOR_PLUGIN_DIR names an empty folder
    const char* Line; // the game's one line, or nothing where it plays
};

void PrintTo(const LimitCase& test, std::ostream* out) { *out << test.Name; }

class WaylandLimits : public UnderWeston, public ::testing::WithParamInterface<LimitCase> {
protected:
    void SetUp() override { StartCompositor(1); }
    TemporaryFolder Empty;
};

// Where libdecor's plugin cannot start (none is installed, or a small
// address-space limit would crash its fonts), the game plays without a title
// bar and without a word from libdecor; where too few files may be open, it
// ends with one line of its own, not the libraries' several.
TEST_P(WaylandLimits, PlaysWithoutATitleBarOrEndsWithOneLine)
{
    const LimitCase& test = GetParam();
#if defined(__SANITIZE_ADDRESS__)
    if (!test.RunUnder.empty() && test.RunUnder[1].rfind("--as", 0) == 0)
        GTEST_SKIP() << "AddressSanitizer's shadow memory needs more address space than any such limit allows";
#endif
    if (!test.RunUnder.empty() && ProgramCommand(GameProgram()).size() > 1)
        GTEST_SKIP() << "the limit would fall on the emulator";
    RunUnder = test.RunUnder;
    StartGame(test.NoPlugin ? Environment { { "LIBDECOR_PLUGIN_DIR", Empty.Path() } } : Environment {});
    if (*test.Line) {
        const std::optional<int> code = Process->WaitForExit(20s);
        ASSERT_TRUE(code) << "still running 20 s after it started";
        EXPECT_EQ(*code, 1);
        EXPECT_EQ(GameErrors(), std::string(test.Line) + "\n");
        return;
    }
    ASSERT_TRUE(View->Find(PredictedView::Patience)) << "weston never showed the game; last seen: " << View->LastLook();
    EXPECT_TRUE(View->MatchEnd(WaitForFrozenFrame(), { Script {} }));
    EXPECT_TRUE(Process->Running());
    EXPECT_EQ(GameErrors(), "");
}

INSTANTIATE_TEST_SUITE_P(Limits, WaylandLimits,
    ::testing::Values(LimitCase { "NoTitleBarPlugin", {}, true, "" },
        LimitCase { "AddressSpaceOf64MiB", { "prlimit", "--as=67108864", "--" }, false, "" },
        LimitCase { "EightOpenFiles", { "prlimit", "--nofile=8:8", "--" }, false,
            "quillow: too few open files allowed: 8 (ulimit -n), where the game needs 12" }),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

} // namespace
