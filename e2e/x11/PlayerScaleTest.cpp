// The real program at the scale the player chose, on the shared X server: run
// by itself, and under Wine by scripts/check-windows (QUILLOW_E2E_COMMAND), so
// that every desktop backend is held to the same rule. Each game pixel must be
// a 2 x 2 block of screen pixels (GameView reads nothing else), the window
// twice the game's size and wholly on the screen (the server reads back no
// window that is not), and a press must land on the game pixel under the
// pointer.

#include <ChildProcess.h>
#include <DisplayTest.h>
#include <GamePictures.h>
#include <GameView.h>
#include <Programs.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr int32_t Scale = 2;

// How the player asks for the scale.
struct ScaleChoice {
    const char* Name;
    std::vector<std::string> Arguments;
    std::map<std::string, std::string> Environment;
};

void PrintTo(const ScaleChoice& choice, std::ostream* out) { *out << choice.Name; }

const ScaleChoice ByOption { "ByTheOption", { "--scale", "2" }, {} };
const ScaleChoice ByVariable { "ByQuillowScale", {}, { { "QUILLOW_SCALE", "2" } } };

class ScaledGame : public DisplayTest {
protected:
    void Start(const ScaleChoice& choice)
    {
        std::vector<std::string> command = GameCommand();
        command.insert(command.end(), choice.Arguments.begin(), choice.Arguments.end());
        Process.emplace(Child::Options { .Arguments = command, .Environment = choice.Environment });
        if (auto view = GameView::Open(*X, 20s, Scale))
            View.emplace(std::move(*view));
        ASSERT_TRUE(View) << "the game's window did not appear";
    }

    void TearDown() override
    {
        if (Process && Process->Running() && X && View)
            X->Close(View->Window);
        if (Process)
            Process->WaitForExit(2s);
    }

    std::optional<Child> Process;
    std::optional<GameView> View;
};

class ScaleChosen : public ScaledGame, public ::testing::WithParamInterface<ScaleChoice> { };

TEST_P(ScaleChosen, MakesTheWindowTwiceAsLargeInBlocksOfTwoByTwo)
{
    Start(GetParam());
    ASSERT_TRUE(View);
    const WindowGeometry geometry = X->Geometry(View->Window);
    EXPECT_EQ(geometry.Width, Scale * 552);
    EXPECT_EQ(geometry.Height, Scale * 466);
    EXPECT_GE(View->WaitForTick({}, 1, 20s), 1) << "no frame of the game showed in 2 x 2 blocks";
}

INSTANTIATE_TEST_SUITE_P(Player, ScaleChosen, ::testing::Values(ByOption, ByVariable),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

struct ScaledPress {
    const char* Name;
    std::function<std::pair<int32_t, int32_t>(const Outcome&)> Target;
    bool Hops;
};

void PrintTo(const ScaledPress& press, std::ostream* out) { *out << press.Name; }

class PressAtScale : public ScaledGame, public ::testing::WithParamInterface<ScaledPress> { };

// Were the pointer's screen pixels taken as game pixels, a press on the bird
// would land on the background below and to the right of it, and hop.
TEST_P(PressAtScale, LandsOnTheGamePixelUnderThePointer)
{
    Start(ByOption);
    ASSERT_TRUE(View);
    const int shown = View->WaitForTick({}, 4, 20s);
    ASSERT_GE(shown, 4) << "the screen never showed tick 4";
    const auto [x, y] = GetParam().Target(View->Prediction({}, shown));
    View->PressAt(x, y, 1);

    // The end the game came to: no hop, or one hop before any later tick,
    // since a busy machine may read the larger picture and deliver the
    // press some ticks late.
    const auto frozen = View->WaitForFrozenFrame(30s);
    ASSERT_TRUE(frozen) << "the picture never came to rest in 2 x 2 blocks";
    std::optional<PredictedView::PressSeen> seen;
    if (View->MatchEnd(*frozen, { Script {} }))
        seen = PredictedView::PressSeen {};
    for (int tick = shown + 1; !seen && tick <= 20; ++tick)
        if (View->MatchEnd(*frozen, { Script { .HopBefore = { tick } } }))
            seen = PredictedView::PressSeen { tick };
    ASSERT_TRUE(seen) << "the frozen frame is no end the rules allow with at most one hop after tick " << shown;
    EXPECT_TRUE(PressAnsweredRightly(*seen, GetParam().Hops, { x, y }, *View))
        << (seen->HopBefore ? "a hop before tick " + std::to_string(*seen->HopBefore) : std::string("no hop"));
}

INSTANTIATE_TEST_SUITE_P(Points, PressAtScale,
    ::testing::Values(ScaledPress { "OnTheBackground", OnBackground, true }, ScaledPress { "OnTheBird", OnBird, false }),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

} // namespace
