// The browser backend, for the page built with emscripten.
//
// Supports: one window that is the page's canvas inside a frame the player can
// resize; the caption as the document's title (the page's icon is named by
// the page itself); the frame shown one pixel per CSS pixel, shrunk to fit a
// smaller viewport, only the areas presented; key presses with auto-repeat;
// left, right, middle and the two extra mouse buttons, and a touch or pen tap
// as a left press; a monotonic clock; and the wait for the next page event or
// deadline.
// Does not support: text input, mouse motion or wheel, or closing: a page
// cannot be closed from inside, and the program simply ends with the tab.
//
// A page cannot block, so the browser holds the event loop. The first wait
// arms the timer and hands the loop over (RunsTheTurns): the toolkit's loop
// ends, main() returns, and the program stays alive, as emscripten keeps it
// by default, with its listeners and timer. From then on every page event and
// the timer call quillow_page_event, which runs the toolkit's turn
// (Backend::LoopTurn) with that event and arms the timer for the deadline the
// turn returns. The toolkit keeps one event loop on every
// platform; only the wait between turns is the browser's.
//
// The page's side lives in WebLibrary.js (listening, the timer, copying
// pixels to the canvas) and WebStart.js (loading the program and showing a
// failure), beside the page itself, quillow.html and quillow.css.

#include "Backend.h"

#include <emscripten.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

// Implemented in WebLibrary.js.
extern "C" {
int quillow_page_open(const char* caption, int width, int height);
void quillow_page_arm(int delayMs);
void quillow_page_size_canvas(int width, int height);
void quillow_page_present(const uint32_t* pixels, int width, int height, const int32_t* areas, int count);
}

namespace {

// What the page tells the program, as quillow_page_event's first argument
// (the same numbers as QuillowPage's in WebLibrary.js).
enum PageEventKind : int {
    PageTimerRang = 0,
    PageKeyDown = 1, // key code, modifiers
    PageMouseDown = 2, // button, modifiers, x, y
    PageResized = 3, // width as x, height as y
    PageShown = 4, // the page is visible again
};

// The browser's key codes are the Windows virtual-key numbers, which ours are:
// keep the keys we know and call the rest unknown.
uint16_t VirtualKeyFromKeyCode(int32_t code)
{
    if ((code >= VirtualKey::LetterA && code < VirtualKey::LetterA + 26)
        || (code >= VirtualKey::Digit0 && code < VirtualKey::Digit0 + 10)
        || (code >= VirtualKey::F1 && code < VirtualKey::F1 + 12))
        return uint16_t(code);
    switch (code) {
    case VirtualKey::Back:
    case VirtualKey::Tab:
    case VirtualKey::Return:
    case VirtualKey::Shift:
    case VirtualKey::Control:
    case VirtualKey::Menu:
    case VirtualKey::Pause:
    case VirtualKey::Escape:
    case VirtualKey::Space:
    case VirtualKey::Prior:
    case VirtualKey::Next:
    case VirtualKey::End:
    case VirtualKey::Home:
    case VirtualKey::Left:
    case VirtualKey::Up:
    case VirtualKey::Right:
    case VirtualKey::Down:
    case VirtualKey::Insert:
    case VirtualKey::Delete: return uint16_t(code);
    default: return VirtualKey::Unknown;
    }
}

// MouseEvent.button numbers the buttons left, middle, right, back, forward.
TMouseButton ButtonFromPage(int32_t button)
{
    switch (button) {
    case 1: return TMouseButton::mbMiddle;
    case 2: return TMouseButton::mbRight;
    case 3: return TMouseButton::mbExtra1;
    case 4: return TMouseButton::mbExtra2;
    default: return TMouseButton::mbLeft;
    }
}

std::size_t Size(const Rect& area) { return std::size_t(area.Width) * std::size_t(area.Height); }

TShiftState ShiftFromPage(int shift) { return { (shift & 1) != 0, (shift & 2) != 0, (shift & 4) != 0 }; }

class WebBackend;
WebBackend* TheBackend = nullptr;

class WebBackend final : public Backend {
public:
    WebBackend() { TheBackend = this; }
    ~WebBackend() override { TheBackend = nullptr; }

    void OpenWindow(const WindowSettings& settings) override
    {
        const int opened = quillow_page_open(settings.Caption.c_str(), settings.ClientWidth, settings.ClientHeight);
        if (opened == 0)
            throw EPlatformError("the page has no canvas for the game");
        if (opened < 0)
            throw EPlatformError("the browser gives the canvas no 2D drawing context");
        ResizeFrame(settings.ClientWidth, settings.ClientHeight);
        // The icon: the page names it in its HTML, so the browser has it
        // before any script runs and asks the host for no other.
    }

