// The game's clock under the wake-up patterns real systems produce: a backend
// that wakes exactly at each deadline, one that wakes late on a coarse system
// tick, one woken only at a fixed period longer than the timer's, and a
// process that stalls. The event loop keeps a 100 ms timer on its grid of whole
// intervals from the form's creation, so each case checks which ticks arrive
// and when: at most one per wake-up, none before its deadline, missed ones
// skipped rather than made up, the grid never shifted by a little lateness,
// and, after a stall, started again from the late tick so that no two ticks
// come much closer together than the interval.

#include "Application.h"
#include "BackendHeadless.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int64_t Us = 1'000;
constexpr int64_t IntervalMs = 100;
constexpr int64_t IntervalUs = IntervalMs * 1000;

// A form with nothing but a 100 ms timer, noting the clock at each tick.
class ClockForm final : public TForm {
public:
    HeadlessBackend* Clock { nullptr };
    std::vector<int64_t> TickAtNs;

    ClockForm()
    {
        ClientWidth = 10;
        ClientHeight = 10;
        TTimer* timer = CreateTimer("Timer1");
        timer->Interval = IntervalMs;
        timer->OnTimer = [this](TObject*) { TickAtNs.push_back(Clock->NowNs()); };
    }
};

// How the backend comes back from its waits, one step after another.
struct Step {
    enum class Kind {
        OnTime, // Count wake-ups, each exactly at the timer's deadline
        Every, // Count wake-ups, one every PeriodUs, whatever the deadline
    };
    Kind Type;
    int64_t PeriodUs;
    int Count;
};

Step OnTime(int count) { return { Step::Kind::OnTime, 0, count }; }
Step Every(int64_t periodMs, int count) { return { Step::Kind::Every, periodMs * 1000, count }; }
Step EveryUs(int64_t periodUs, int count) { return { Step::Kind::Every, periodUs, count }; }
// The process does not run for a while, then wakes up once.
Step Stall(int64_t milliseconds) { return { Step::Kind::Every, milliseconds * 1000, 1 }; }

// first, first + step, ... : count times in milliseconds, given in microseconds.
std::vector<int64_t> Times(int64_t firstMs, int64_t stepMs, int count)
{
    std::vector<int64_t> times;
    for (int i = 0; i < count; ++i)
        times.push_back((firstMs + i * stepMs) * 1000);
    return times;
}

