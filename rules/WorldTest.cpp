/*
 * Checks the rules of the game world on plain bodies, with no window and no real clock. Most tests
 * start from one shared fixture, which wires a bird, four pipes and a scripted source of openings
 * into a world; a test changes a few coordinates, calls the step, the hop or the recycling
 * directly, and reads the result back from the same bodies. Tables of named cases cover edges and
 * overlaps to the pixel, and the wrap-round at the ends of the 32-bit range. Expected places are
 * written as numbers or short sums, so a changed constant in the rules fails here.
 */
#include "World.h"

#include <ScriptedOpenings.h>

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Half of this height is 233, and the rules add 100, so a draw of 0 puts a lower pipe at 333. The
// sums of 233 + 100 and 333 below rest on that.
constexpr PlayArea StartArea { 552, 466 };

// The extremes of a coordinate: nothing in play comes near them, but a body or
// a play area may be set anywhere, and the rules must stay defined there.
constexpr int32_t Least = std::numeric_limits<int32_t>::min();
constexpr int32_t Greatest = std::numeric_limits<int32_t>::max();

// The world as the game window lays it out at start-up.
struct StartWorld : ::testing::Test {
    Body Bird { 136, 192, 49, 36 };
    Body Lower1 { 184, 272, 90, 266 };
    Body Upper1 { 184, -160, 90, 290 };
    Body Lower2 { 456, 272, 91, 264 };
    Body Upper2 { 448, -168, 91, 295 };
    ScriptedOpenings Openings;
    // Holds pointers to the members above, so a test may move a body directly before a call and
    // read its new place from the same member afterwards.
    World Game;

    StartWorld()
    {
        Game.Velocity = -5;
        // Slots 1 and 2 take the lower pipes, 3 and 4 the upper ones, because the rules pair slot
        // i with slot i + 2. The members are declared pair by pair, so the slot order differs from
        // theirs.
        Game.Pipes[1] = &Lower1;
        Game.Pipes[2] = &Lower2;
        Game.Pipes[3] = &Upper1;
        Game.Pipes[4] = &Upper2;
        Game.Bird = &Bird;
        Game.Openings = &Openings;
    }
};

TEST_F(StartWorld, WithNoInputTheBirdFallsOutOnTickTwenty)
{
    // Each tick adds 1 to the velocity v first and then lowers Top by 4 - 3v. Tick 1: v = -4, 192
    // - 16 = 176. Tick 20: v = 15, 401 + 41 = 442, whose bottom edge at 478 is past 466; on tick
    // 19 it was 437, still inside.
    const int32_t expectedTops[] = { 176, 163, 153, 146, 142, 141, 143, 148, 156, 167,
        181, 198, 218, 241, 267, 296, 328, 363, 401, 442 };
    Openings.Values = { 40 };

    for (int tick = 1; tick <= 20; ++tick) {
        SCOPED_TRACE(tick);
        TickOutcome outcome = Tick(Game, StartArea);
        EXPECT_EQ(Bird.Top, expectedTops[tick - 1]);
        EXPECT_EQ(Bird.Left, 136);
        EXPECT_EQ(outcome, tick == 20 ? TickOutcome::StopClock : TickOutcome::KeepGoing);
        // Pair 1 is at 184 - 180 = 4 after tick 18. Tick 19 takes it to -6 and so back to 552, and
        // the plain sum no longer holds.
        if (tick < 19) {
            EXPECT_EQ(Lower1.Left, 184 - 10 * tick);
            EXPECT_EQ(Upper1.Left, 184 - 10 * tick);
        }
        EXPECT_EQ(Lower2.Left, 456 - 10 * tick);
        EXPECT_EQ(Upper2.Left, 448 - 10 * tick);
    }
    // Pair 1 came back at the right edge on tick 19 and moved once more since.
    EXPECT_EQ(Lower1.Left, 542);
    EXPECT_EQ(Upper1.Left, 542);
    EXPECT_EQ(Lower1.Top, 233 + 100 - 40);
    EXPECT_EQ(Upper1.Top, Lower1.Top - 150 - 266);
    EXPECT_EQ(Openings.Drawn, 1);
}

