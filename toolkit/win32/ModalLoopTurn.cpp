#include "ModalLoopTurn.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The window timer that stands in for the wait while Windows holds the loop.
constexpr UINT_PTR ModalLoopTimer = 1;

} // namespace

bool ModalLoopTurn::Handle(HWND window, UINT message, WPARAM wParam)
{
    switch (message) {
    case WM_ENTERSIZEMOVE:
    case WM_ENTERMENULOOP:
        ++m_inside;
        Run(window);
        return true;
    case WM_EXITSIZEMOVE:
    case WM_EXITMENULOOP:
        m_inside = std::max(m_inside - 1, 0);
        if (m_inside == 0)
            KillTimer(window, ModalLoopTimer);
        m_ended = true;
        return true;
    case WM_TIMER:
        if (wParam != ModalLoopTimer)
            return false;
        if (m_inside > 0)
            Run(window);
        return true;
    default:
        return false;
    }
}

void ModalLoopTurn::Resized(HWND window)
{
    if (m_inside > 0)
        Run(window);
}

void ModalLoopTurn::ThrowPendingError()
{
    if (m_error)
        std::rethrow_exception(std::exchange(m_error, nullptr));
}

// One turn of the toolkit's loop from inside Windows' own: the events so far,
// the ticks that are due and a repaint, then the window timer set for the next
// deadline. The timer counts whole milliseconds, rounded up so it never comes
// before the deadline; one that does come early runs no tick, and is set again
// for what is left.
void ModalLoopTurn::Run(HWND window)
{
    if (!m_turn)
        return;
    const std::vector<PlatformEvent> events(m_queue.begin(), m_queue.end());
    m_queue.clear();
    std::optional<int64_t> next;
    try {
        next = m_turn(events);
    } catch (...) {
        // Windows' loop ends, and WaitEvent throws it.
        m_error = std::current_exception();
        SendMessageW(window, WM_CANCELMODE, 0, 0);
    }
    if (!next) {
        KillTimer(window, ModalLoopTimer);
        return;
    }
    const int64_t leftMs = (*next - m_clock.NowNs() + 999'999) / 1'000'000;
    SetTimer(window, ModalLoopTimer, UINT(std::clamp<int64_t>(leftMs, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM)),
        nullptr);
}
