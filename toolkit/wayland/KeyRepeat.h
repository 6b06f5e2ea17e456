#pragma once

// Key repeat, which Wayland leaves to the client: the key held, and the timer
// that counts its repeats at the compositor's rate after its delay. Its timing
// is kept apart from the protocol so that it can be checked alone.

#include <time.h>

#include <algorithm>
#include <cstdint>

namespace Wayland {

struct KeyRepeat {
    int32_t Rate { 25 }; // per second; 0 for no repeat
    int32_t DelayMs { 600 };
    int Timer { -1 }; // a timerfd, which the backend waits on
    uint32_t Key { 0 }; // the kernel's code of the key held, 0 for none
    uint16_t VirtualKey { 0 };
};

// The compositor's rate and delay, kept to what the timer can count: at most
// a repeat a millisecond, and no delay below none.
constexpr int32_t RepeatRate(int32_t offered) { return std::clamp(offered, 0, 1000); }
constexpr int32_t RepeatDelayMs(int32_t offered) { return std::max(offered, 0); }

// The repeat timer's setting for a key just pressed: the first repeat after
// the delay, then one every 1/rate of a second; at rate 0, none (a disarmed
// timer). A second is one whole tv_sec, as a timerfd refuses a tv_nsec of a
// whole second.
inline itimerspec RepeatTimerSetting(int32_t rate, int32_t delayMs)
{
    itimerspec timer {};
    if (rate <= 0)
        return timer;
    timer.it_value.tv_sec = delayMs / 1000;
    timer.it_value.tv_nsec = long(delayMs % 1000) * 1'000'000;
    if (rate == 1)
        timer.it_interval.tv_sec = 1;
    else
        timer.it_interval.tv_nsec = 1'000'000'000 / rate;
    return timer;
}

// The repeats to send for those the timer counted since it was last read, each
// a KeyDown, as X11 sends them: a stall of the process does not turn into a
// burst longer than a second's worth.
constexpr uint64_t RepeatsToSend(uint64_t counted, int32_t rate)
{
    return std::min<uint64_t>(counted, uint64_t(std::max(rate, 1)));
}

} // namespace Wayland
