#include "PlayerChoices.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(ParseScale, TakesPlainDigitsFromOneToEightAndNothingElse)
{
    for (int scale = MinScale; scale <= MaxScale; ++scale)
        EXPECT_EQ(ParseScale(std::to_string(scale)), scale);
    for (const char* text : { "", "0", "9", "-1", "+2", "2.5", "2x", " 2", "2 ", "02a", "99999999999" })
        EXPECT_EQ(ParseScale(text), std::nullopt) << "'" << text << "'";
}

struct FitCase {
    const char* Name;
    Rect Client; // asked for, in game pixels
    int32_t Scale; // asked for
    std::optional<Rect> Usable;
    WindowFit Expected;
};

void PrintTo(const FitCase& c, std::ostream* out) { *out << c.Name; }

struct Fit : ::testing::TestWithParam<FitCase> { };

TEST_P(Fit, KeepsTheWholeWindowInsideTheUsableArea)
{
    const FitCase& c = GetParam();
    const WindowFit fit = FitWindow(c.Client, c.Scale, c.Usable);
    EXPECT_EQ(fit.Scale, c.Expected.Scale);
    EXPECT_EQ(fit.Place, c.Expected.Place);
}

// The game's window: 552 by 466 game pixels at (278, 182).
constexpr Rect Game { 278, 182, 552, 466 };

INSTANTIATE_TEST_SUITE_P(PlayerChoices, Fit,
    ::testing::Values(
        // Fits as asked: the place is the game's, times the scale.
        FitCase { "FitsAtScaleOne", Game, 1, Rect { 0, 0, 1920, 1080 }, { 1, { 278, 182, 552, 466 } } },
        FitCase { "NoUsableAreaKnown", Game, 3, std::nullopt, { 3, { 834, 546, 1656, 1398 } } },
        // A dense screen that is not large: the size fits, then the place.
        FitCase { "ScaleTwoMovedUp", Game, 2, Rect { 0, 0, 1920, 1080 }, { 2, { 556, 148, 1104, 932 } } },
        FitCase { "ScaleEightComesDownToTwo", Game, 8, Rect { 0, 0, 1920, 1080 }, { 2, { 556, 148, 1104, 932 } } },
        FitCase { "ExactlyAsLargeAsTheArea", { 0, 0, 960, 540 }, 2, Rect { 0, 0, 1920, 1080 },
            { 2, { 0, 0, 1920, 1080 } } },
        FitCase { "OnePixelTooLarge", { 0, 0, 961, 540 }, 2, Rect { 0, 0, 1920, 1080 }, { 1, { 0, 0, 961, 540 } } },
        // The usable area of a second monitor, or below a top panel.
        FitCase { "SecondMonitor", Game, 1, Rect { 1920, 32, 1280, 992 }, { 1, { 1920, 182, 552, 466 } } },
        FitCase { "BelowAPanel", { 10, 0, 552, 466 }, 1, Rect { 0, 32, 1920, 1048 }, { 1, { 10, 32, 552, 466 } } },
        FitCase { "PastTheRightEdge", { 1800, 100, 552, 466 }, 1, Rect { 0, 0, 1920, 1080 },
            { 1, { 1368, 100, 552, 466 } } },
        // Larger than the area even at scale 1: from its top-left corner.
        FitCase { "LargerAtScaleOne", Game, 1, Rect { 0, 0, 320, 240 }, { 1, { 0, 0, 552, 466 } } },
        // Never past the largest frame on either side.
        FitCase { "LargestFrame", { 0, 0, 20000, 100 }, 1, std::nullopt, { 1, { 0, 0, MaxFrameSidePx, 100 } } },
        FitCase { "ScaleKeptInRange", Game, 0, std::nullopt, { 1, { 278, 182, 552, 466 } } },
        // The extremes a platform could report: an area whose far edges lie
        // past INT32_MAX, or one starting at INT32_MIN or INT32_MAX. The window
        // stays inside the area where it fits, and its own far edges never
        // pass INT32_MAX.
        FitCase { "AreaPastTheLargestEdge", { INT32_MAX, INT32_MAX, 552, 466 }, 1,
            Rect { INT32_MAX - 1000, INT32_MAX - 1000, INT32_MAX, INT32_MAX },
            { 1, { INT32_MAX - 552, INT32_MAX - 466, 552, 466 } } },
        FitCase { "AreaFromTheSmallestEdge", { INT32_MIN, INT32_MIN, 552, 466 }, 8,
            Rect { INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX }, { 8, { INT32_MIN, INT32_MIN, 4416, 3728 } } },
        FitCase { "TinyAreaAtTheLargestEdge", Game, 1, Rect { INT32_MAX, INT32_MAX, 1, 1 },
            { 1, { INT32_MAX - 552, INT32_MAX - 466, 552, 466 } } }),
    [](const ::testing::TestParamInfo<FitCase>& test) { return std::string(test.param.Name); });

TEST(ChooseScale, ThePlayersScaleWinsOverTheDesktops)
{
    EXPECT_EQ(ChooseScale({ .Scale = 3 }, 2), 3);
    EXPECT_EQ(ChooseScale({}, 2), 2);
    EXPECT_EQ(ChooseScale({}, 12), MaxScale);
    EXPECT_EQ(ChooseScale({}, 0), MinScale);
}

} // namespace
