#pragma once

// The game world: one bird and four pipes, the hop, and the step taken on every
// tick of the game clock. Nothing here draws or reads input, and nothing here
// knows about windows: the caller hands in the bodies and the play-area size,
// so the same rules run inside the game and on plain bodies in a test.

#include <array>
#include <concepts>
#include <cstdint>
#include <random>

// A box in the play area, in pixels: origin at the top-left corner, x to the
// right, y downwards. The rules move bodies (Left, Top) but never resize them.
//
// Anything with those four coordinates can be a body: the rules are written
// over them, not over this struct. In the game the bodies are the window's
// image boxes themselves, which know nothing of the rules; moving one moves
// its picture. Body is the plain one, for tests and for copies.
template <class B>
concept BodyLike = requires(B& body) {
    { body.Left } -> std::same_as<int32_t&>;
    { body.Top } -> std::same_as<int32_t&>;
    { body.Width } -> std::same_as<int32_t&>;
    { body.Height } -> std::same_as<int32_t&>;
};

struct Body {
    int32_t Left { 0 };
    int32_t Top { 0 };
    int32_t Width { 0 };
    int32_t Height { 0 };
};

// A plain copy of a body's place and size.
template <BodyLike B>
constexpr Body BodyOf(const B& body)
{
    return { body.Left, body.Top, body.Width, body.Height };
}

// The current size of the play area. The caller reads it afresh for every call,
// so a window resized between two ticks takes effect on the next one.
struct PlayArea {
    int32_t Width { 0 };
    int32_t Height { 0 };
};

// The four pipe slots, numbered 1 to 4 as the rules speak of them. Pair i is the
// lower pipe in slot i with the upper pipe in slot i + 2.
template <BodyLike B>
class BasicPipeSlots {
public:
    static constexpr int Count = 4;
    static constexpr int PairCount = 2;

    B*& operator[](int slot) { return m_slots[slot - 1]; }
    B* operator[](int slot) const { return m_slots[slot - 1]; }

private:
    std::array<B*, Count> m_slots {};
};

using PipeSlots = BasicPipeSlots<Body>;

// Where new pipe openings come from: uniform integers from 0 to 99.
class OpeningSource {
public:
    virtual ~OpeningSource() = default;
    virtual int32_t Next() = 0;
};

// The game's own source: a Mersenne twister behind an unbiased uniform
// distribution. It is seeded once, when the world is set up.
class SeededOpenings final : public OpeningSource {
public:
    void Seed(uint32_t seed) { m_engine.seed(seed); }
    int32_t Next() override { return m_range(m_engine); }

private:
    std::mt19937 m_engine;
    std::uniform_int_distribution<int32_t> m_range { 0, 99 };
};

// A counter of milliseconds since the machine booted (the monotonic clock), used
// as the seed, with the wall clock's milliseconds added. A count since the
// process started alone would be almost the same on every run and give the
// same openings every time.
uint32_t MillisecondTicks();

// What a tick asks of the game clock.
enum class TickOutcome {
    KeepGoing,
    StopClock,
};

// The world state. It holds references to the bodies, not copies: in the game
// the bodies are the window's image boxes, so moving a body moves its picture.
template <BodyLike B>
struct BasicWorld {
    B* Bird { nullptr };
    BasicPipeSlots<B> Pipes;
    int32_t Velocity { -5 };
    OpeningSource* Openings { nullptr };
};

using World = BasicWorld<Body>;

inline constexpr int32_t HopVelocity = -5;
inline constexpr int32_t PipeStepPx = 10;
inline constexpr int32_t OpeningGapPx = 150;

// Coordinates and the velocity are 32-bit integers, and any value is allowed:
// nothing in play comes near the ends, but a body or a play area may be set up
// anywhere. Moves and placements are worked out in 64 bits, where they cannot
// overflow, and brought back to 32 bits, which wraps round as two's-complement
// arithmetic does (the conversion is defined so since C++20). Within the range
// that is the plain result.
constexpr int32_t Wrapped(int64_t value) { return static_cast<int32_t>(value); }

// The pixels by which the bird rises on a tick whose (new) velocity is v.
constexpr int32_t FallStep(int32_t velocity) { return Wrapped(4 - 3 * int64_t { velocity }); }

// Makes the bird hop: the effect shows at the next tick, and several hops
// between two ticks have the effect of one.
template <BodyLike B>
void Hop(BasicWorld<B>& world)
{
    world.Velocity = HopVelocity;
}

// The tests compare in 64 bits, so an edge beyond the greatest coordinate is
// still where it is. They combine their comparisons with & and | rather than
// && and ||: whether a pipe is level with the bird changes from tick to tick,
// and a mispredicted branch per pipe would cost more than the comparisons.

// True when the bird is above the top or below the bottom of the play area; a
// bird touching either edge exactly is still inside.
template <BodyLike B>
bool BirdOutOfBounds(const B& bird, PlayArea area)
{
    return (bird.Top < 0) | (int64_t { bird.Top } + bird.Height > area.Height);
}

// True when two boxes overlap; boxes that only share an edge do not.
template <BodyLike A, BodyLike B>
bool BoxesOverlap(const A& a, const B& b)
{
    return (int64_t { a.Top } + a.Height > b.Top)
        & (int64_t { b.Top } + b.Height > a.Top)
        & (int64_t { a.Left } + a.Width > b.Left)
        & (int64_t { b.Left } + b.Width > a.Left);
}

// True when the bird's box overlaps the box of any of the four pipes.
template <BodyLike B>
bool BirdHitsPipe(const B& bird, const BasicPipeSlots<B>& pipes)
{
    bool hit = false;
    for (int slot = 1; slot <= BasicPipeSlots<B>::Count; ++slot)
        hit |= BoxesOverlap(*pipes[slot], bird);
    return hit;
}

// Brings every pair whose lower pipe has passed the left edge back to the right
// edge, with a new opening drawn from the world's source.
template <BodyLike B>
void RecyclePipes(BasicWorld<B>& world, PlayArea area)
{
    for (int pair = 1; pair <= BasicPipeSlots<B>::PairCount; ++pair) {
        B& lower = *world.Pipes[pair];
        B& upper = *world.Pipes[pair + 2];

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

// Advances the world by one whole step and says whether the clock must stop.
// The step always runs to its end, even on the tick that ends the game.
template <BodyLike B>
[[nodiscard]] TickOutcome Tick(BasicWorld<B>& world, PlayArea area)
{
    B& bird = *world.Bird;

    world.Velocity = Wrapped(int64_t { world.Velocity } + 1);
    bird.Top = Wrapped(int64_t { bird.Top } - FallStep(world.Velocity));

    for (int slot = 1; slot <= BasicPipeSlots<B>::Count; ++slot) {
        B& pipe = *world.Pipes[slot];
        pipe.Left = Wrapped(int64_t { pipe.Left } - PipeStepPx);
    }

    // Both tests run, then the recycling: the frame that ends the game may
    // already show a pair brought back to the right edge.
    bool stop = BirdOutOfBounds(bird, area);
    stop |= BirdHitsPipe(bird, world.Pipes);
    RecyclePipes(world, area);

    return stop ? TickOutcome::StopClock : TickOutcome::KeepGoing;
}
