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
    uint32_t Set { 0 }; // bits set in every pixel written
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
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = uint32_t(i + 1);
    constexpr uint32_t Untouched = 0xDEADBEEF;
    std::vector<uint32_t> screen(std::size_t(c.ScreenWidth * c.ScreenHeight), Untouched);
    const FrameView frameView { frame.data(), c.FrameWidth, c.FrameHeight, c.FrameWidth };
    const FrameView screenView { screen.data(), c.ScreenWidth, c.ScreenHeight, c.ScreenWidth };

    const Rect written = ScaleNearest(frameView, c.Area, c.Scale, screenView, c.Set);
    EXPECT_EQ(written, c.Written);
    for (int32_t y = 0; y < c.ScreenHeight; ++y) {
        for (int32_t x = 0; x < c.ScreenWidth; ++x) {
            const uint32_t expected = c.Written.Contains(x, y)
                ? frameView.At(std::min(x / c.Scale, c.FrameWidth - 1), std::min(y / c.Scale, c.FrameHeight - 1)) | c.Set
                : Untouched;
            ASSERT_EQ(screenView.At(x, y), expected) << "at " << x << ", " << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Graphics, ScaleNearestCases,
    ::testing::Values(ScaleCase { "WholeFrameTwice", 6, 4, { 0, 0, 6, 4 }, 2, 12, 8, { 0, 0, 12, 8 } },
        ScaleCase { "AnInnerAreaOnlyThreeTimes", 6, 5, { 1, 2, 3, 2 }, 3, 18, 15, { 3, 6, 9, 6 } },
        ScaleCase { "TheLastColumnAndRowFillAWiderScreen", 5, 4, { 3, 2, 2, 2 }, 2, 11, 9, { 6, 4, 5, 5 } },
        ScaleCase { "AScreenSmallerThanTheFrameClips", 1, 1, { 0, 0, 1, 1 }, 2, 1, 1, { 0, 0, 1, 1 } },
        ScaleCase { "AnAreaPartlyOutsideTheFrame", 4, 4, { 2, -1, 5, 2 }, 2, 8, 8, { 4, 0, 4, 2 } },
        ScaleCase { "ScaleOneCopies", 3, 3, { 0, 1, 3, 1 }, 1, 3, 3, { 0, 1, 3, 1 } },
        // Each scale with a run of its own, and one past them.
        ScaleCase { "FourTimes", 5, 4, { 1, 1, 3, 2 }, 4, 20, 16, { 4, 4, 12, 8 } },
        ScaleCase { "FiveTimes", 4, 3, { 0, 0, 4, 3 }, 5, 22, 17, { 0, 0, 22, 17 } },
        // The screen ends inside a block of the area, across and down.
        ScaleCase { "AScreenEndingInsideABlock", 6, 6, { 1, 1, 4, 4 }, 3, 11, 10, { 3, 3, 8, 7 } },
        ScaleCase { "SetBitsGoIntoEveryPixelWritten", 4, 4, { 1, 1, 3, 3 }, 2, 9, 9, { 2, 2, 7, 7 }, 0xFF000000u },
        ScaleCase { "SetBitsAtScaleOne", 3, 3, { 1, 0, 2, 3 }, 1, 3, 3, { 1, 0, 2, 3 }, 0xFF000000u }),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

} // namespace
