// The game under a flood of input, under a flood of resizes, unmapped and
// mapped again, and with the focus taken away and given back. Each check asks
// for what a player would see: the game goes on, ends where the rules say,
// shows the picture a fresh paint would, keeps its memory, and exits when
// closed. None of them holds the game to a speed; the clock's lateness is
// printed, and only a skipped or badly late tick fails.

#include <ChildProcess.h>
#include <DisplayTest.h>
#include <Environment.h>
#include <GameView.h>
#include <ProcessAccounts.h>
#include <Programs.h>

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Keys that do not hop: everything but the space bar.
constexpr unsigned long QuietKeys[] = { XK_a, XK_w, XK_z, XK_1, XK_Return, XK_Tab, XK_Escape, XK_BackSpace, XK_Up,
    XK_Down, XK_Left, XK_Right, XK_F1, XK_KP_Space, XK_KP_Enter, XK_Shift_L, XK_Control_L, XK_Home };

constexpr long StormRate = 1000; // events a second

// Under AddressSanitizer freed memory waits in a quarantine of up to 256 MiB
// before it is used again, so resident memory grows with every allocation
// and tells nothing about leaks; there the sanitizer's own leak check speaks.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool ResidentMemoryTells = false;
#else
constexpr bool ResidentMemoryTells = true;
#endif

// One event of the storm: every fourth a wheel click (buttons 4 to 7, which
// the game ignores), the others key presses, some with Shift. With `buttons`,
// every fifth is a press of button 1, 2 or 3 instead, which hops unless it
// lands on the bird.
void SendStormEvent(XServer& x, long number, bool buttons)
{
    if (buttons && number % 5 == 0)
        x.Click(unsigned(1 + number / 5 % 3));
    else if (number % 4 == 3)
        x.Click(unsigned(4 + number / 4 % 4));
    else
        x.TapKey(QuietKeys[std::size_t(number) % std::size(QuietKeys)], number % 7 == 0);
}

// Resident memory, sampled as a run goes.
struct MemoryTrace {
    std::vector<long> Kb;
    void Sample(int pid) { Kb.push_back(StatusKb(pid, "VmRSS")); }
    long Max(std::size_t from) const { return *std::max_element(Kb.begin() + long(std::min(from, Kb.size() - 1)), Kb.end()); }
};

class Storm : public DisplayTest {
protected:
    unsigned long OpenWindow()
    {
        if (auto view = GameView::Open(*X, 20s))
            View.emplace(std::move(*view));
        return View ? View->Window : 0;
    }

    void CloseAndExpectExit(Child& game, unsigned long window)
    {
        X->Close(window);
        const auto code = game.WaitForExit(2s);
        ASSERT_TRUE(code) << "still running 2 s after the close";
        EXPECT_EQ(*code, 0);
    }

    std::optional<GameView> View;
};

