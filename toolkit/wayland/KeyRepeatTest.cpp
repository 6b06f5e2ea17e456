// The timing of key repeat: when the first and the next repeats of a held key
// are due for the compositor's rate and delay, that every setting is one a
// timerfd takes, and how many repeats a late read sends.

#include "KeyRepeat.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

constexpr int64_t Ms = 1'000'000; // in nanoseconds

int64_t Nanoseconds(const timespec& time) { return int64_t(time.tv_sec) * 1'000 * Ms + time.tv_nsec; }

// A timerfd refuses a setting whose nanoseconds make a second or more.
bool Valid(const timespec& time) { return time.tv_sec >= 0 && time.tv_nsec >= 0 && time.tv_nsec < 1'000 * Ms; }

struct TimingCase {
    const char* Name;
    int32_t Rate; // repeats a second, as the compositor says
    int32_t DelayMs;
    int64_t FirstDueNs; // after the press
    int64_t NextDueNs; // after the first
};

void PrintTo(const TimingCase& test, std::ostream* out) { *out << test.Name; }

class RepeatTiming : public ::testing::TestWithParam<TimingCase> { };

TEST_P(RepeatTiming, IsDueAfterTheDelayThenAtTheRate)
{
    const TimingCase& c = GetParam();
    const itimerspec timer
        = Wayland::RepeatTimerSetting(Wayland::RepeatRate(c.Rate), Wayland::RepeatDelayMs(c.DelayMs));
    EXPECT_TRUE(Valid(timer.it_value));
    EXPECT_TRUE(Valid(timer.it_interval));
    EXPECT_EQ(Nanoseconds(timer.it_value), c.FirstDueNs);
    EXPECT_EQ(Nanoseconds(timer.it_interval), c.NextDueNs);
}

INSTANTIATE_TEST_SUITE_P(Rates, RepeatTiming,
    ::testing::Values(TimingCase { "Weston", 25, 600, 600 * Ms, 40 * Ms },
        TimingCase { "OneASecond", 1, 600, 600 * Ms, 1'000 * Ms }, TimingCase { "Two", 2, 250, 250 * Ms, 500 * Ms },
        TimingCase { "Thirty", 30, 500, 500 * Ms, 33'333'333 },
        TimingCase { "DelayOverASecond", 25, 1'500, 1'500 * Ms, 40 * Ms },
        TimingCase { "TheFastestTimed", 1'000, 200, 200 * Ms, 1 * Ms },
        // Faster than a timer can count is kept to a repeat a millisecond.
        TimingCase { "FasterThanTimed", 5'000, 200, 200 * Ms, 1 * Ms },
        // No repeat: a disarmed timer.
        TimingCase { "RateZero", 0, 600, 0, 0 }, TimingCase { "NegativeRate", -3, 600, 0, 0 }),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

TEST(RepeatTiming, EveryRateGivesATimerfdSettingOfItsOwnRate)
{
    for (int32_t rate = 1; rate <= 1'000; ++rate) {
        const itimerspec timer = Wayland::RepeatTimerSetting(rate, 999);
        ASSERT_TRUE(Valid(timer.it_interval)) << "rate " << rate;
        // A whole number of nanoseconds: at most one short of a second.
        const int64_t second = Nanoseconds(timer.it_interval) * rate;
        EXPECT_LE(second, 1'000 * Ms) << "rate " << rate;
        EXPECT_GT(second, 1'000 * Ms - rate) << "rate " << rate;
    }
}

struct StallCase {
    const char* Name;
    uint64_t Counted; // expirations the timer counted since it was last read
    int32_t Rate;
    uint64_t Sent;
};

void PrintTo(const StallCase& test, std::ostream* out) { *out << test.Name; }

class LateRead : public ::testing::TestWithParam<StallCase> { };

TEST_P(LateRead, SendsNoMoreThanASecondsWorth)
{
    EXPECT_EQ(Wayland::RepeatsToSend(GetParam().Counted, GetParam().Rate), GetParam().Sent);
}

INSTANTIATE_TEST_SUITE_P(Stalls, LateRead,
    ::testing::Values(StallCase { "OnTime", 1, 25, 1 }, StallCase { "AFewLate", 3, 25, 3 },
        StallCase { "ASecondLate", 25, 25, 25 }, StallCase { "MoreThanASecondLate", 26, 25, 25 },
        StallCase { "LongStallAtTheFastestRate", 5'000, 1'000, 1'000 }, StallCase { "OneASecond", 4, 1, 1 }),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

} // namespace
