#pragma once

// What every platform provides to the toolkit: one window, its events, a
// monotonic clock, and a place to paint the frame. Each platform implements
// this in a folder of its own beside this file: wayland/ (Linux desktops on a
// Wayland compositor, our own client) and x11/ (Linux desktops on X11, through
// SDL), with linux/ for what those two share and the choice between them;
// win32/ (Windows), web/ (the page, built with emscripten) and headless/ (no
// display, for tests). No platform header appears outside its folder; what
// the platforms share of the player's choices is in PlayerChoices.h.

#include "Graphics.h"
#include "Input.h"
#include "PlayerChoices.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

// A platform call that failed: no display, no window. The message names what
// failed; start-up reports it and exits.
class EPlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct WindowSettings {
    std::string Caption;
    int32_t Left { 0 };
    int32_t Top { 0 };
    int32_t ClientWidth { 0 };
    int32_t ClientHeight { 0 };
    // The window's icon as 0xAARRGGBB (alpha not premultiplied), or empty for
    // none.
    Bitmap Icon;
};

struct PlatformEvent {
    enum class Kind {
        Quit, // the window was closed
        KeyDown, // Key, Shift; sent again on every automatic repeat
        MouseDown, // Button, Shift, X, Y in client coordinates
        Resized, // X, Y hold the new client width and height
        Exposed, // part of the window must be shown again
    };
    PlatformEvent() = default;
    PlatformEvent(Kind type)
        : Type(type)
    {
    }

    Kind Type { Kind::Quit };
    uint16_t Key { 0 };
    TMouseButton Button { TMouseButton::mbLeft };
    TShiftState Shift;
    int32_t X { 0 };
    int32_t Y { 0 };
};

class Backend {
public:
    virtual ~Backend() = default;

    // Opens the one window. Throws EPlatformError.
    virtual void OpenWindow(const WindowSettings& settings) = 0;

    // Nanoseconds on a monotonic clock.
    virtual int64_t NowNs() = 0;

    // Blocks until an event arrives (true) or the deadline passes (false). With
    // no deadline it waits for an event alone. It must block, never poll.
    virtual bool WaitEvent(std::optional<int64_t> deadlineNs, PlatformEvent& event) = 0;

    // The off-screen frame, as large as the client area. Its pixels stay as
    // painted: a repaint paints only the areas that changed and relies on the
    // rest. A backend that loses them (a new frame after a resize) reports
    // Resized or Exposed, and the whole frame is painted again.
    virtual FrameView Frame() = 0;

    // Shows the given areas of the frame in the window.
    virtual void Present(std::span<const Rect> areas) = 0;

    // The toolkit's half of one turn of the event loop: it handles the given
    // events in order, runs the timers that are due and repaints, and returns
    // the next timer deadline, if any. A platform that sometimes holds the
    // thread in a loop of its own, from which WaitEvent cannot return (Windows
    // while the user drags or sizes the window), calls it from inside that
    // loop at each deadline and after each resize, so the game goes on.
    using LoopTurn = std::function<std::optional<int64_t>(std::span<const PlatformEvent> events)>;

    // Gives the backend the toolkit's turn, once, before the window opens.
    // A backend whose platform never takes the loop away ignores it.
    virtual void SetLoopTurn(LoopTurn turn) { (void)turn; }

    // True once the platform runs every turn itself (the browser, whose
    // page cannot block: its first wait arms the timer and hands the loop
    // over). The toolkit's own loop then ends, and the program's main()
    // returns while the platform keeps calling the turn.
    virtual bool RunsTheTurns() const { return false; }
};

// The backend of the platform this program was built for.
std::unique_ptr<Backend> CreatePlatformBackend(const PlatformOptions& options = {});
