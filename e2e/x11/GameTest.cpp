// The real program on a real X server: input goes in through XTest as from a
// keyboard and mouse, and the pixels come back from the window. Every expected
// picture is worked out from the rules (see testing/Prediction.h), never recorded.

#include <ChildProcess.h>
#include <DisplayTest.h>
#include <GamePictures.h>
#include <GameView.h>
#include <Programs.h>

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <ostream>
#include <thread>

using namespace std::chrono_literals;

namespace {

class Game : public DisplayTest {
protected:
    void SetUpOnDisplay() override
    {
        Process.emplace(Child::Options { .Arguments = GameCommand() });
        // A loaded machine, or a loader such as Wine, may take its time.
        if (auto view = GameView::Open(*X, 60s))
            View.emplace(std::move(*view));
        ASSERT_TRUE(View) << "the game's window did not appear";
        Window = View->Window;
        Opened = std::chrono::steady_clock::now();
    }

    void TearDown() override
    {
        if (Process && Process->Running() && X && Window)
            X->Close(Window);
        if (Process)
            Process->WaitForExit(2s);
    }

    // The shared waits, failing the test when what they wait for never comes.
    Bitmap WaitForFrozenFrame()
    {
        if (auto frozen = View->WaitForFrozenFrame(30s))
            return std::move(*frozen);
        ADD_FAILURE() << "the picture never stopped moving";
        return X->Grab(Window);
    }

    // The end the picture comes to rest at, one of the candidates' (see
    // PredictedView::WaitForEnd).
    std::optional<Outcome> WaitForEnd(const std::vector<Script>& candidates) { return View->WaitForEnd(candidates, 30s); }

    int WaitForTick(const Script& script, int from)
    {
        const int tick = View->WaitForTick(script, from, 20s);
        if (tick < 0)
            ADD_FAILURE() << "the screen never showed tick " << from;
        return tick;
    }

    WindowGeometry Geometry() { return X->Geometry(Window); }