TEST_F(StartWorld, AHopLiftsTheBirdFiftyOnePixelsThenItSinks)
{
    // The rise ends when v reaches 1, the last velocity for which 4 - 3v is positive: 16 + 13 + 10
    // + 7 + 4 + 1 = 51. With v = 2 the bird sinks by 2, to 49 above the start.
    const int32_t expectedVelocity[] = { -4, -3, -2, -1, 0, 1, 2, 3, 4, 5 };
    const int32_t expectedRise[] = { -16, -29, -39, -46, -50, -51, -49, -44, -36, -25 };
    // Give the bird room so that nothing but the hop shapes the path.
    Bird.Top = 300;
    // Far enough right that ten ticks bring no pipe near the bird or past the left edge, so no
    // opening is drawn either.
    for (int slot = 1; slot <= 4; ++slot)
        Game.Pipes[slot]->Left = 10000;
    const PlayArea tall { 552, 2000 };

    Hop(Game);
    for (int tick = 1; tick <= 10; ++tick) {
        SCOPED_TRACE(tick);
        EXPECT_EQ(Tick(Game, tall), TickOutcome::KeepGoing);
        EXPECT_EQ(Game.Velocity, expectedVelocity[tick - 1]);
        EXPECT_EQ(Bird.Top, 300 + expectedRise[tick - 1]);
    }
}

TEST_F(StartWorld, HopsBetweenTwoTicksActAsOneAndMoveNothing)
{
    (void)Tick(Game, StartArea);
    (void)Tick(Game, StartArea);
    // After two ticks the velocity is -3, so a tick without a hop would lift the bird by 10. The
    // 16 expected below shows that the hops set the velocity back to -5, and that three of them do
    // not add up.
    const int32_t top = Bird.Top;

    Hop(Game);
    Hop(Game);
    Hop(Game);
    EXPECT_EQ(Bird.Top, top);
    EXPECT_EQ(Game.Velocity, -5);

    (void)Tick(Game, StartArea);
    EXPECT_EQ(Bird.Top, top - 16);
}

TEST(FallStep, IsFourLessThreeTimesTheVelocity)
{
    EXPECT_EQ(FallStep(-4), 16);
    EXPECT_EQ(FallStep(0), 4);
    EXPECT_EQ(FallStep(1), 1);
    EXPECT_EQ(FallStep(2), -2);
}

