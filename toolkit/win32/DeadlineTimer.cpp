/*
 * Reads the performance counter as nanoseconds and turns the time left until a deadline into a
 * one-shot wait on a kernel timer. The constructor settles which kind of timer is used, and that
 * choice decides whether Arm and Disarm also raise and release the system's timer period.
 */
#include "DeadlineTimer.h"

#include "SystemFunction.h"
#include "Win32Text.h"

#include <algorithm>

// Windows 10 1803 and later; older headers do not name it.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

PerformanceClock::PerformanceClock()
{
    LARGE_INTEGER frequency;
    if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0)
        throw Win32Error("QueryPerformanceFrequency");
    m_frequency = uint64_t(frequency.QuadPart);
}

// At 10,000,000 ticks a second, 25,000,003 ticks give 2 whole seconds and 5,000,003 left over:
// 2,000,000,000 + 500,000,300 ns.
int64_t PerformanceClock::NowNs() const
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    const uint64_t ticks = uint64_t(counter.QuadPart);
    // Split to keep the product inside 64 bits.
    return int64_t(ticks / m_frequency * 1'000'000'000 + ticks % m_frequency * 1'000'000'000 / m_frequency);
}

DeadlineTimer::DeadlineTimer()
{
    m_timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (!m_timer) {
        m_timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
        m_needsFinePeriod = true;
    }
    if (!m_timer)
        throw Win32Error("CreateWaitableTimerExW");
}

DeadlineTimer::~DeadlineTimer()
{
    // Must come first: it still needs the timer handle, and winmm.dll to release a held period.
    Disarm();
    CloseHandle(m_timer);
    if (m_winmm)
        FreeLibrary(m_winmm);
}

void DeadlineTimer::Arm(int64_t leftNs)
{
    // Windows counts period requests, so the flag keeps repeated Arm calls down to one, matched by
    // one release.
    if (m_needsFinePeriod && !m_finePeriodHeld)
        m_finePeriodHeld = SetFinePeriod(true);
    LARGE_INTEGER due;
    // Negative means relative to now; zero or above would be an absolute date. 250 ns becomes -3,
    // and a deadline already past becomes -1, which signals almost at once.
    due.QuadPart = -std::max<int64_t>((leftNs + 99) / 100, 1);
    if (!SetWaitableTimer(m_timer, &due, 0, nullptr, nullptr, FALSE))
        throw Win32Error("SetWaitableTimer");
}

void DeadlineTimer::Disarm()
{
    CancelWaitableTimer(m_timer);
    // A failed release leaves the flag set, so the next Disarm tries again.
    if (m_finePeriodHeld)
        m_finePeriodHeld = !SetFinePeriod(false);
}

// timeBeginPeriod and timeEndPeriod live in winmm.dll, loaded only on the
// Windows that need them, so that no other start-up pays for it.
bool DeadlineTimer::SetFinePeriod(bool fine)
{
    using PeriodFunction = UINT(WINAPI*)(UINT);
    if (!m_winmm)
        m_winmm = LoadLibraryW(L"winmm.dll");
    if (!m_winmm)
        return false;
    auto function = SystemFunction<PeriodFunction>(m_winmm, fine ? "timeBeginPeriod" : "timeEndPeriod");
    return function && function(1) == 0;
}
