#include "World.h"

#include <AllocationCounter.h>

#include <gtest/gtest.h>

namespace {

TEST(TickAllocation, ManyTicksWithHopsAndRecyclingAllocateNothing)
{
    Body bird { 136, 192, 49, 36 };
    Body pipes[4] = { { 184, 272, 90, 266 }, { 456, 272, 91, 264 }, { 184, -160, 90, 290 }, { 448, -168, 91, 295 } };
    SeededOpenings openings;
    World game;
    game.Bird = &bird;
    for (int slot = 1; slot <= 4; ++slot)
        game.Pipes[slot] = &pipes[slot - 1];
    game.Openings = &openings;
    openings.Seed(MillisecondTicks());

    // Make sure the counter itself sees allocations before relying on a zero.
    delete new int(1);
    ASSERT_GT(AllocationCount(), 0);

    int recycled = 0;
    const long before = AllocationCount();
    for (int tick = 0; tick < 100000; ++tick) {
        // Keep the bird in the air and wrap it round so the world stays alive.
        if (bird.Top > 250)
            Hop(game);
        const int32_t leftBefore = pipes[0].Left;
        (void)Tick(game, { 552, 466 });
        recycled += pipes[0].Left > leftBefore;
    }
    EXPECT_EQ(AllocationCount() - before, 0);
    EXPECT_GT(recycled, 1000);
}

} // namespace
