// The cost of what the window does each frame and once at start-up, measured
// on the real Form1 built from its layout on the headless backend: composing a
// whole frame, the whole path of one tick of the clock in windows of several
// sizes and shown on dense screens, and decoding and scaling the sprites.

#include <Autopilot.h>
#include <Compositor.h>
#include <HeadlessGame.h>

#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

extern const unsigned char BirdGif[];
extern const std::size_t BirdGifSize;
extern const unsigned char PipeJpeg[];
extern const std::size_t PipeJpegSize;

namespace {

// Composing the whole frame at the window's size, as after a resize or an
// expose; args are the client width and height.
void BM_PaintForm(benchmark::State& state)
{
    HeadlessGame game;
    const int32_t width = int32_t(state.range(0));
    const int32_t height = int32_t(state.range(1));
    if ((width != Form1->ClientWidth || height != Form1->ClientHeight) && !game.Send(ResizeEvent(width, height))) {
        state.SkipWithError("the loop ended at the resize");
        return;
    }
    const FrameView frame = game.Backend->Frame();
    if (frame.Width != width || frame.Height != height) {
        state.SkipWithError("the resize did not reach the frame");
        return;
    }
    for (auto _ : state) {
        PaintForm(*Form1, frame);
        benchmark::ClobberMemory();
    }
    state.counters["pixels"] = double(width) * height;
}
BENCHMARK(BM_PaintForm)->Args({ 552, 466 })->Args({ 1920, 1080 })->Unit(benchmark::kMicrosecond);

// Turns of the event loop that a timer deadline ends: the tick, then the
// repaint of what moved and the present of those areas, each shown enlarged
// on a screen of scale x scale pixels per game pixel where scale is not 0, as
// on a dense screen: into a buffer of that size with the unused byte set, as
// our Wayland client shows them. The autopilot keeps the bird alive, as a
// player would between ticks, so every turn ticks. "pixels" counts what was
// presented, in game pixels.
void RunTimerTurns(benchmark::State& state, int32_t width, int32_t height, int32_t scale)
{
    HeadlessGame game;
    if (!game.Send(ResizeEvent(width, height))) {
        state.SkipWithError("the loop ended at the resize");
        return;
    }
    std::vector<uint32_t> screen(std::size_t(width * scale) * std::size_t(height * scale));
    const FrameView screenView { screen.data(), width * scale, height * scale, width * scale };
    const PlayArea area { Form1->ClientWidth, Form1->ClientHeight };
    int64_t turns = 0;
    double pixels = 0;
    for (auto _ : state) {
        game.App.HandleMessage();
        if (!Form1->Timer1->Enabled) {
            state.SkipWithError("the bird did not survive");
            return;
        }
        for (const Rect& shown : game.Backend->LastPresented())
            if (scale > 0)
                ScaleNearest(game.Backend->Frame(), shown, scale, screenView, 0xFF000000u);
        benchmark::ClobberMemory();
        state.PauseTiming();
        for (const Rect& shown : game.Backend->LastPresented())
            pixels += double(shown.Width) * shown.Height;
        if (Autopilot::ShouldHop(GameWorld, area))
            Hop(GameWorld);
        state.ResumeTiming();
        ++turns;
    }
    state.counters["presents"] = benchmark::Counter(double(game.Backend->PresentCount()) / double(turns));
    state.counters["pixels"] = benchmark::Counter(pixels / double(turns));
}

// One timer turn in windows of several sizes; args are the client width and
// height. Only what moved is painted, so the turn costs what moved, not the
// window. A taller window shows more of each pipe, and a wider one puts the
// rows of a pipe further apart in memory; the last two sizes show each alone.
void BM_TimerTurn(benchmark::State& state)
{
    RunTimerTurns(state, int32_t(state.range(0)), int32_t(state.range(1)), 0);
}
BENCHMARK(BM_TimerTurn)
    ->Args({ 552, 466 })
    ->Args({ 1920, 1080 })
    ->Args({ 3840, 2160 })
    ->Args({ 3840, 466 })
    ->Args({ 552, 2160 })
    ->Unit(benchmark::kMicrosecond);

// One timer turn at the game's own size shown on a dense screen; the arg is
// the scale. Only the areas that changed are enlarged, so at scale 2 the turn
// should cost far less than four times the turn at scale 1.
void BM_TimerTurnAtScale(benchmark::State& state) { RunTimerTurns(state, 552, 466, int32_t(state.range(0))); }
BENCHMARK(BM_TimerTurnAtScale)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

// Building Form1 from its layout: both sprites decoded, then the first frame
// painted, which scales the pipe sprite to the four boxes' sizes.
void BM_StartUpForm(benchmark::State& state)
{
    for (auto _ : state) {
        HeadlessGame game;
        benchmark::DoNotOptimize(game.Backend->Shown().Pixels.data());
    }
}
BENCHMARK(BM_StartUpForm)->Unit(benchmark::kMicrosecond);

template <class Graphic>
void Decode(benchmark::State& state, const unsigned char* bytes, std::size_t size)
{
    for (auto _ : state) {
        Graphic graphic;
        graphic.LoadFromMemory({ bytes, size });
        benchmark::DoNotOptimize(graphic.Pixels().Pixels.data());
    }
}

// Decoding each sprite from the bytes compiled into the program.
void BM_DecodeBirdGif(benchmark::State& state) { Decode<TGIFImage>(state, BirdGif, BirdGifSize); }
void BM_DecodePipeJpeg(benchmark::State& state) { Decode<TJpegImage>(state, PipeJpeg, PipeJpegSize); }
BENCHMARK(BM_DecodeBirdGif)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodePipeJpeg)->Unit(benchmark::kMicrosecond);

// Scaling the pipe sprite to the size each pipe box draws it at; args are the
// drawn width and height.
void BM_ScalePipe(benchmark::State& state)
{
    TJpegImage pipe;
    pipe.LoadFromMemory({ PipeJpeg, PipeJpegSize });
    for (auto _ : state)
        benchmark::DoNotOptimize(pipe.ScaledTo(int32_t(state.range(0)), int32_t(state.range(1))).Pixels.data());
}
BENCHMARK(BM_ScalePipe)->Args({ 54, 266 })->Args({ 59, 290 })->Args({ 54, 264 })->Args({ 60, 295 })->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
