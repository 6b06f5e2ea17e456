#pragma once

// The backend's clock, and what its wait for the next deadline on that clock
// sleeps on, beside the message queue.
//
// The clock is the performance counter: monotonic, and finer than a
// microsecond on every Windows since XP.
//
// A wait with a timeout in milliseconds ends on the system's timer tick, every
// 15.6 ms by default, so a tick could come up to 16 ms late. A high-resolution
// waitable timer ends within a fraction of a millisecond of its due time. Where
// Windows refuses one (before Windows 10 1803), an ordinary waitable timer is
// used with the system tick raised to 1 ms, only while the game's clock runs: a
// raised tick costs the whole system power, so a frozen game gives it back.

#include <windows.h>

#include <cstdint>

class PerformanceClock {
public:
    // Throws EPlatformError.
    PerformanceClock();
    int64_t NowNs() const;

private:
    uint64_t m_frequency { 1 };
};

class DeadlineTimer {
public:
    // Throws EPlatformError.
    DeadlineTimer();
    DeadlineTimer(const DeadlineTimer&) = delete;
    DeadlineTimer& operator=(const DeadlineTimer&) = delete;
    ~DeadlineTimer();

    // Signalled once the armed time has passed.
    HANDLE Handle() const { return m_timer; }

    // Signals the handle after leftNs, rounded up to the timer's 100 ns.
    void Arm(int64_t leftNs);

    // No deadline: the game is frozen, and waits for messages alone.
    void Disarm();

private:
    bool SetFinePeriod(bool fine);

    HANDLE m_timer { nullptr };
    bool m_needsFinePeriod { false };
    bool m_finePeriodHeld { false };
    HMODULE m_winmm { nullptr };
};