struct BoundsCase {
    const char* Name;
    int32_t Top;
    bool Out;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in a
// failure message instead of the bytes of the struct. It must stay in the namespace of the struct.
void PrintTo(const BoundsCase& c, std::ostream* out) { *out << c.Name; }

class BirdBounds : public ::testing::TestWithParam<BoundsCase> { };

TEST_P(BirdBounds, TouchingAnEdgeIsStillInside)
{
    const Body bird { 136, GetParam().Top, 49, 36 };
    EXPECT_EQ(BirdOutOfBounds(bird, { 552, 466 }), GetParam().Out);
}

// The lambda makes each case's name part of the test's name, so names must be unique within the
// suite and hold nothing but letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(BothEdges, BirdBounds,
    ::testing::Values(
        BoundsCase { "TopEdgeAtTheTop", 0, false },
        BoundsCase { "OnePixelAboveTheTop", -1, true },
        BoundsCase { "BottomEdgeAtTheFloor", 466 - 36, false }, // bottom edge exactly at H
        BoundsCase { "OnePixelBelowTheFloor", 466 - 36 + 1, true },
        BoundsCase { "FarAbove", -1000, true },
        BoundsCase { "InTheMiddle", 200, false },
        // Its bottom edge lies beyond the greatest coordinate, far below the floor.
        BoundsCase { "AtTheGreatestTop", Greatest, true },
        BoundsCase { "AtTheLeastTop", Least, true }),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

TEST(BirdBoundsArea, UsesTheHeightItIsGiven)
{
    const Body bird { 136, 500, 49, 36 };
    EXPECT_TRUE(BirdOutOfBounds(bird, { 552, 466 }));
    // 500 + 36 = 536 touches the floor exactly and counts as inside; the next line takes one pixel
    // off the height.
    EXPECT_FALSE(BirdOutOfBounds(bird, { 552, 536 }));
    EXPECT_TRUE(BirdOutOfBounds(bird, { 552, 535 }));
    EXPECT_FALSE(BirdOutOfBounds(Body { 136, Greatest - 36, 49, 36 }, { 552, Greatest }));
    // The bottom edge is one past the greatest 32-bit value. A sum in 32 bits could not hold it,
    // so this fails unless the comparison is made in 64 bits.
    EXPECT_TRUE(BirdOutOfBounds(Body { 136, Greatest - 35, 49, 36 }, { 552, Greatest }));
}

struct OverlapCase {
    const char* Name;
    Body Pipe;
    bool Hit;
};

void PrintTo(const OverlapCase& c, std::ostream* out) { *out << c.Name; }

class PipeOverlap : public ::testing::TestWithParam<OverlapCase> { };

// The bird is the box x 100..149, y 100..139 (width 50, height 40).
TEST_P(PipeOverlap, SharedEdgesDoNotHitOnePixelMoreDoes)
{
    const Body bird { 100, 100, 50, 40 };
    // Fills the three slots not under test. The hit test dereferences all four pointers, so none
    // may stay null, and a box this far off cannot touch the bird.
    const Body far { 5000, 5000, 1, 1 };
    Body pipe = GetParam().Pipe;
    Body others[3] = { far, far, far };

    // The hit test must find the pipe whichever slot holds it.
    for (int slot = 1; slot <= 4; ++slot) {
        SCOPED_TRACE(slot);
        PipeSlots pipes;
        // Counts the fillers handed out, from 0 again for each slot tried: three of the four slots
        // take one, so the index stays within the array.
        int other = 0;
        for (int s = 1; s <= 4; ++s)
            pipes[s] = s == slot ? &pipe : &others[other++];
        EXPECT_EQ(BirdHitsPipe(bird, pipes), GetParam().Hit);
    }
}

INSTANTIATE_TEST_SUITE_P(Edges, PipeOverlap,
    ::testing::Values(
        OverlapCase { "LeftOfBirdTouching", { 50, 100, 50, 40 }, false },
        OverlapCase { "LeftOfBirdOnePixelIn", { 51, 100, 50, 40 }, true },
        OverlapCase { "RightOfBirdTouching", { 150, 100, 50, 40 }, false },
        OverlapCase { "RightOfBirdOnePixelIn", { 149, 100, 50, 40 }, true },
        OverlapCase { "AboveBirdTouching", { 100, 0, 50, 100 }, false },
        OverlapCase { "AboveBirdOnePixelIn", { 100, 0, 50, 101 }, true },
        OverlapCase { "BelowBirdTouching", { 100, 140, 50, 100 }, false },
        OverlapCase { "BelowBirdOnePixelIn", { 100, 139, 50, 100 }, true },
        OverlapCase { "CornerTouching", { 150, 140, 10, 10 }, false },
        OverlapCase { "CornerOnePixelIn", { 149, 139, 10, 10 }, true },
        OverlapCase { "PipeInsideBird", { 110, 110, 5, 5 }, true },
        OverlapCase { "BirdInsidePipe", { 0, 0, 500, 500 }, true },
        // Edges beyond the greatest coordinate are still where they are.
        OverlapCase { "PipeReachingPastTheGreatestCoordinate", { 10, 10, Greatest, Greatest }, true },
        OverlapCase { "PipeAtTheGreatestLeft", { Greatest, 100, 50, 40 }, false },
        OverlapCase { "PipeAtTheGreatestTop", { 100, Greatest, 50, 40 }, false }),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

TEST_F(StartWorld, AtStartTheBirdSharesAColumnWithPairOneButHitsNothing)
{
    // 136 + 49 - 1 = 184: the bird's last column is the pipe's first. There is no hit because the
    // bird spans y 192 to 228, between the upper pipe's end at 130 and the lower pipe's top at
    // 272.
    EXPECT_EQ(Bird.Left + Bird.Width - 1, Lower1.Left);
    EXPECT_FALSE(BirdHitsPipe(Bird, Game.Pipes));
}

TEST_F(StartWorld, RecyclingTestsOnlyTheLowerPipeAndKeepsLeftZero)
{
    // A lower pipe at exactly 0 stays, and its upper pipe at -50 does not bring the pair back. In
    // pair 2 the lower pipe at -1 does, and takes the upper one along from 300.
    Lower1.Left = 0;
    Upper1.Left = -50;
    Lower2.Left = -1;
    Upper2.Left = 300;
    Openings.Values = { 7 };

    RecyclePipes(Game, StartArea);

    EXPECT_EQ(Lower1.Left, 0);
    EXPECT_EQ(Upper1.Left, -50);
    EXPECT_EQ(Lower2.Left, 552);
    EXPECT_EQ(Upper2.Left, 552);
    EXPECT_EQ(Lower2.Top, 233 + 100 - 7);
    // Placed from the lower pipe's height (264), not its own (295).
    EXPECT_EQ(Upper2.Top, Lower2.Top - 150 - 264);
    EXPECT_EQ(Openings.Drawn, 1);
}

struct OpeningCase {
    const char* Name;
    int32_t Draw;
    int32_t LowerTop;
};

void PrintTo(const OpeningCase& c, std::ostream* out) { *out << c.Name; }

// Takes the parameter through WithParamInterface, not TestWithParam, because the fixture already
// derives from ::testing::Test and a second such base would be ambiguous.
class OpeningRange : public StartWorld, public ::testing::WithParamInterface<OpeningCase> { };

TEST_P(OpeningRange, DrawPlacesTheLowerPipeBelowTheMiddle)
{
    Lower1.Left = -1;
    Openings.Values = { GetParam().Draw };
    RecyclePipes(Game, StartArea);
    EXPECT_EQ(Lower1.Top, GetParam().LowerTop);
    EXPECT_EQ(Upper1.Top, GetParam().LowerTop - 150 - 266);
    // The opening is 150 + 266 - 290 = 126 pixels tall, not 150.
    EXPECT_EQ(Lower1.Top - (Upper1.Top + Upper1.Height), 126);
}

INSTANTIATE_TEST_SUITE_P(Extremes, OpeningRange,
    ::testing::Values(OpeningCase { "TheLeastDraw", 0, 333 }, OpeningCase { "TheGreatestDraw", 99, 234 },
        OpeningCase { "AMiddleDraw", 50, 283 }),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

TEST_F(StartWorld, BothPairsRecycledInOneTickDrawPairOneFirst)
{
    Lower1.Left = -5;
    Lower2.Left = -3;
    // Two unequal draws make the order visible: the first must give pair 1 a top of 323 and the
    // second pair 2 one of 243. Drawn the other way round, the tops would be swapped.
    Openings.Values = { 10, 90 };

    RecyclePipes(Game, StartArea);

    EXPECT_EQ(Openings.Drawn, 2);
    EXPECT_EQ(Lower1.Top, 333 - 10);
    EXPECT_EQ(Lower2.Top, 333 - 90);
    EXPECT_EQ(Upper1.Top, 323 - 150 - 266);
    EXPECT_EQ(Upper2.Top, 243 - 150 - 264);
}

TEST_F(StartWorld, NoRecyclingDrawsNothing)
{
    (void)Tick(Game, StartArea);
    // One tick leaves the lower pipes at 174 and 446, both still in the area.
    EXPECT_EQ(Openings.Drawn, 0);
}

TEST_F(StartWorld, AChangedPlayAreaIsUsedAtOnce)
{
    Lower1.Left = -1;
    Openings.Values = { 0 };
    RecyclePipes(Game, { 800, 700 });
    EXPECT_EQ(Lower1.Left, 800);
    EXPECT_EQ(Upper1.Left, 800);
    EXPECT_EQ(Lower1.Top, 350 + 100);

    // An odd height halves toward zero.
    Lower1.Left = -1;
    Openings.Values = { 0 };
    RecyclePipes(Game, { 100, 101 });
    EXPECT_EQ(Lower1.Top, 50 + 100);
}

TEST_F(StartWorld, TheStoppingTickStillRecycles)
{
    // Pair 1 is about to pass the left edge and the bird is about to leave
    // through the top: the same tick asks for the stop and recycles.
    Lower1.Left = 5;
    Upper1.Left = 5;
    Bird.Top = 10;
    Openings.Values = { 20 };

    // The velocity becomes -4 and the bird goes from 10 to -6, while pair 1 goes from 5 to -5.
    // Recycling comes after the move, so the pair ends at 552, not at 542.
    EXPECT_EQ(Tick(Game, StartArea), TickOutcome::StopClock);
    EXPECT_LT(Bird.Top, 0);
    EXPECT_EQ(Lower1.Left, 552);
    EXPECT_EQ(Upper1.Left, 552);
    EXPECT_EQ(Lower1.Top, 313);
}

TEST_F(StartWorld, OutOfBoundsAndAHitOnOneTickStopOnce)
{
    // The bird sinks out through the floor while inside the lower pipe's box.
    Bird.Top = 440;
    // Becomes 11 on the tick, a fall of 29: the bird's top is 469 and its bottom 505, past the
    // floor at 466. The pipe, then at x 140 to 230 and y 300 to 566, still covers part of it.
    Game.Velocity = 10;
    Lower1.Left = 150;
    Lower1.Top = 300;
    EXPECT_EQ(Tick(Game, StartArea), TickOutcome::StopClock);
    EXPECT_TRUE(BirdOutOfBounds(Bird, StartArea));
    EXPECT_TRUE(BirdHitsPipe(Bird, Game.Pipes));
}

// A move past the end of the coordinates wraps round, as 32-bit arithmetic
// does; within them it is the plain sum.
struct MoveCase {
    const char* Name;
    int32_t Top;
    int32_t Velocity;
    int32_t Left; // of the upper pipe of pair 2, which is never recycled
    int32_t TopAfter;
    int32_t VelocityAfter;
    int32_t LeftAfter;
};

void PrintTo(const MoveCase& c, std::ostream* out) { *out << c.Name; }

class MoveLimits : public StartWorld, public ::testing::WithParamInterface<MoveCase> { };

TEST_P(MoveLimits, MovesWrapRoundAtTheEndsOfTheCoordinates)
{
    Bird.Top = GetParam().Top;
    Game.Velocity = GetParam().Velocity;
    Upper2.Left = GetParam().Left;
    (void)Tick(Game, StartArea);
    EXPECT_EQ(Bird.Top, GetParam().TopAfter);
    EXPECT_EQ(Game.Velocity, GetParam().VelocityAfter);
    EXPECT_EQ(Upper2.Left, GetParam().LeftAfter);
    EXPECT_EQ(Bird.Left, 136);
}

// In the case where the velocity passes the greatest value, it wraps to the least, -2^31. The step
// 4 + 3 * 2^31 wraps to -2^31 + 4, and 0 less that is 2^31 - 4, the greatest value less 3.
INSTANTIATE_TEST_SUITE_P(Extremes, MoveLimits,
    ::testing::Values(MoveCase { "InPlay", 192, -5, 448, 176, -4, 438 },
        MoveCase { "RisingPastTheLeastTop", Least, -5, 0, Greatest - 15, -4, -10 },
        MoveCase { "FallingPastTheGreatestTop", Greatest, 10, 0, Least + 28, 11, -10 },
        // 0 + 3 * 1,000,000,000 - 4, less 2^32.
        MoveCase { "ThreeTimesTheVelocityPastTheGreatest", 0, 999'999'999, 0, -1'294'967'300, 1'000'000'000, -10 },
        MoveCase { "VelocityPastTheGreatest", 0, Greatest, 0, Greatest - 3, Least, -10 },
        MoveCase { "PipePastTheLeastLeft", 192, -5, Least + 5, 176, -4, Greatest - 4 }),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

// Expected tops after a recycling. With the greatest draw, 333 - (2^31 - 1) is the least value
// plus 334; the upper pipe lies 150 + 266 = 416 higher, which passes the least value and comes out
// as the greatest less 81.
struct RecycleCase {
    const char* Name;
    PlayArea Area;
    int32_t Draw;
    int32_t LowerTop;
    int32_t UpperTop;
};

void PrintTo(const RecycleCase& c, std::ostream* out) { *out << c.Name; }

class RecycleLimits : public StartWorld, public ::testing::WithParamInterface<RecycleCase> { };

TEST_P(RecycleLimits, PlacesWrapRoundAtTheEndsOfTheCoordinates)
{
    Lower1.Left = -1;
    Openings.Values = { GetParam().Draw };
    RecyclePipes(Game, GetParam().Area);
    EXPECT_EQ(Lower1.Left, GetParam().Area.Width);
    EXPECT_EQ(Upper1.Left, GetParam().Area.Width);
    EXPECT_EQ(Lower1.Top, GetParam().LowerTop);
    EXPECT_EQ(Upper1.Top, GetParam().UpperTop);
}

// A source may hand out any number: the game's own gives 0 to 99, but
// another one is only an interface away.
INSTANTIATE_TEST_SUITE_P(Extremes, RecycleLimits,
    ::testing::Values(RecycleCase { "TheGreatestDraw", StartArea, Greatest, Least + 334, Greatest - 81 },
        RecycleCase { "TheLeastDraw", StartArea, Least, Least + 333, Greatest - 82 },
        RecycleCase { "TheLargestArea", { Greatest, Greatest }, 0, 1'073'741'923, 1'073'741'507 }),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

TEST_F(StartWorld, APipeBackAtTheEdgeOfTheWidestAreaHitsNothing)
{
    const PlayArea widest { Greatest, 466 };
    Lower1.Left = 5;
    Openings.Values = { 40 };
    EXPECT_EQ(Tick(Game, widest), TickOutcome::KeepGoing);
    ASSERT_EQ(Lower1.Left, Greatest);
    // The first tick tests for hits before it recycles, so this second one is the first to test
    // the pipe at the far edge. Its right edge, at the greatest value less 10 plus 90, no longer
    // fits in 32 bits.
    EXPECT_EQ(Tick(Game, widest), TickOutcome::KeepGoing);
    EXPECT_EQ(Lower1.Left, Greatest - 10);
}

TEST_F(StartWorld, TheRulesNeverResizeABody)
{
    Openings.Values = { 99, 0, 50 };
    // The outcome is ignored because a tick can be taken after a stop: a hop every five ticks
    // lifts the bird by 50 each time, so it leaves through the top on tick 19. Pairs 1 and 2 come
    // back on ticks 19 and 46, so placements are covered as well as moves.
    for (int tick = 0; tick < 60; ++tick) {
        if (tick % 5 == 0)
            Hop(Game);
        (void)Tick(Game, StartArea);
    }
    EXPECT_EQ(Bird.Width, 49);
    EXPECT_EQ(Bird.Height, 36);
    EXPECT_EQ(Lower1.Height, 266);
    EXPECT_EQ(Upper2.Width, 91);
    EXPECT_EQ(Upper2.Height, 295);
}

TEST(SeededOpenings, StaysInRangeAndCoversIt)
{
    SeededOpenings openings;
    openings.Seed(12345);
    std::vector<int> seen(100, 0);
    for (int i = 0; i < 20000; ++i) {
        int32_t value = openings.Next();
        // These must be assertions that end the test: the value is used as an index into 100
        // counters just below.
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 99);
        ++seen[value];
    }
    // 20000 draws over 100 values are 200 each on average; asking for more than half of that
    // leaves room for chance but catches a value that is missing or rare.
    for (int value = 0; value < 100; ++value)
        EXPECT_GT(seen[value], 100) << value;
}

TEST(SeededOpenings, TheSameSeedGivesTheSameSequenceAndAnotherDiffers)
{
    SeededOpenings a, b, c;
    a.Seed(7);
    b.Seed(7);
    c.Seed(8);
    int same = 0;
    int differ = 0;
    for (int i = 0; i < 50; ++i) {
        int32_t va = a.Next();
        same += va == b.Next();
        differ += va != c.Next();
    }
    EXPECT_EQ(same, 50);
    // Different seeds can still agree by chance, about once in 100 draws, so not all 50 draws are
    // required to differ.
    EXPECT_GT(differ, 25);
}

} // namespace
