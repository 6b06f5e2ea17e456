// The game's clock under the wake-up patterns real systems produce: a backend
// that wakes exactly at each deadline, one that wakes late on a coarse system
// tick, one woken only at a fixed period longer than the timer's, and a
// process that stalls. The event loop keeps a 100 ms timer on its grid of whole
// intervals from the form's creation, so each case checks which ticks arrive
// and when: at most one per wake-up, none before its deadline, missed ones
// skipped rather than made up, and the grid itself never shifted by lateness.

#include "Application.h"
#include "BackendHeadless.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int64_t Ms = 1'000'000;
constexpr int64_t IntervalMs = 100;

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
        Every, // Count wake-ups, one every PeriodMs, whatever the deadline
    };
    Kind Type;
    int64_t PeriodMs;
    int Count;
};

Step OnTime(int count) { return { Step::Kind::OnTime, 0, count }; }
Step Every(int64_t periodMs, int count) { return { Step::Kind::Every, periodMs, count }; }
// The process does not run for a while, then wakes up once.
Step Stall(int64_t milliseconds) { return { Step::Kind::Every, milliseconds, 1 }; }

// first, first + step, ... : count times in milliseconds.
std::vector<int64_t> Times(int64_t first, int64_t step, int count)
{
    std::vector<int64_t> times;
    for (int i = 0; i < count; ++i)
        times.push_back(first + i * step);
    return times;
}

std::vector<int64_t> operator+(std::vector<int64_t> head, const std::vector<int64_t>& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// The first of wake-ups every periodMs at or after each of count deadlines:
// when the ticks arrive if the backend only ever wakes on a system tick.
std::vector<int64_t> FirstWakeupsAfterDeadlines(int64_t periodMs, int count)
{
    std::vector<int64_t> times;
    for (int k = 1; k <= count; ++k)
        times.push_back((k * IntervalMs + periodMs - 1) / periodMs * periodMs);
    return times;
}

struct Pattern {
    const char* Name;
    std::vector<Step> Steps;
    // Tick times in milliseconds after the form was created.
    std::vector<int64_t> TicksMs;
};

void PrintTo(const Pattern& pattern, std::ostream* out) { *out << pattern.Name; }

const Pattern Patterns[] = {
    { "WakeUpsExactlyOnTime", { OnTime(5) }, Times(100, 100, 5) },
    // Windows ends waits on its 15.6 ms tick; a 16 ms tick keeps the numbers
    // whole. Each tick comes at the first wake-up after its deadline, late by
    // less than one system tick, and 10 s still hold 100 ticks: lateness does
    // not add up.
    { "WakeUpsOnlyOnA16MsSystemTick", { Every(16, 625) }, FirstWakeupsAfterDeadlines(16, 100) },
    // Woken only every 109 ms, as by a periodic message: one tick per wake-up,
    // so 100 ticks in 10.9 s rather than the 109 deadlines passed, and no burst
    // of late ones. Once woken on time again, the ticks are back on the grid.
    { "WakeUpsEvery109Ms", { Every(109, 100), OnTime(2) }, Times(109, 109, 100) + Times(11000, 100, 2) },
    // Half the deadlines pass unseen; still one tick per wake-up, never two.
    { "WakeUpsEvery203Ms", { Every(203, 10), OnTime(2) }, Times(203, 203, 10) + Times(2100, 100, 2) },
    // Ten deadlines pass during the stall: they give one tick, when it ends.
    { "AOneSecondStall", { OnTime(3), Stall(1000), OnTime(2) }, Times(100, 100, 3) + Times(1300, 100, 3) },
    // A stall ending between grid points: the next tick keeps to the grid, 50
    // ms later, rather than coming a whole interval after the late one.
    { "AStallEndingBetweenGridPoints", { OnTime(3), Stall(1050), OnTime(2) },
        Times(100, 100, 3) + std::vector<int64_t> { 1350, 1400, 1500 } },
    // Wake-ups too early for any deadline give nothing.
    { "WakeUpsEvery30Ms", { Every(30, 10) }, { 120, 210, 300 } },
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
                clock.AdvanceMs(step.PeriodMs);
                clock.Queue({ PlatformEvent::Kind::Exposed });
            }
            ASSERT_TRUE(app.HandleMessage());
            ++wakeUps;
        }
    }

    std::vector<int64_t> ticksMs;
    for (int64_t atNs : form->TickAtNs) {
        EXPECT_EQ((atNs - createdNs) % Ms, 0) << "a tick between whole milliseconds";
        ticksMs.push_back((atNs - createdNs) / Ms);
    }
    EXPECT_EQ(ticksMs, GetParam().TicksMs);

    // Whatever the pattern: the game never runs fast, and one wake-up never
    // delivers two ticks.
    for (std::size_t n = 0; n < ticksMs.size(); ++n) {
        EXPECT_GE(ticksMs[n], int64_t(n + 1) * IntervalMs) << "tick " << n + 1 << " came before its deadline";
        if (n > 0) {
            EXPECT_GT(ticksMs[n], ticksMs[n - 1]) << "two ticks at one wake-up";
        }
    }
    EXPECT_LE(ticksMs.size(), std::size_t(wakeUps));
}

INSTANTIATE_TEST_SUITE_P(Patterns, ClockPattern, ::testing::ValuesIn(Patterns),
    [](const ::testing::TestParamInfo<Pattern>& pattern) { return std::string(pattern.param.Name); });

} // namespace
