#pragma once

// The game world: one bird and four pipes, the hop, and the step taken on every
// tick of the game clock. Nothing here draws or reads input, and nothing here
// knows about windows: the caller hands in the bodies and the play-area size,
// so the same rules run inside the game and on plain bodies in a test.

#include <array>
#include <cstdint>
#include <random>

// A box in the play area, in pixels: origin at the top-left corner, x to the
// right, y downwards. The rules move bodies (Left, Top) but never resize them.
struct Body {
    int32_t Left { 0 };
    int32_t Top { 0 };
    int32_t Width { 0 };
    int32_t Height { 0 };
};

// The current size of the play area. The caller reads it afresh for every call,
// so a window resized between two ticks takes effect on the next one.
struct PlayArea {
    int32_t Width { 0 };
    int32_t Height { 0 };
};

// The four pipe slots, numbered 1 to 4 as the rules speak of them. Pair i is the
// lower pipe in slot i with the upper pipe in slot i + 2.
class PipeSlots {
public:
    static constexpr int Count = 4;
    static constexpr int PairCount = 2;

    Body*& operator[](int slot) { return m_slots[slot - 1]; }
    Body* operator[](int slot) const { return m_slots[slot - 1]; }

private:
    std::array<Body*, Count> m_slots {};
};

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
struct World {
    Body* Bird { nullptr };
    PipeSlots Pipes;
    int32_t Velocity { -5 };
    OpeningSource* Openings { nullptr };
};

inline constexpr int32_t HopVelocity = -5;
inline constexpr int32_t PipeStepPx = 10;
inline constexpr int32_t OpeningGapPx = 150;

// Makes the bird hop: the effect shows at the next tick, and several hops
// between two ticks have the effect of one.
void Hop(World& world);

// Advances the world by one whole step and says whether the clock must stop.
// The step always runs to its end, even on the tick that ends the game.
[[nodiscard]] TickOutcome Tick(World& world, PlayArea area);

// Coordinates and the velocity are 32-bit integers, and any value is allowed:
// nothing in play comes near the ends, but a body or a play area may be set up
// anywhere. Moves and placements are worked out in 64 bits, where they cannot
// overflow, and brought back to 32 bits, which wraps round as two's-complement
// arithmetic does (the conversion is defined so since C++20). Within the range
// that is the plain result.
constexpr int32_t Wrapped(int64_t value) { return static_cast<int32_t>(value); }

// The pixels by which the bird rises on a tick whose (new) velocity is v.
constexpr int32_t FallStep(int32_t velocity) { return Wrapped(4 - 3 * int64_t { velocity }); }

// The tests compare in 64 bits, so an edge beyond the greatest coordinate is
// still where it is.

// True when the bird is above the top or below the bottom of the play area; a
// bird touching either edge exactly is still inside.
bool BirdOutOfBounds(const Body& bird, PlayArea area);

// True when two boxes overlap; boxes that only share an edge do not.
bool BoxesOverlap(const Body& a, const Body& b);

// True when the bird's box overlaps the box of any of the four pipes.
bool BirdHitsPipe(const Body& bird, const PipeSlots& pipes);

// Brings every pair whose lower pipe has passed the left edge back to the right
// edge, with a new opening drawn from the world's source.
void RecyclePipes(World& world, PlayArea area);