TEST_F(Storm, AFloodOfInputThatDoesNotHopLeavesTheGameAsWithoutInput)
{
    // At least until the game has frozen and been seen frozen.
    const double seconds = std::max(5.0, SecondsFromEnvironment("QUILLOW_INPUT_STORM_SECONDS", 30));
    Child game({ .Arguments = GameCommand() });
    const unsigned long window = OpenWindow();
    ASSERT_NE(window, 0u);

    // Quiet keys and wheel clicks from the start; presses of every button on
    // the bird while it sits near the top of its first hop, from tick 2 until
    // the screen shows tick 7 (its box covers y 164 from tick 2 to tick 9,
    // which leaves two ticks for the last presses to land); quiet input again
    // until the freeze; then presses anywhere, which must not start the clock
    // again. Each phase ends on what the screen shows, not after a time, so
    // that a busy machine, which makes the looks late, cannot press on the
    // bird after it has gone or take a pause for the freeze.
    enum class Phase { Start, OnTheBird, Flying, Frozen } phase = Phase::Start;
    const auto start = Clock::now();
    const long total = long(seconds * StormRate);
    auto lastChange = start;
    bool pressedOnTheBird = false;
    Bitmap lastLook;
    std::optional<Bitmap> frozen;
    std::optional<Bitmap> atRest; // the last picture at rest that was no end without input
    MemoryTrace memory;
    long sent = 0;
    for (; sent < total && game.Running(); ++sent) {
        std::this_thread::sleep_until(start + sent * 1ms);
        SendStormEvent(*X, sent, phase == Phase::OnTheBird || phase == Phase::Frozen);
        if (sent % StormRate == 0)
            memory.Sample(game.Pid());
        if (sent % 25 != 0 || phase == Phase::Frozen)
            continue;
        // A look at the screen forty times a second, until the freeze.
        Bitmap look = X->Grab(window);
        if (look.Pixels != lastLook.Pixels) {
            lastLook = look;
            lastChange = Clock::now();
        }
        const int tick = phase == Phase::Flying ? -1 : View->TickShown(look, {}, 0, 20);
        if (phase == Phase::Start && tick >= 2 && tick <= 4) {
            View->PointAt(136 + 24, 164);
            phase = Phase::OnTheBird;
            pressedOnTheBird = true;
        } else if ((phase == Phase::Start && tick > 4) || (phase == Phase::OnTheBird && (tick < 0 || tick >= 7))) {
            View->PointAt(20, 200);
            phase = Phase::Flying;
        } else if (phase == Phase::Flying && Clock::now() - lastChange > 700ms) {
            // At rest: the end, or only a pause of a busy machine, which the
            // rules' end tells apart. The storm waits meanwhile.
            if (View->MatchEnd(look, { Script {} })) {
                frozen = std::move(look);
                phase = Phase::Frozen;
                View->PointAt(300, 200);
            } else {
                atRest = std::move(look);
                lastChange = Clock::now();
            }
        }
    }
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    ASSERT_TRUE(game.Running()) << "the game died in the storm";
    if (!frozen)
        frozen = std::move(atRest);
    ASSERT_TRUE(frozen) << "the game never froze; phase " << int(phase);
    EXPECT_TRUE(pressedOnTheBird) << "the screen was past tick 4 at the first look: no press fell on the bird";

    const auto end = View->MatchEnd(*frozen, { Script {} });
    ASSERT_TRUE(end) << "the frozen frame is no end the rules allow without input: some input hopped";
    EXPECT_EQ(end->Ticks, 20);
    EXPECT_EQ(X->Grab(window).Pixels, frozen->Pixels) << "the picture changed after the freeze";

    // Memory stays flat once the game has settled, two seconds in.
    memory.Sample(game.Pid());
    const long settled = memory.Kb[std::min<std::size_t>(2, memory.Kb.size() - 1)];
    const long peak = memory.Max(2);
    std::printf("input storm: %ld events in %.1f s (%.0f a second); VmRSS %ld kB settled, %ld kB at most, "
                "%ld kB at the end\n",
        sent, took, double(sent) / took, settled, peak, memory.Kb.back());
    if (ResidentMemoryTells) {
        EXPECT_LE(peak - settled, 2048) << "resident memory grew under the storm";
    }

    // The flood is all handled: the close is not stuck behind it.
    CloseAndExpectExit(game, window);
}