std::vector<int64_t> operator+(std::vector<int64_t> head, const std::vector<int64_t>& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// The first of wake-ups every periodUs at or after each of count deadlines:
// when the ticks arrive if the backend only ever wakes on a system tick.
std::vector<int64_t> FirstWakeupsAfterDeadlines(int64_t periodUs, int count)
{
    std::vector<int64_t> times;
    for (int k = 1; k <= count; ++k)
        times.push_back((k * IntervalUs + periodUs - 1) / periodUs * periodUs);
    return times;
}

struct Pattern {
    const char* Name;
    std::vector<Step> Steps;
    // Tick times in microseconds after the form was created.
    std::vector<int64_t> TicksUs;
};

void PrintTo(const Pattern& pattern, std::ostream* out) { *out << pattern.Name; }

const Pattern Patterns[] = {
    { "WakeUpsExactlyOnTime", { OnTime(5) }, Times(100, 100, 5) },
    // Windows ends waits on its 15.6 ms tick; a 16 ms tick keeps the numbers
    // whole. Each tick comes at the first wake-up after its deadline, late by
    // less than one system tick, and 10 s still hold 100 ticks: lateness does
    // not add up.
    { "WakeUpsOnlyOnA16MsSystemTick", { Every(16, 625) }, FirstWakeupsAfterDeadlines(16 * 1000, 100) },
    // The real Windows tick, 1/64 s: what a wait with a timeout in whole
    // milliseconds gives there. Ticks come up to 15.6 ms late, still on the
    // grid. The Win32 backend waits on a high-resolution timer instead, so a
    // player sees the exact wake-ups of the first case, not these.
    { "WakeUpsOnlyOnTheWindows15_625MsTick", { EveryUs(15'625, 640) }, FirstWakeupsAfterDeadlines(15'625, 100) },
    // Woken only every 109 ms, as by a periodic message: one tick per wake-up,
    // so 100 ticks in 10.9 s rather than the 109 deadlines passed, and no burst
    // of late ones. Each time the lateness has grown past a quarter interval
    // (at 327 ms, and so at every third wake-up) the grid starts again from
    // that tick; the last such start, at 10791 ms, sets the grid the ticks
    // keep to once woken on time again.
    { "WakeUpsEvery109Ms", { Every(109, 100), OnTime(2) }, Times(109, 109, 100) + Times(10991, 100, 2) },
    // Half the deadlines pass unseen; still one tick per wake-up, never two,
    // and the next interval counted from each late tick.
    { "WakeUpsEvery203Ms", { Every(203, 10), OnTime(2) }, Times(203, 203, 10) + Times(2130, 100, 2) },
    // Ten deadlines pass during the stall: they give one tick, when it ends.
    { "AOneSecondStall", { OnTime(3), Stall(1000), OnTime(2) }, Times(100, 100, 3) + Times(1300, 100, 3) },
    // A stall ending between grid points: the grid starts again from the late
    // tick, so the next comes a whole interval on, not 50 ms later.
    { "AStallEndingBetweenGridPoints", { OnTime(3), Stall(1050), OnTime(2) },
        Times(100, 100, 3) + Times(1350, 100, 3) },
    // A stall that makes one tick 92 ms late, no deadline skipped: on the old
    // grid the next would follow 8 ms later.
    { "AStallEndingJustBeforeTheNextDeadline", { OnTime(3), Stall(192), OnTime(2) },
        Times(100, 100, 3) + Times(492, 100, 3) },
    // Late by a fifth of the interval: jitter, not a stall; the grid holds.
    { "ATickLateByAFifthOfTheInterval", { OnTime(3), Stall(120), OnTime(2) },
        Times(100, 100, 3) + Times(420, 80, 1) + Times(500, 100, 2) },
    // Wake-ups too early for any deadline give nothing.
    { "WakeUpsEvery30Ms", { Every(30, 10) }, Times(120, 90, 3) },
};

class ClockPattern : public ::testing::TestWithParam<Pattern> { };

TEST_P(ClockPattern, DeliversTheTicksTheGridAllows)
{
    TApplication app;
    auto backend = std::make_unique<HeadlessBackend>();
    HeadlessBackend& clock = *backend;
    clock.AdvanceMs(5000); // a clock that does not start at zero
    app.Initialize(std::move(backend));
    ClockForm* form = nullptr;
    app.CreateForm(form);
    form->Clock = &clock;
    const int64_t createdNs = clock.NowNs();

    int wakeUps = 0;
    for (const Step& step : GetParam().Steps) {
        for (int i = 0; i < step.Count; ++i) {
            if (step.Type == Step::Kind::Every) {
                // Something other than the deadline ends the wait: the loop
                // sees the time it woke at, and whatever deadlines it passed.
                clock.AdvanceUs(step.PeriodUs);
                clock.Queue({ PlatformEvent::Kind::Exposed });
            }
            ASSERT_TRUE(app.HandleMessage());
            ++wakeUps;
        }
    }

    std::vector<int64_t> ticksUs;
    for (int64_t atNs : form->TickAtNs) {
        EXPECT_EQ((atNs - createdNs) % Us, 0) << "a tick between whole microseconds";
        ticksUs.push_back((atNs - createdNs) / Us);
    }
    EXPECT_EQ(ticksUs, GetParam().TicksUs);

    // Whatever the pattern: the game never runs fast, one wake-up never
    // delivers two ticks, and no two ticks come closer than three quarters
    // of the interval.
    for (std::size_t n = 0; n < ticksUs.size(); ++n) {
        EXPECT_GE(ticksUs[n], int64_t(n + 1) * IntervalUs) << "tick " << n + 1 << " came before its deadline";
        if (n > 0) {
            EXPECT_GE(ticksUs[n] - ticksUs[n - 1], IntervalUs * 3 / 4) << "ticks " << n << " and " << n + 1;
        }
    }
    EXPECT_LE(ticksUs.size(), std::size_t(wakeUps));
}

INSTANTIATE_TEST_SUITE_P(Patterns, ClockPattern, ::testing::ValuesIn(Patterns),
    [](const ::testing::TestParamInfo<Pattern>& pattern) { return std::string(pattern.param.Name); });

} // namespace
