#pragma once

// A backend with no display, for tests: the window is a buffer in memory, the
// clock moves only when the test or a timer deadline moves it, and input is
// whatever the test queues. When nothing is queued and no timer is armed, the
// window counts as closed, since nothing could happen any more.
//
// Supports: one window of any size, resizing and exposing as the test queues
// them, keys and mouse presses, a clock the test controls, and the loop turn
// a platform calls from a loop of its own.
// Does not support: showing anything, or real time: a wait never sleeps.

#include "Backend.h"

#include <deque>
#include <vector>

class HeadlessBackend final : public Backend {
public:
    void OpenWindow(const WindowSettings& settings) override;
    int64_t NowNs() override { return m_nowNs; }
    bool WaitEvent(std::optional<int64_t> deadlineNs, PlatformEvent& event) override;
    FrameView Frame() override;
    void Present(std::span<const Rect> areas) override;
    void SetLoopTurn(LoopTurn turn) override { m_turn = std::move(turn); }

    // Input and time, as the test decides.
    void Queue(const PlatformEvent& event) { m_queue.push_back(event); }
    void AdvanceMs(int64_t milliseconds) { m_nowNs += milliseconds * 1'000'000; }
    void AdvanceUs(int64_t microseconds) { m_nowNs += microseconds * 1'000; }
    // How long opening the window takes, on the clock; none unless set.
    void SetOpeningMs(int64_t milliseconds) { m_openingNs = milliseconds * 1'000'000; }

    // What a platform's own loop does between deadlines: hands the toolkit
    // the events queued so far and lets it run its turn, without WaitEvent.
    // Returns the next deadline the toolkit gave.
    std::optional<int64_t> RunLoopTurn();

    // What the window shows: the frame as of the last Present.
    const WindowSettings& Settings() const { return m_settings; }
    const Bitmap& Shown() const { return m_shown; }
    int PresentCount() const { return m_presents; }
    const std::vector<Rect>& LastPresented() const { return m_lastAreas; }

private:
    void Resize(int32_t width, int32_t height);

    WindowSettings m_settings;
    int64_t m_nowNs { 0 };
    int64_t m_openingNs { 0 };
    std::deque<PlatformEvent> m_queue;
    Bitmap m_frame;
    Bitmap m_shown;
    int m_presents { 0 };
    std::vector<Rect> m_lastAreas;
    LoopTurn m_turn;
};
