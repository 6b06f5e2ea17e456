/*
 * Runs ScaleNearest over a table of cases and checks both the rectangle it returns and the whole
 * screen buffer. The expected value of a screen pixel is found by dividing its position back into
 * the frame, so blocks, clipping and the strip beyond the frame are all held to one rule.
 */
#include "Graphics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

namespace {

struct ScaleCase {
    const char* Name;
    int32_t FrameWidth, FrameHeight;
    Rect Area; // in frame pixels
    int32_t Scale;
    int32_t ScreenWidth, ScreenHeight;
    Rect Written; // in screen pixels
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the struct's
// bytes.
void PrintTo(const ScaleCase& c, std::ostream* out) { *out << c.Name; }

class ScaleNearestCases : public ::testing::TestWithParam<ScaleCase> { };

// Every screen pixel inside the written area shows the frame pixel it covers
// (the last column and row for the strip beyond the frame); every other one
// keeps what it had.
TEST_P(ScaleNearestCases, WritesBlocksOfFramePixelsAndNothingElse)
{
    const ScaleCase& c = GetParam();
    std::vector<uint32_t> frame(std::size_t(c.FrameWidth * c.FrameHeight));
    // Each frame pixel gets its own value, so one read from a wrong column or row is noticed.
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = uint32_t(i + 1);
    constexpr uint32_t Untouched = 0xDEADBEEF;
    std::vector<uint32_t> screen(std::size_t(c.ScreenWidth * c.ScreenHeight), Untouched);
    const FrameView frameView { frame.data(), c.FrameWidth, c.FrameHeight, c.FrameWidth };
    const FrameView screenView { screen.data(), c.ScreenWidth, c.ScreenHeight, c.ScreenWidth };

    const Rect written = ScaleNearest(frameView, c.Area, c.Scale, screenView);
    EXPECT_EQ(written, c.Written);
    for (int32_t y = 0; y < c.ScreenHeight; ++y) {
        for (int32_t x = 0; x < c.ScreenWidth; ++x) {
            // In a frame 5 wide at scale 2, x = 10 gives column 5, which min brings back to 4, the
            // last.
            const uint32_t expected = c.Written.Contains(x, y)
                ? frameView.At(std::min(x / c.Scale, c.FrameWidth - 1), std::min(y / c.Scale, c.FrameHeight - 1))
                : Untouched;
            ASSERT_EQ(screenView.At(x, y), expected) << "at " << x << ", " << y;
        }
    }
}

// The area { 2, -1, 5, 2 } in a 4 x 4 frame clips to { 2, 0, 2, 1 }, which scale 2 turns into { 4,
// 0, 4, 2 }.
INSTANTIATE_TEST_SUITE_P(Graphics, ScaleNearestCases,
    ::testing::Values(ScaleCase { "WholeFrameTwice", 6, 4, { 0, 0, 6, 4 }, 2, 12, 8, { 0, 0, 12, 8 } },
        ScaleCase { "AnInnerAreaOnlyThreeTimes", 6, 5, { 1, 2, 3, 2 }, 3, 18, 15, { 3, 6, 9, 6 } },
        ScaleCase { "TheLastColumnAndRowFillAWiderScreen", 5, 4, { 3, 2, 2, 2 }, 2, 11, 9, { 6, 4, 5, 5 } },
        ScaleCase { "AScreenSmallerThanTheFrameClips", 1, 1, { 0, 0, 1, 1 }, 2, 1, 1, { 0, 0, 1, 1 } },
        ScaleCase { "AnAreaPartlyOutsideTheFrame", 4, 4, { 2, -1, 5, 2 }, 2, 8, 8, { 4, 0, 4, 2 } },
        ScaleCase { "ScaleOneCopies", 3, 3, { 0, 1, 3, 1 }, 1, 3, 3, { 0, 1, 3, 1 } }),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

} // namespace
