#pragma once

// A player that never tires, for measurements that need the game to go on: it
// looks at the world after a tick and says whether to hop before the next one.
// It looks a few ticks ahead, where the pipes' places are known (they only move
// left), and hops only when not hopping would leave no way through.

#include <World.h>

#include <algorithm>

namespace Autopilot {

// How many ticks it looks ahead: a hop's rise lasts six ticks, and a pair takes
// fourteen to pass the bird, so ten is enough to see each hop through.
inline constexpr int Horizon = 10;

// How far above the lower pipe ahead the bird keeps its bottom edge, in pixels.
inline constexpr int32_t Margin = 8;

namespace Detail {

// True when the bird, with its top at `top` after `ticks` more ticks, meets
// nothing: it is inside the play area and inside the opening of every pair
// level with it.
template <BodyLike B>
bool Clear(const BasicWorld<B>& world, PlayArea area, int32_t top, int ticks)
{
    Body moved = BodyOf(*world.Bird);
    moved.Top = top;
    if (BirdOutOfBounds(moved, area))
        return false;
    for (int slot = 1; slot <= PipeSlots::Count; ++slot) {
        Body pipe = BodyOf(*world.Pipes[slot]);
        pipe.Left -= ticks * PipeStepPx;
        if (BoxesOverlap(pipe, moved))
            return false;
    }
    return true;
}

// True when some choice of hops keeps the bird clear from the given state on
// to the horizon. Not hopping is tried first, so the bird hops as late as it can.
template <BodyLike B>
bool WayThrough(const BasicWorld<B>& world, PlayArea area, int32_t top, int32_t velocity, int ticks)
{
    if (ticks == Horizon)
        return true;
    for (const int32_t next : { velocity + 1, HopVelocity + 1 }) {
        const int32_t nextTop = top - FallStep(next);
        if (Clear(world, area, nextTop, ticks + 1) && WayThrough(world, area, nextTop, next, ticks + 1))
            return true;
    }
    return false;
}

} // namespace Detail

// The lower pipe of the nearest pair the bird has not yet passed; nothing
// when every pair is behind it.
template <BodyLike B>
const B* LowerPipeAhead(const BasicWorld<B>& world)
{
    const B& bird = *world.Bird;
    const B* ahead = nullptr;
    for (int pair = 1; pair <= PipeSlots::PairCount; ++pair) {
        const B& lower = *world.Pipes[pair];
        const B& upper = *world.Pipes[pair + 2];
        const int32_t right = std::max(lower.Left + lower.Width, upper.Left + upper.Width) - PipeStepPx;
        if (right > bird.Left && (!ahead || lower.Left < ahead->Left))
            ahead = &lower;
    }
    return ahead;
}

// True when the bird should hop before the next tick. It hops when falling
// would leave no way through, and otherwise to keep its bottom edge a little
// above the lower pipe ahead: hovering there, it never falls fast, and the
// opening is never far away.
template <BodyLike B>
bool ShouldHop(const BasicWorld<B>& world, PlayArea area)
{
    const B& bird = *world.Bird;
    const int32_t fallTop = bird.Top - FallStep(world.Velocity + 1);
    const int32_t hopTop = bird.Top - FallStep(HopVelocity + 1);
    const auto safe = [&](int32_t top, int32_t velocity) {
        return Detail::Clear(world, area, top, 1) && Detail::WayThrough(world, area, top, velocity, 1);
    };
    if (!safe(fallTop, world.Velocity + 1))
        return true;
    int32_t floor = area.Height;
    if (const B* lower = LowerPipeAhead(world))
        floor = std::min(floor, lower->Top);
    return fallTop + bird.Height > floor - Margin && safe(hopTop, HopVelocity + 1);
}

} // namespace Autopilot
