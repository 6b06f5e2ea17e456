#include "World.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

// Every allocation in this test binary goes through here, so a tick that
// allocated would show up in the count.
namespace {
std::atomic<long> g_allocations { 0 };
}

void* operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

// The blocks come from malloc above, so free is the matching release; the
// compiler cannot see that through the replacement and would warn.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
#pragma GCC diagnostic pop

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
    ASSERT_GT(g_allocations.load(), 0);

    int recycled = 0;
    const long before = g_allocations.load();
    for (int tick = 0; tick < 100000; ++tick) {
        // Keep the bird in the air and wrap it round so the world stays alive.
        if (bird.Top > 250)
            Hop(game);
        const int32_t leftBefore = pipes[0].Left;
        (void)Tick(game, { 552, 466 });
        recycled += pipes[0].Left > leftBefore;
    }
    EXPECT_EQ(g_allocations.load() - before, 0);
    EXPECT_GT(recycled, 1000);
}

} // namespace
