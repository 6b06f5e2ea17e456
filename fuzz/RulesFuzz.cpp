// The rules with any sequence of hops, ticks and play-area sizes, from any
// start a window could give the bodies: every tick moves the bird and the
// pipes exactly as the rules say, brings a pair that left the area back at its
// right edge, never resizes a body, and asks for the stop exactly when the
// bird is out of the area or touches a pipe, with no overflow on the way,
// however large the area.

#include "FuzzCheck.h"

#include <World.h>

#include <array>
#include <cstdint>

namespace {

class FuzzedOpenings final : public OpeningSource {
public:
    explicit FuzzedOpenings(FuzzedDataProvider& input)
        : m_input(input)
    {
    }
    int32_t Next() override { return Last = m_input.ConsumeIntegralInRange<int32_t>(0, 99); }
    int32_t Last { 0 };

private:
    FuzzedDataProvider& m_input;
};

// What the tests mean, worked out in 64 bits, where no sum of a position and
// a size can overflow.
bool Overlap(const Body& a, const Body& b)
{
    const auto far = [](int32_t start, int32_t length) { return int64_t(start) + length; };
    return far(a.Top, a.Height) > b.Top && far(b.Top, b.Height) > a.Top && far(a.Left, a.Width) > b.Left
        && far(b.Left, b.Width) > a.Left;
}

bool OutOfBounds(const Body& bird, PlayArea area)
{
    return bird.Top < 0 || int64_t(bird.Top) + bird.Height > area.Height;
}

// A body as a window's layout could place it: anywhere on a screen's worth of
// coordinates either side, any size a frame could hold.
Body AnyBody(FuzzedDataProvider& input)
{
    constexpr int32_t Reach = 1 << 20;
    return { input.ConsumeIntegralInRange<int32_t>(-Reach, Reach), input.ConsumeIntegralInRange<int32_t>(-Reach, Reach),
        input.ConsumeIntegralInRange<int32_t>(0, 1 << 16), input.ConsumeIntegralInRange<int32_t>(0, 1 << 16) };
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    Body bird = AnyBody(input);
    std::array<Body, 5> pipes {}; // by slot, 1 to 4
    for (int slot = 1; slot <= PipeSlots::Count; ++slot)
        pipes[slot] = AnyBody(input);
    FuzzedOpenings openings(input);
    World world;
    world.Bird = &bird;
    for (int slot = 1; slot <= PipeSlots::Count; ++slot)
        world.Pipes[slot] = &pipes[slot];
    world.Openings = &openings;

    // The area any window could have, up to INT32_MAX on a side.
    PlayArea area { input.ConsumeIntegralInRange<int32_t>(0, INT32_MAX), input.ConsumeIntegralInRange<int32_t>(0, INT32_MAX) };
    // More ticks than a game lasts, and few enough that the bird's fall stays
    // a number: it falls 3 pixels further on every tick.
    for (int step = 0; step < 2000 && input.remaining_bytes() > 0; ++step) {
        switch (input.ConsumeIntegralInRange<int>(0, 3)) {
        case 0:
            Hop(world);
            FUZZ_CHECK(world.Velocity == HopVelocity);
            continue;
        case 1:
            area = { input.ConsumeIntegralInRange<int32_t>(0, INT32_MAX), input.ConsumeIntegralInRange<int32_t>(0, INT32_MAX) };
            break;
        default:
            break;
        }
        const Body birdBefore = bird;
        const std::array<Body, 5> pipesBefore = pipes;
        const int32_t velocity = world.Velocity + 1;
        const TickOutcome outcome = Tick(world, area);

        FUZZ_CHECK(world.Velocity == velocity);
        FUZZ_CHECK(bird.Left == birdBefore.Left && bird.Top == birdBefore.Top - FallStep(velocity));
        FUZZ_CHECK(bird.Width == birdBefore.Width && bird.Height == birdBefore.Height);
        // The tests see the pipes moved and not yet brought back.
        bool stop = OutOfBounds(bird, area);
        for (int slot = 1; slot <= PipeSlots::Count; ++slot) {
            Body moved = pipesBefore[slot];
            moved.Left -= PipeStepPx;
            stop |= Overlap(moved, bird);
        }
        FUZZ_CHECK((outcome == TickOutcome::StopClock) == stop);
        FUZZ_CHECK(BoxesOverlap(pipes[1], bird) == Overlap(pipes[1], bird));
        FUZZ_CHECK(BirdOutOfBounds(bird, area) == OutOfBounds(bird, area));
        for (int pair = 1; pair <= PipeSlots::PairCount; ++pair) {
            const Body& lower = pipes[pair];
            const Body& upper = pipes[pair + 2];
            const bool back = pipesBefore[pair].Left - PipeStepPx < 0;
            for (const int slot : { pair, pair + 2 }) {
                FUZZ_CHECK(pipes[slot].Width == pipesBefore[slot].Width && pipes[slot].Height == pipesBefore[slot].Height);
                FUZZ_CHECK(pipes[slot].Left == (back ? area.Width : pipesBefore[slot].Left - PipeStepPx));
                if (!back)
                    FUZZ_CHECK(pipes[slot].Top == pipesBefore[slot].Top);
            }
            if (back) {
                FUZZ_CHECK(lower.Top >= area.Height / 2 + 1 && lower.Top <= area.Height / 2 + 100);
                FUZZ_CHECK(upper.Top == lower.Top - OpeningGapPx - lower.Height);
            }
        }
    }
    return 0;
}
