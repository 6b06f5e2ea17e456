#pragma once

// The toolkit's turns while Windows holds the loop.
//
// When the user starts to drag or size the window (WM_ENTERSIZEMOVE), Windows
// runs a message loop of its own until the mouse button is released
// (WM_EXITSIZEMOVE), and the backend's WaitEvent cannot return meanwhile. So
// the game goes on, a window timer that loop delivers runs the toolkit's turn
// (Backend::LoopTurn) at each deadline, and so does every resize inside it, so
// a new size takes effect during the drag. The same comes from a keyboard size
// or move (Alt+Space, then S or M), and from the window menu itself, opened
// with Alt+Space or a click on the window's icon or caption: Windows holds the
// loop while the menu is open (WM_ENTERMENULOOP to WM_EXITMENULOOP) and
// delivers the timer there too.

#include "Backend.h"
#include "DeadlineTimer.h"

#include <windows.h>

#include <deque>
#include <exception>
#include <utility>

class ModalLoopTurn {
public:
    // The turns take their events from the backend's queue, and time their
    // deadlines on its clock.
    ModalLoopTurn(const PerformanceClock& clock, std::deque<PlatformEvent>& queue)
        : m_clock(clock)
        , m_queue(queue)
    {
    }

    void SetTurn(Backend::LoopTurn turn) { m_turn = std::move(turn); }

    // The window procedure's messages about Windows' own loops: their starts
    // and ends (WM_ENTERSIZEMOVE, WM_EXITSIZEMOVE, WM_ENTERMENULOOP,
    // WM_EXITMENULOOP) and the timer's WM_TIMER. False for any other message.
    bool Handle(HWND window, UINT message, WPARAM wParam);

    // After a resize: inside Windows' loop, the new size takes effect at once.
    void Resized(HWND window);

    // For WaitEvent, once Windows has given the loop back. Throws what a turn
    // threw inside Windows' loop, where nothing may pass through the system's
    // code that called the window procedure.
    void ThrowPendingError();

    // True once after Windows' loop has ended: the toolkit's turns ran
    // meanwhile, and its deadline may have moved.
    bool TakeEnded() { return std::exchange(m_ended, false); }

private:
    void Run(HWND window);

    const PerformanceClock& m_clock;
    std::deque<PlatformEvent>& m_queue;
    Backend::LoopTurn m_turn;
    // How many of Windows' loops are running: a menu may start a size.
    int m_inside { 0 };
    bool m_ended { false };
    std::exception_ptr m_error;
};
