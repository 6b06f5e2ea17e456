// The cost of one step of the world, on a world that stays alive: the bird is
// kept in the air and every pipe pair is recycled as it passes.

#include <World.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> g_allocations { 0 };
}

// Counting allocations here too shows the figure is for a step that allocates
// nothing, not one that happens to be fast.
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

void BM_Tick(benchmark::State& state)
{
    Body bird { 136, 192, 49, 36 };
    Body pipes[4] = { { 184, 272, 90, 266 }, { 456, 272, 91, 264 }, { 184, -160, 90, 290 }, { 448, -168, 91, 295 } };
    SeededOpenings openings;
    openings.Seed(MillisecondTicks());
    World world;
    world.Bird = &bird;
    for (int slot = 1; slot <= 4; ++slot)
        world.Pipes[slot] = &pipes[slot - 1];
    world.Openings = &openings;

    const long before = g_allocations.load();
    for (auto _ : state) {
        if (bird.Top > 250)
            Hop(world);
        benchmark::DoNotOptimize(Tick(world, { 552, 466 }));
        benchmark::ClobberMemory();
    }
    state.counters["allocations"] = double(g_allocations.load() - before);
}
BENCHMARK(BM_Tick);

} // namespace

BENCHMARK_MAIN();
