#include "World.h"

#include <chrono>

uint32_t MillisecondTicks()
{
    // steady_clock is the monotonic clock: on Linux it counts from boot, on
    // Windows it is the performance counter. Some hosts count it from the
    // start of the program instead (a web page's clock starts at the page's
    // load), which would give every run nearly the same seed; the wall clock
    // added in keeps the seeds apart there, and does no harm elsewhere.
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    const auto monotonic = duration_cast<milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
    const auto wall = duration_cast<milliseconds>(std::chrono::system_clock::now().time_since_epoch());
    return static_cast<uint32_t>(monotonic.count()) + static_cast<uint32_t>(wall.count());
}

void Hop(World& world)
{
    world.Velocity = HopVelocity;
}

TickOutcome Tick(World& world, PlayArea area)
{
    Body& bird = *world.Bird;

    world.Velocity = Wrapped(int64_t { world.Velocity } + 1);
    bird.Top = Wrapped(int64_t { bird.Top } - FallStep(world.Velocity));

    for (int slot = 1; slot <= PipeSlots::Count; ++slot) {
        Body& pipe = *world.Pipes[slot];
        pipe.Left = Wrapped(int64_t { pipe.Left } - PipeStepPx);
    }

    // Both tests run, then the recycling: the frame that ends the game may
    // already show a pair brought back to the right edge.
    bool stop = BirdOutOfBounds(bird, area);
    stop |= BirdHitsPipe(bird, world.Pipes);
    RecyclePipes(world, area);

    return stop ? TickOutcome::StopClock : TickOutcome::KeepGoing;
}

// The tests combine their comparisons with & and | rather than && and ||:
// whether a pipe is level with the bird changes from tick to tick, and a
// mispredicted branch per pipe would cost more than the comparisons.

bool BirdOutOfBounds(const Body& bird, PlayArea area)
{
    return (bird.Top < 0) | (int64_t { bird.Top } + bird.Height > area.Height);
}

bool BoxesOverlap(const Body& a, const Body& b)
{
    return (int64_t { a.Top } + a.Height > b.Top)
        & (int64_t { b.Top } + b.Height > a.Top)
        & (int64_t { a.Left } + a.Width > b.Left)
        & (int64_t { b.Left } + b.Width > a.Left);
}

bool BirdHitsPipe(const Body& bird, const PipeSlots& pipes)
{
    bool hit = false;
    for (int slot = 1; slot <= PipeSlots::Count; ++slot)
        hit |= BoxesOverlap(*pipes[slot], bird);
    return hit;
}

void RecyclePipes(World& world, PlayArea area)
{
    for (int pair = 1; pair <= PipeSlots::PairCount; ++pair) {
        Body& lower = *world.Pipes[pair];
        Body& upper = *world.Pipes[pair + 2];

        // Only the lower pipe is tested: its left edge has just left the play
        // area while most of the pipe is still in view.
        if (lower.Left >= 0)
            continue;

        lower.Left = area.Width;
        upper.Left = area.Width;
        lower.Top = Wrapped(int64_t { area.Height / 2 } + 50 + 50 - world.Openings->Next());
        // The upper pipe is placed from the lower pipe's height, not its own, so
        // the opening is not quite the gap constant; that is how the game plays.
        upper.Top = Wrapped(int64_t { lower.Top } - OpeningGapPx - lower.Height);
    }
}
