// The sizes of a Wayland window at whole and fractional output scales: the
// game pixels are always whole blocks of output pixels, the frame is never
// smaller than the game asked for, and a point of the surface lands on the
// game pixel drawn under it. weston 10 offers no fractional scale, so these
// are checked here rather than on a compositor.

#include "Density.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct SizeCase {
    const char* Name;
    int32_t Density; // in 120ths
    int32_t Scale; // game pixels as scale x scale output pixels
    int32_t Units; // the window's width for a 552-pixel frame, in surface units
    int32_t Buffer; // its buffer's width, in output pixels
};

void PrintTo(const SizeCase& test, std::ostream* out) { *out << test.Name; }

class WindowSize : public ::testing::TestWithParam<SizeCase> { };

TEST_P(WindowSize, HoldsTheWholeFrameInWholeBlocks)
{
    const SizeCase& c = GetParam();
    constexpr int32_t Frame = 552;
    const int32_t units = Density::UnitsHolding(Frame * c.Scale, c.Density);
    EXPECT_EQ(units, c.Units);
    const int32_t buffer = Density::BufferPixels(units, c.Density);
    EXPECT_EQ(buffer, c.Buffer);
    // The frame the buffer holds: as large as asked, or one pixel more where
    // the output's pixels do not divide evenly, never smaller.
    EXPECT_GE(buffer / c.Scale, Frame);
    EXPECT_LE(buffer / c.Scale, Frame + 1);
    // One unit fewer would not hold it.
    EXPECT_LT(Density::BufferPixels(units - 1, c.Density), Frame * c.Scale);
}