TEST_F(Storm, TheClockKeepsItsPeriodThroughAFloodOfInput)
{
    // The real window and loop, traced, with the autopilot keeping the bird
    // alive for the whole storm (see bench/ClockTrace.cpp).
    const double seconds = SecondsFromEnvironment("QUILLOW_INPUT_STORM_SECONDS", 30);
    TemporaryFolder scratch;
    const std::string ticksFile = scratch.Path() + "/ticks";
    Child game({ .Arguments = { ClockTraceProgram(), "--seconds", std::to_string(seconds + 2), "--ticks-file", ticksFile } });
    const unsigned long window = OpenWindow();
    ASSERT_NE(window, 0u);

    const auto start = Clock::now();
    const long total = long(seconds * StormRate);
    MemoryTrace memory;
    long sent = 0;
    for (; sent < total && game.Running(); ++sent) {
        std::this_thread::sleep_until(start + sent * 1ms);
        SendStormEvent(*X, sent, false);
        if (sent % StormRate == 0)
            memory.Sample(game.Pid());
    }
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    ASSERT_TRUE(game.Running()) << "the traced game ended before the storm did";
    memory.Sample(game.Pid());

    const auto code = game.WaitForExit(30s);
    ASSERT_TRUE(code) << "the traced game did not finish";
    EXPECT_EQ(*code, 0) << "the bird did not last, or the window closed early";

    std::ifstream file(ticksFile);
    std::vector<int64_t> lateness;
    int64_t previousDeadline = 0;
    long skipped = 0;
    for (int64_t deadline, ran, steady; file >> deadline >> ran >> steady;) {
        // A tick late by more than a quarter period starts the grid again
        // from itself, so the next deadline may lie up to two periods on; a
        // deadline that passed without its tick leaves a gap of two or more.
        if (previousDeadline && deadline - previousDeadline >= 200'000'000)
            ++skipped;
        previousDeadline = deadline;
        lateness.push_back(ran - deadline);
    }
    ASSERT_GE(lateness.size(), std::size_t(seconds * 10)) << "ticks are missing";
    std::vector<int64_t> sorted = lateness;
    std::sort(sorted.begin(), sorted.end());
    double mean = 0;
    for (int64_t late : lateness)
        mean += double(late) / double(lateness.size());
    const double p99 = double(sorted[sorted.size() * 99 / 100]);
    std::printf("clock under the storm: %ld events in %.1f s; %zu ticks late by %.0f us on average, %.0f us at the "
                "99th percentile, %.0f us at worst; VmRSS %ld to %ld kB\n",
        sent, took, lateness.size(), mean / 1e3, p99 / 1e3, double(sorted.back()) / 1e3, memory.Kb.front(),
        memory.Kb.back());
    // Every deadline of the grid met in turn, none late by a period: the
    // storm never held the clock up long enough to lose a tick.
    EXPECT_EQ(skipped, 0) << "deadlines were skipped";
    EXPECT_LT(sorted.back(), 100'000'000) << "a tick was late by a whole period";
    if (ResidentMemoryTells) {
        EXPECT_LE(memory.Max(2) - memory.Kb[std::min<std::size_t>(2, memory.Kb.size() - 1)], 2048)
            << "resident memory grew under the storm";
    }
}

struct Size {
    int32_t Width;
    int32_t Height;
};
// Sizes a tick may see while the game runs: none lower than the first
// window, so the bird stays inside whatever the width, and no pipe is
// recycled before tick 19.
constexpr Size RunningSizes[] = { { 4000, 3000 }, { 1, 466 }, { 552, 466 }, { 1920, 1080 }, { 3, 3000 },
    { 4000, 466 }, { 700, 900 }, { 553, 467 } };
// Any size at all, once the game is frozen.
constexpr Size FrozenSizes[] = { { 1, 1 }, { 4000, 3000 }, { 1, 3000 }, { 4000, 1 }, { 2, 2 }, { 17, 9 },
    { 640, 480 }, { 552, 466 }, { 801, 1 }, { 1280, 1024 } };

// The part of the resize storm that falls while the game runs: until tick 12,
// well before tick 19 needs the final width.
constexpr double RunningStormSeconds = 1.2;

