// The bookkeeping of the frame's two buffers: the next frame never goes into
// a buffer the compositor holds, nor over the one on the screen while the
// other is free, and what a buffer lacks is kept as the areas shown elsewhere
// until there are too many, then as the one area holding them all.

#include "StaleAreas.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct TurnCase {
    const char* Name;
    bool FirstBusy;
    bool SecondBusy;
    int Shown; // the buffer last committed, -1 for none yet
    int Painted; // the buffer the next frame goes into, -1 for none
};

void PrintTo(const TurnCase& test, std::ostream* out) { *out << test.Name; }

class BufferTurn : public ::testing::TestWithParam<TurnCase> { };

TEST_P(BufferTurn, PaintsABufferTheCompositorLetGo)
{
    const TurnCase& c = GetParam();
    EXPECT_EQ(Wayland::FreeBuffer(c.FirstBusy, c.SecondBusy, c.Shown), c.Painted);
}

INSTANTIATE_TEST_SUITE_P(Turns, BufferTurn,
    ::testing::Values(TurnCase { "FirstFrame", false, false, -1, 1 },
        TurnCase { "BothFreeAfterTheFirst", false, false, 0, 1 },
        TurnCase { "BothFreeAfterTheSecond", false, false, 1, 0 }, TurnCase { "TheOneShownIsHeld", true, false, 0, 1 },
        TurnCase { "TheOtherShownIsHeld", false, true, 1, 0 },
        // The compositor let go of the one shown but still holds the other:
        // the one shown is painted again.
        TurnCase { "OnlyTheOneShownIsFree", false, true, 0, 0 },
        TurnCase { "OnlyTheOtherShownIsFree", true, false, 1, 1 }, TurnCase { "BothHeld", true, true, 0, -1 },
        TurnCase { "BothHeldAfterTheSecond", true, true, 1, -1 }),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

// Areas side by side along the top, 10 pixels apart.
std::vector<Rect> AreasAlongTheTop(std::size_t count)
{
    std::vector<Rect> areas;
    for (std::size_t i = 0; i < count; ++i)
        areas.push_back({ int32_t(i) * 10, 0, 5, 5 });
    return areas;
}

TEST(StaleAreas, AnEmptyAreaAddsNothing)
{
    std::vector<Rect> stale = AreasAlongTheTop(1);
    Wayland::AddStale(stale, { 40, 40, 0, 8 });
    Wayland::AddStale(stale, { 40, 40, 8, 0 });
    EXPECT_EQ(stale, AreasAlongTheTop(1));
}

TEST(StaleAreas, AreKeptApartUpToTheLimit)
{
    std::vector<Rect> stale = AreasAlongTheTop(Wayland::MaxStaleAreas - 1);
    Wayland::AddStale(stale, { 0, 100, 5, 5 });
    std::vector<Rect> expected = AreasAlongTheTop(Wayland::MaxStaleAreas - 1);
    expected.push_back({ 0, 100, 5, 5 });
    EXPECT_EQ(stale, expected);
}

TEST(StaleAreas, OnePastTheLimitBecomesTheAreaHoldingThemAllThenMoreAreKeptApartAgain)
{
    std::vector<Rect> stale = AreasAlongTheTop(Wayland::MaxStaleAreas);
    Wayland::AddStale(stale, { 0, 100, 5, 5 });
    // The last along the top ends at 155; the new one at 105 down.
    const Rect all { 0, 0, int32_t(Wayland::MaxStaleAreas - 1) * 10 + 5, 105 };
    EXPECT_EQ(stale, std::vector<Rect> { all });
    Wayland::AddStale(stale, { 300, 300, 5, 5 });
    EXPECT_EQ(stale, (std::vector<Rect> { all, { 300, 300, 5, 5 } }));
}

} // namespace