    std::optional<Child> Process;
    std::optional<GameView> View;
    unsigned long Window { 0 };
    // When the window was found.
    std::chrono::steady_clock::time_point Opened;
};

TEST_F(Game, TheWindowOpensWithItsCaptionPlaceSizeAndFirstFrame)
{
    EXPECT_EQ(X->WindowName(Window), "Quillow");
    const WindowGeometry geometry = Geometry();
    EXPECT_EQ(geometry.X, 278);
    EXPECT_EQ(geometry.Y, 182);
    EXPECT_EQ(geometry.Width, 552);
    EXPECT_EQ(geometry.Height, 466);
    EXPECT_NE(X->WindowClass(Window).find("quillow"), std::string::npos) << X->WindowClass(Window);

    // One of the first frames: the game ticks ten times a second from its
    // first frame, so no later than the ticks that could have come while this
    // test was looking, which a busy machine makes longer.
    const int first = WaitForTick({}, 0);
    const auto looked = std::chrono::steady_clock::now() - Opened;
    EXPECT_GE(first, 0);
    EXPECT_LE(first, 3 + looked / 100ms) << "after " << std::chrono::duration<double>(looked).count() << " s";
}

TEST_F(Game, WithNoInputThePictureFreezesAfterTickTwenty)
{
    const auto started = std::chrono::steady_clock::now();
    const auto end = WaitForEnd({ Script {} });
    const auto frozenAfter = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(end) << "the picture came to rest at no end the rules allow without input";
    const Bitmap& frozen = end->Frame;

    // The bird's picture starts one row below its box, whose top is at 442.
    EXPECT_EQ(BirdPictureTop(frozen, BirdSprite()), 443);
    EXPECT_EQ(end->Ticks, 20);
    EXPECT_EQ(end->Bird.Top, 442);
    EXPECT_EQ(end->Pipes[1].Left, 542); // pair 1, just back at the right edge
    EXPECT_EQ(end->Pipes[2].Left, 256);
    EXPECT_EQ(end->Pipes[4].Left, 248);
    EXPECT_LT(frozenAfter, 20s);

    // And it stays that way.
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(X->Grab(Window).Pixels, frozen.Pixels);
    EXPECT_TRUE(Process->Running());
}

struct KeyCase {
    const char* Name;
    unsigned long Keysym;
    bool Shift;
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.Name; }

class HopKey : public Game, public ::testing::WithParamInterface<KeyCase> { };

TEST_P(HopKey, AHopChangesTheEndAsTheRulesSay)
{
    // By tick 14 pair 1 has passed the bird: a hop then keeps it in the air
    // past tick 20, until pair 2 or the floor ends the game.
    const int shown = WaitForTick({}, 14);
    X->TapKey(GetParam().Keysym, GetParam().Shift);

    // The hop lands before one of the next few ticks, however busy the machine.
    std::vector<Script> candidates;
    for (int tick = shown + 1; tick <= shown + 4; ++tick)
        candidates.push_back({ .HopBefore = { tick } });
    const auto end = WaitForEnd(candidates);
    ASSERT_TRUE(end) << "the picture came to rest at no end the rules allow with one hop after tick " << shown;
    EXPECT_GT(end->Ticks, 20);
}

INSTANTIATE_TEST_SUITE_P(Keys, HopKey,
    ::testing::Values(KeyCase { "Space", XK_space, false }, KeyCase { "ShiftSpace", XK_space, true }),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

TEST_F(Game, HoldingTheSpaceBarHopsAgainOnEveryRepeat)
{
    // Pressed once after tick 14, the space bar gives one hop, and the bird
    // sinks into the lower pipe of pair 2 on tick 28. Held, it repeats, every
    // repeat hops again, and the bird climbs until it meets the upper pipe of
    // pair 2 (bottom edge at 127) or leaves through the top.
    const int shown = WaitForTick({}, 14);
    X->HoldKey(XK_space, true);
    const Bitmap frozen = WaitForFrozenFrame();
    X->HoldKey(XK_space, false);

    std::vector<Script> oneHop;
    for (int tick = shown + 1; tick <= shown + 4; ++tick)
        oneHop.push_back({ .HopBefore = { tick } });
    EXPECT_FALSE(View->MatchEnd(frozen, oneHop)) << "the held key hopped only once";
    const auto pictureTop = BirdPictureTop(frozen, BirdSprite());
    ASSERT_TRUE(pictureTop) << "the bird is not in its column";
    EXPECT_LT(*pictureTop - 1, 127);
}

TEST_F(Game, OtherKeysDoNotHop)
{
    WaitForTick({}, 5);
    for (unsigned long keysym : { XK_a, XK_w, XK_Return, XK_Up, XK_Left, XK_Tab, XK_Escape, XK_KP_Space })
        X->TapKey(keysym);
    X->TapKey(XK_Return, true);
    const auto end = WaitForEnd({ Script {} });
    ASSERT_TRUE(end) << "a key other than the space bar changed the game";
    EXPECT_EQ(end->Ticks, 20);
}

struct PressCase {
    const char* Name;
    unsigned int Button;
    // Where to press, given the screen's tick and the next few ticks' world.
    std::function<std::pair<int32_t, int32_t>(const Outcome&)> Target;
    bool Hops;
};

void PrintTo(const PressCase& c, std::ostream* out) { *out << c.Name; }

class Press : public Game, public ::testing::WithParamInterface<PressCase> { };

TEST_P(Press, HopsOrNotAsTheBoxUnderThePointerSays)
{
    const int shown = WaitForTick({}, 4);
    const auto [x, y] = GetParam().Target(View->Prediction({}, shown));
    View->PressAt(x, y, GetParam().Button);

    // Which of "no hop" or "a hop soon after the press" does the screen show?
    const auto seen = View->WaitForHopOrNot(shown);
    ASSERT_TRUE(seen) << "the screen showed no world the rules allow";
    EXPECT_TRUE(PressAnsweredRightly(*seen, GetParam().Hops, { x, y }, *View))
        << (seen->HopBefore ? "a hop before tick " + std::to_string(*seen->HopBefore) : std::string("no hop"));
}

INSTANTIATE_TEST_SUITE_P(Buttons, Press,
    ::testing::Values(
        PressCase { "LeftOnBackground", 1, OnBackground, true },
        PressCase { "RightOnBackground", 3, OnBackground, true },
        PressCase { "MiddleOnBackground", 2, OnBackground, true },
        PressCase { "LeftOnPipe", 1, OnPipePainted, true },
        PressCase { "RightOnPipe", 3, OnUpperPipe, true },
        PressCase { "MiddleOnPipesUnpaintedColumns", 2, OnPipeUnpainted, true },
        PressCase { "LeftOnBird", 1, OnBird, false },
        PressCase { "RightOnBird", 3, OnBird, false }),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

TEST_F(Game, ResizingMovesTheFloorAndWherePipesComeBack)
{
    WaitForTick({}, 1);
    X->Resize(Window, 800, 700);

    // Pair 1 comes back at x 800 on tick 19, and the bird falls until its
    // bottom edge passes 700.
    const auto end = WaitForEnd({ Script { .Area = { 800, 700 } } });
    ASSERT_TRUE(end) << "the picture came to rest at no end the rules allow in a 800 x 700 window";
    EXPECT_EQ(end->Ticks, 25);
    EXPECT_EQ(end->Bird.Top, 692);
    EXPECT_EQ(end->Pipes[1].Left, 740);
}

TEST_F(Game, ClosingTheWindowEndsTheProgramAtOnce)
{
    WaitForTick({}, 2);
    const auto closed = std::chrono::steady_clock::now();
    X->Close(Window);
    const auto code = Process->WaitForExit(5s);
    const auto exitMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - closed).count();
    ASSERT_TRUE(code) << "still running 5 s after the window was closed";
    EXPECT_EQ(*code, 0);
    EXPECT_LT(exitMs, 1000.0);
    std::printf("exit after close: %.1f ms\n", exitMs);
    RecordProperty("ExitAfterCloseMs", std::to_string(exitMs));
}

TEST_F(Game, ClosingTheFrozenWindowEndsTheProgram)
{
    ASSERT_TRUE(WaitForEnd({ Script {} })) << "the picture came to rest at no end the rules allow without input";
    X->Close(Window);
    const auto code = Process->WaitForExit(5s);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
}

} // namespace