TEST_F(Storm, AfterAFloodOfResizesThePictureIsAFreshPaintAtTheFinalSize)
{
    const double seconds = SecondsFromEnvironment("QUILLOW_RESIZE_STORM_SECONDS", 10);
    Child game({ .Arguments = GameCommand() });
    const unsigned long window = OpenWindow();
    ASSERT_NE(window, 0u);
    ASSERT_GE(View->WaitForTick({}, 0, 20s), 0);
    MemoryTrace memory;
    memory.Sample(game.Pid());

    // A hundred resizes a second while the game runs, then 800 x 700, which
    // the game must take for its bounds and for where pair 1 comes back on
    // tick 19.
    long resizes = 0;
    auto storm = [&](std::span<const Size> sizes, double duration) {
        const auto start = Clock::now();
        for (long i = 0; i < long(duration * 100) && game.Running(); ++i, ++resizes) {
            std::this_thread::sleep_until(start + i * 10ms);
            const Size& size = sizes[std::size_t(i) % sizes.size()];
            X->Resize(window, size.Width, size.Height);
            if (i % 100 == 0)
                memory.Sample(game.Pid());
        }
    };
    storm(RunningSizes, RunningStormSeconds);
    X->Resize(window, 800, 700);
    ASSERT_TRUE(game.Running()) << "the game died in the storm";
    const auto end = View->WaitForEnd({ Script { .Area = { 800, 700 } } }, 30s);
    ASSERT_TRUE(end) << "the picture came to rest at no end the rules allow in an 800 x 700 window";
    EXPECT_EQ(end->Ticks, 25);
    EXPECT_EQ(end->Bird.Top, 692);
    EXPECT_EQ(end->Pipes[1].Left, 740);

    // The rest of the storm on the frozen game, down to a single pixel and up
    // to 4000 x 3000, then a final size: the picture must be the frozen world
    // painted afresh at that size, with nothing left of any earlier one.
    storm(FrozenSizes, seconds - RunningStormSeconds);
    ASSERT_TRUE(game.Running()) << "the game died in the storm";
    // Judged once the game has caught up and gone quiet: a picture taken
    // while it still works through the storm could be the corner of a larger
    // paint, which looks the same. The final size comes from a single pixel,
    // so a paint that missed it would leave nearly all of the window bare.
    const auto stormEnded = Clock::now();
    X->Resize(window, 1, 1);
    EXPECT_TRUE(WaitUntilIdle(game.Pid(), 300ms, 20s)) << "the game never went quiet after the storm";
    const double caughtUpMs = std::chrono::duration<double, std::milli>(Clock::now() - stormEnded).count() - 300;
    X->Resize(window, 640, 480);
    EXPECT_TRUE(WaitUntilIdle(game.Pid(), 300ms, 20s)) << "the game never went quiet after the final resize";
    const Bitmap shown = X->Grab(window);
    EXPECT_EQ(shown.Width, 640);
    EXPECT_EQ(shown.Height, 480);
    EXPECT_TRUE(shown.Pixels == PaintAt(*end, 640, 480).Pixels)
        << "the picture at 640 x 480 is not a fresh paint of the frozen world";

    memory.Sample(game.Pid());
    std::printf("resize storm: %ld resizes; caught up %.0f ms after the last; VmRSS %ld kB before, %ld kB at most, "
                "%ld kB after\n",
        resizes, caughtUpMs, memory.Kb.front(), memory.Max(0), memory.Kb.back());
    // A frame of 4000 x 3000 is 46 MiB: one kept beyond its size would show.
    if (ResidentMemoryTells) {
        EXPECT_LE(memory.Kb.back() - memory.Kb.front(), 32 * 1024) << "memory was not given back after the storm";
    }
    CloseAndExpectExit(game, window);
}

TEST_F(Storm, TheGameGoesOnWhileUnmappedAndWithoutTheFocus)
{
    Child game({ .Arguments = GameCommand() });
    const unsigned long window = OpenWindow();
    ASSERT_NE(window, 0u);
    const int before = View->WaitForTick({}, 2, 20s);
    ASSERT_GE(before, 0);

    // Minimised, then shown again.
    X->Minimise(window);
    EXPECT_FALSE(X->Viewable(window));
    std::this_thread::sleep_for(500ms);
    X->Map(window);
    ASSERT_TRUE(X->WaitUntilViewable(window, 20s));
    // The whole picture again, five ticks or more on: the clock went on while
    // nothing was shown, and mapping repainted everything, not only what moved.
    const int after = View->WaitForTick({}, before + 5, 20s);
    EXPECT_GE(after, before + 5) << "no frame of tick " << before + 5 << " or later after mapping again";

    // The focus goes to a window of ours, and a space bar pressed there is not
    // the game's; then the focus returns to the window under the pointer.
    const unsigned long other = X->CreateWindow(100, 100);
    EXPECT_TRUE(X->WaitUntilViewable(other, 20s));
    X->Focus(other);
    X->TapKey(XK_space);
    std::this_thread::sleep_for(300ms);
    X->FocusUnderPointer();

    const auto end = View->WaitForEnd({ Script {} }, 30s);
    ASSERT_TRUE(end) << "the picture came to rest at no end the rules allow without input";
    EXPECT_EQ(end->Ticks, 20);
    X->DestroyWindow(other);
    CloseAndExpectExit(game, window);
}

} // namespace