INSTANTIATE_TEST_SUITE_P(Outputs, WindowSize,
    ::testing::Values(SizeCase { "Scale1", 120, 1, 552, 552 }, SizeCase { "Scale2", 240, 2, 552, 1104 },
        SizeCase { "Scale2WithThePlayersScale1", 240, 1, 276, 552 },
        // Fractional: blocks of the nearest whole scale, the window as large
        // in units as those blocks make it.
        SizeCase { "Fractional1_5", 180, 2, 736, 1104 }, SizeCase { "Fractional1_25", 150, 1, 442, 553 },
        SizeCase { "Fractional1_75", 210, 2, 631, 1104 }, SizeCase { "Fractional2_5", 300, 3, 663, 1658 }),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

// At fractional scales the window is sized in whole output pixels, so that
// the compositor shows its buffer one pixel on one pixel wherever it places
// it: KWin at 1.25 puts a window at x = 523.75, where a 442-unit window's 553
// pixels were squeezed into 552. The frame stays the game's own size; the
// buffer holds it in whole blocks with a margin of less than a step.
struct WholeCase {
    const char* Name;
    int32_t Density;
    int32_t Scale;
    int32_t Frame; // game pixels
    int32_t Units; // the window, in surface units
    int32_t Buffer; // its buffer, in output pixels
};

void PrintTo(const WholeCase& test, std::ostream* out) { *out << test.Name; }

class WholePixels : public ::testing::TestWithParam<WholeCase> { };

TEST_P(WholePixels, TheFirstWindowIsWholeOutputPixelsAndHoldsTheFrame)
{
    const WholeCase& c = GetParam();
    const int32_t units = Density::WholeUnitsHolding(c.Frame * c.Scale, c.Density);
    EXPECT_EQ(units, c.Units);
    EXPECT_EQ(int64_t(units) * c.Density % Density::Denominator, 0) << "not whole output pixels";
    const int32_t buffer = Density::BufferPixels(units, c.Density);
    EXPECT_EQ(buffer, c.Buffer);
    EXPECT_GE(buffer, c.Frame * c.Scale);
    // The next smaller window of whole pixels would not hold the frame.
    const int32_t smaller = units - Density::WholeStep(c.Density);
    EXPECT_LT(Density::BufferPixels(smaller, c.Density), c.Frame * c.Scale);
    // A configure of that size is answered with that size.
    EXPECT_EQ(Density::WholeUnitsWithin(units, c.Density), units);
}

INSTANTIATE_TEST_SUITE_P(Outputs, WholePixels,
    ::testing::Values(WholeCase { "Width1", 120, 1, 552, 552, 552 }, WholeCase { "Width2", 240, 2, 552, 552, 1104 },
        WholeCase { "Width1_25", 150, 1, 552, 444, 555 }, WholeCase { "Height1_25", 150, 1, 466, 376, 470 },
        WholeCase { "Width1_5", 180, 2, 552, 736, 1104 }, WholeCase { "Height1_5", 180, 2, 466, 622, 933 },
        WholeCase { "Width1_75", 210, 2, 552, 632, 1106 }, WholeCase { "Height1_75", 210, 2, 466, 536, 938 }),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

TEST(WholePixels, AProposedSizeIsAnsweredWithTheLargestWholeSizeWithinIt)
{
    // A resize by the player to an odd size at 1.5 (737 x 623 units, where
    // 15,329 blocks broke), and at 1.25.
    EXPECT_EQ(Density::WholeUnitsWithin(737, 180), 736);
    EXPECT_EQ(Density::WholeUnitsWithin(623, 180), 622);
    EXPECT_EQ(Density::WholeUnitsWithin(445, 150), 444);
    EXPECT_EQ(Density::WholeUnitsWithin(447, 150), 444);
    EXPECT_EQ(Density::WholeUnitsWithin(448, 210), 448);
    // Never nothing.
    EXPECT_EQ(Density::WholeUnitsWithin(1, 150), 4);
    // Whole scales, and a density too fine to step, keep every size.
    EXPECT_EQ(Density::WholeUnitsWithin(737, 240), 737);
    EXPECT_EQ(Density::WholeUnitsWithin(737, 121), 737);
    EXPECT_EQ(Density::WholeStep(121), 1);
}

TEST(NearestWholeScale, RoundsHalfUpAndNeverBelowOne)
{
    EXPECT_EQ(Density::NearestWholeScale(60), 1);
    EXPECT_EQ(Density::NearestWholeScale(120), 1);
    EXPECT_EQ(Density::NearestWholeScale(150), 1);
    EXPECT_EQ(Density::NearestWholeScale(179), 1);
    EXPECT_EQ(Density::NearestWholeScale(180), 2);
    EXPECT_EQ(Density::NearestWholeScale(240), 2);
    EXPECT_EQ(Density::NearestWholeScale(300), 3);
}

struct PointCase {
    const char* Name;
    double Units; // a point of the surface
    int32_t Density;
    int32_t Scale;
    int32_t Pixel; // the game pixel under it, in a frame of 552
};

void PrintTo(const PointCase& test, std::ostream* out) { *out << test.Name; }

class PointerPoint : public ::testing::TestWithParam<PointCase> { };

TEST_P(PointerPoint, LandsOnTheGamePixelDrawnUnderIt)
{
    const PointCase& c = GetParam();
    EXPECT_EQ(Density::GamePixelAt(c.Units, c.Density, c.Scale, 552), c.Pixel);
}

INSTANTIATE_TEST_SUITE_P(Points, PointerPoint,
    ::testing::Values(PointCase { "FirstPixelAtScale1", 0.5, 120, 1, 0 },
        PointCase { "LastPixelAtScale1", 551.9, 120, 1, 551 },
        // At scale 2, one unit is one game pixel: the bird at 160 is at 160.
        PointCase { "Scale2", 160.5, 240, 2, 160 },
        // At 1.5 in blocks of 2, unit 214 is output pixel 321, game pixel 160.
        PointCase { "Fractional1_5", 214.0, 180, 2, 160 },
        PointCase { "BeyondTheLastWholePixelCountsAsOnIt", 735.9, 180, 2, 551 },
        PointCase { "OutsideTheFrameIsKeptInside", 900.0, 120, 1, 551 }),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

} // namespace
