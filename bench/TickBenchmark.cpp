// The cost of one step of the world, on a world that stays alive: the bird is
// kept in the air and every pipe pair is recycled as it passes.

#include <AllocationCounter.h>
#include <World.h>

#include <benchmark/benchmark.h>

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

    const long before = AllocationCount();
    for (auto _ : state) {
        if (bird.Top > 250)
            Hop(world);
        benchmark::DoNotOptimize(Tick(world, { 552, 466 }));
        benchmark::ClobberMemory();
    }
    state.counters["allocations"] = double(AllocationCount() - before);
}
BENCHMARK(BM_Tick);

} // namespace

BENCHMARK_MAIN();