    int64_t NowNs() override { return int64_t(emscripten_get_now() * 1e6); }

    void SetLoopTurn(LoopTurn turn) override { m_turn = std::move(turn); }

    bool WaitEvent(std::optional<int64_t> deadlineNs, PlatformEvent& /*event*/) override
    {
        if (deadlineNs && *deadlineNs <= NowNs())
            return false;
        // The loop's first wait is its last: from here the browser calls the
        // turns (see the top of the file).
        Arm(deadlineNs);
        m_runsTheTurns = true;
        return false;
    }

    bool RunsTheTurns() const override { return m_runsTheTurns; }

    FrameView Frame() override { return { m_frame.get(), m_width, m_height, m_width }; }

    void Present(std::span<const Rect> areas) override
    {
        // A box that moved leaves an area that mostly overlaps the one it
        // enters: one copy of both costs less than two.
        m_merged.assign(areas.begin(), areas.end());
        for (std::size_t i = 0; i < m_merged.size(); ++i) {
            for (std::size_t j = i + 1; j < m_merged.size(); ++j) {
                const Rect both = BoundingRect(m_merged[i], m_merged[j]);
                if (Size(both) <= Size(m_merged[i]) + Size(m_merged[j])) {
                    m_merged[i] = both;
                    m_merged.erase(m_merged.begin() + std::ptrdiff_t(j));
                    j = i;
                }
            }
        }
        m_areas.clear();
        for (const Rect& area : m_merged)
            m_areas.insert(m_areas.end(), { area.Left, area.Top, area.Width, area.Height });
        // The frame is in the canvas's own bytes: the areas go as they are.
        quillow_page_present(m_frame.get(), m_width, m_height, m_areas.data(), int(m_merged.size()));
    }

    // One event from the page, or the timer: one turn of the loop.
    void Deliver(int kind, int code, int shift, int x, int y)
    {
        PlatformEvent event;
        switch (kind) {
        case PageTimerRang: Turn({}); return;
        case PageKeyDown:
            event = { PlatformEvent::Kind::KeyDown };
            event.Key = VirtualKeyFromKeyCode(code);
            event.Shift = ShiftFromPage(shift);
            break;
        case PageMouseDown:
            event = { PlatformEvent::Kind::MouseDown };
            event.Button = ButtonFromPage(code);
            event.Shift = ShiftFromPage(shift);
            event.X = x;
            event.Y = y;
            break;
        case PageResized:
            if (x == m_width && y == m_height)
                return;
            ResizeFrame(x, y);
            quillow_page_size_canvas(m_width, m_height);
            event = { PlatformEvent::Kind::Resized };
            event.X = m_width;
            event.Y = m_height;
            break;
        case PageShown: event = { PlatformEvent::Kind::Exposed }; break;
        default: return;
        }
        Turn({ &event, 1 });
    }

private:
    void Turn(std::span<const PlatformEvent> events) { Arm(m_turn(events)); }

    void Arm(std::optional<int64_t> deadlineNs)
    {
        if (!deadlineNs) {
            quillow_page_arm(-1);
            return;
        }
        // Browsers time in whole milliseconds and cut the fraction: round
        // up, since an early wake only means a turn that finds nothing due.
        const int64_t leftNs = std::max<int64_t>(0, *deadlineNs - NowNs());
        quillow_page_arm(int((leftNs + 999'999) / 1'000'000));
    }

    void ResizeFrame(int32_t width, int32_t height)
    {
        m_width = width;
        m_height = height;
        // Not cleared: the full repaint that follows a new frame paints
        // every pixel, and clearing a large frame would cost as much again.
        m_frame.reset(new uint32_t[std::size_t(width) * std::size_t(height)]);
    }

    LoopTurn m_turn;
    bool m_runsTheTurns { false };
    int32_t m_width { 0 };
    int32_t m_height { 0 };
    std::unique_ptr<uint32_t[]> m_frame;
    std::vector<int32_t> m_areas;
    std::vector<Rect> m_merged;
};

} // namespace

// Called by the page for each of its events and when the timer rings.
extern "C" EMSCRIPTEN_KEEPALIVE void quillow_page_event(int kind, int code, int shift, int x, int y)
{
    if (TheBackend)
        TheBackend->Deliver(kind, code, shift, x, y);
}

std::unique_ptr<Backend> CreatePlatformBackend(const PlatformOptions& /*options*/)
{
    // The browser decides how CSS pixels map to the screen; the frame keeps
    // one pixel per CSS pixel, so a scale has no meaning here.
    return std::make_unique<WebBackend>();
}
