// The browser backend, for the page built with emscripten.
//
// Supports: one window that is the page's canvas inside a frame the player can
// resize; the caption as the document's title and the icon as the page's icon;
// the frame shown one pixel per CSS pixel, only the areas presented; key presses
// with auto-repeat; left, right, middle and the two extra mouse buttons, and a
// touch or pen tap as a left press; a monotonic clock; and a blocking wait for
// the next page event or deadline. The wait suspends the program (emscripten's
// ASYNCIFY) and gives the browser back its thread, so the toolkit keeps one
// event loop on every platform.
// Does not support: text input, mouse motion or wheel, or closing: a page
// cannot be closed from inside, and the program simply ends with the tab.
//
// The JavaScript lives here, in EM_JS functions, beside the C++ that calls it.
// It is kept to what only the page can do: listening, waiting, and copying
// pixels to the canvas. Each EM_JS body becomes one line of JavaScript, so
// every statement ends with a semicolon.

#include "Backend.h"

#include <emscripten.h>
#include <emscripten/em_js.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

// What the page's listeners queue, as six integers an event.
enum PageEventKind : int32_t {
    PageKeyDown = 1, // key code, modifiers
    PageMouseDown = 2, // button, modifiers, x, y
    PageResized = 3, // width, height
    PageShown = 4, // the page is visible again
};

// Sets up the page: the canvas, its listeners, the timer and the size. Returns
// 0 when the page has no canvas for the game, -1 when the canvas gives no 2D
// context, 1 when all is well.
// The timer runs in a dedicated worker, whose timers the browser does not slow
// down while the tab is hidden, so the game keeps ten steps a second there as
// a desktop window does when covered. Until the worker is there, or where none
// can be made, the page's own timer serves.
// Presses: mousedown reports a second button pressed while another is held,
// so it serves the mouse, and pointerdown serves touch and pen. Preventing the
// default of pointerdown also keeps the browser from making mouse events of a
// touch, so a tap counts once.
// clang-format off
EM_JS(int, PageOpen, (const char* caption, int width, int height), {
    const canvas = document.getElementById("canvas");
    if (!canvas)
        return 0;
    const context = canvas.getContext("2d", { alpha: false });
    if (!context)
        return -1;
    const frame = canvas.parentElement;
    const page = {
        canvas: canvas, context: context, frame: frame, queue: [], wake: null,
        width: width, height: height, worker: null, workerFailed: false, sequence: 0, deadline: null,
        timeout: 0
    };
    Module.page = page;
    document.title = UTF8ToString(caption);

    page.push = function(event) {
        page.queue.push(event);
        if (page.wake) {
            const wake = page.wake;
            page.wake = null;
            page.deadline = null;
            wake();
        }
    };
    // Starting a worker takes the page's thread for some milliseconds, so it
    // waits until the first frame is shown; the waits armed before it use the
    // page's own timer. A page hidden before then starts it at once, since
    // its own timer would be slowed down.
    page.startWorker = function() {
        if (page.worker || page.workerFailed)
            return;
        try {
            const source = "let t = 0; onmessage = function(e) { clearTimeout(t);"
                + " const delay = Math.max(0, Math.ceil(e.data[1] - performance.timeOrigin - performance.now()));"
                + " t = setTimeout(function() { postMessage(e.data[0]); }, delay); };";
            const worker = new Worker(URL.createObjectURL(new Blob([source], { type: "text/javascript" })));
            worker.onmessage = function(e) { page.ring(e.data); };
            worker.onerror = function() { page.worker = null; page.workerFailed = true; page.arm(0); };
            page.worker = worker;
            // The wait in progress, if any, is the worker's too.
            if (page.wake && page.deadline !== null)
                worker.postMessage([page.sequence, page.deadline]);
        } catch (error) {
            page.workerFailed = true;
        }
    };
    page.arm = function(delayMs) {
        if (document.hidden)
            page.startWorker();
        page.sequence += 1;
        // The deadline itself, on the clock the page and the worker share: a
        // worker still starting would otherwise count the delay from later on.
        page.deadline = performance.timeOrigin + performance.now() + delayMs;
        if (page.worker) {
            page.worker.postMessage([page.sequence, page.deadline]);
        } else {
            clearTimeout(page.timeout);
            const sequence = page.sequence;
            page.timeout = setTimeout(function() { page.ring(sequence); }, delayMs);
        }
    };
    page.ring = function(sequence) {
        if (sequence === page.sequence && page.wake) {
            const wake = page.wake;
            page.wake = null;
            page.deadline = null;
            wake();
        }
    };
    setTimeout(page.startWorker, 0);

    const shift = function(e) { return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0); };
    const place = function(e) {
        const rect = canvas.getBoundingClientRect();
        const x = rect.width > 0 ? (e.clientX - rect.left) * canvas.width / rect.width : 0;
        const y = rect.height > 0 ? (e.clientY - rect.top) * canvas.height / rect.height : 0;
        return [Math.floor(x), Math.floor(y)];
    };
    const focus = function() { canvas.focus({ preventScroll: true }); };
    canvas.addEventListener("keydown", function(e) {
        // Tab still moves the focus; no other key scrolls or navigates.
        if (e.key !== "Tab")
            e.preventDefault();
        page.push([1, e.keyCode, shift(e), 0, 0, 0]);
    });
    canvas.addEventListener("mousedown", function(e) {
        e.preventDefault();
        focus();
        const at = place(e);
        page.push([2, e.button, shift(e), at[0], at[1], 0]);
    });
    canvas.addEventListener("pointerdown", function(e) {
        if (e.pointerType === "mouse")
            return;
        e.preventDefault();
        focus();
        const at = place(e);
        page.push([2, 0, shift(e), at[0], at[1], 0]);
    });
    // The right button opens no menu; the back and forward buttons navigate on
    // their release unless it is prevented.
    canvas.addEventListener("contextmenu", function(e) { e.preventDefault(); });
    canvas.addEventListener("mouseup", function(e) { e.preventDefault(); });
    canvas.addEventListener("pointerup", function(e) { e.preventDefault(); });
    canvas.addEventListener("auxclick", function(e) { e.preventDefault(); });

    // The frame's content box is the client area. Its size changes queue one
    // resize; the canvas itself follows when the program takes the event, in
    // the same task as the repaint, so the picture does not flicker.
    if (frame && typeof ResizeObserver === "function") {
        new ResizeObserver(function() {
            const newWidth = Math.max(1, Math.round(frame.clientWidth));
            const newHeight = Math.max(1, Math.round(frame.clientHeight));
            const last = page.queue.length ? page.queue[page.queue.length - 1] : null;
            if (last && last[0] === 3) {
                last[3] = newWidth;
                last[4] = newHeight;
            } else if (newWidth !== page.width || newHeight !== page.height) {
                page.push([3, 0, 0, newWidth, newHeight, 0]);
            }
            page.width = newWidth;
            page.height = newHeight;
        }).observe(frame);
    }
    document.addEventListener("visibilitychange", function() {
        if (document.visibilityState === "visible")
            page.push([4, 0, 0, 0, 0, 0]);
        else
            page.startWorker();
    });

    canvas.width = width;
    canvas.height = height;
    if (frame) {
        frame.style.width = width + "px";
        frame.style.height = height + "px";
    }
    focus();
    return 1;
});

// Takes the oldest queued event into `event` (six integers); false when none.
EM_JS(int, PageTakeEvent, (int32_t* event), {
    const page = Module.page;
    if (!page.queue.length)
        return 0;
    HEAP32.set(page.queue.shift(), event >> 2);
    return 1;
});

// Waits for the next event, or at most delayMs when that is not negative.
EM_ASYNC_JS(void, PageWait, (int delayMs), {
    const page = Module.page;
    if (page.queue.length)
        return;
    await new Promise(function(resolve) {
        page.wake = resolve;
        if (delayMs >= 0)
            page.arm(delayMs);
    });
});

// The canvas's backing store takes the client area's size; that clears it, and
// the full repaint that follows the resize fills it again.
EM_JS(void, PageSizeCanvas, (int width, int height), {
    const page = Module.page;
    page.canvas.width = width;
    page.canvas.height = height;
});

// Shows areas of the frame: `pixels` is the whole frame in the canvas's RGBA
// bytes, `width` by `height`, and `areas` holds each area's {left, top, width,
// height}. The picture over the frame's bytes is made once and kept, until
// the frame moves or memory grows (which replaces the buffer under it), and
// each area goes to the canvas as a dirty rectangle of it, so a tick neither
// allocates nor copies anything outside the areas.
EM_JS(void, PagePresent, (const uint8_t* pixels, int width, int height, const int32_t* areas, int count), {
    const page = Module.page;
    let picture = page.picture;
    if (!picture || page.picturePixels !== pixels || picture.width !== width || picture.height !== height
        || picture.data.buffer !== HEAPU8.buffer) {
        picture = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4), width, height);
        page.picture = picture;
        page.picturePixels = pixels;
    }
    const at = areas >> 2;
    for (let i = 0; i < count; ++i) {
        const area = at + 4 * i;
        page.context.putImageData(picture, 0, 0, HEAP32[area], HEAP32[area + 1], HEAP32[area + 2], HEAP32[area + 3]);
    }
});

// The page's icon, from an RGBA picture.
// Encoding it waits until the first frame is shown.
EM_JS(void, PageSetIcon, (const uint8_t* pixels, int width, int height), {
    const rgba = new Uint8ClampedArray(HEAPU8.slice(pixels, pixels + width * height * 4).buffer);
    setTimeout(function() {
        const picture = document.createElement("canvas");
        picture.width = width;
        picture.height = height;
        const context = picture.getContext("2d");
        if (!context)
            return;
        context.putImageData(new ImageData(rgba, width, height), 0, 0);
        let link = document.querySelector("link[rel~=icon]");
        if (!link) {
            link = document.createElement("link");
            link.rel = "icon";
            document.head.appendChild(link);
        }
        link.href = picture.toDataURL("image/png");
    }, 0);
});
// clang-format on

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

Rect Union(const Rect& a, const Rect& b)
{
    const int32_t left = std::min(a.Left, b.Left);
    const int32_t top = std::min(a.Top, b.Top);
    return { left, top, std::max(a.Right(), b.Right()) - left, std::max(a.Bottom(), b.Bottom()) - top };
}

// Frame pixels 0x00RRGGBB become the canvas's bytes R, G, B, A.
uint32_t RgbaFromFrame(uint32_t pixel)
{
    return ((pixel >> 16) & 0xFFu) | (pixel & 0xFF00u) | ((pixel & 0xFFu) << 16) | 0xFF000000u;
}

class WebBackend final : public Backend {
public:
    void OpenWindow(const WindowSettings& settings) override
    {
        const int opened = PageOpen(settings.Caption.c_str(), settings.ClientWidth, settings.ClientHeight);
        if (opened == 0)
            throw EPlatformError("the page has no canvas for the game");
        if (opened < 0)
            throw EPlatformError("the browser gives the canvas no 2D drawing context");
        ResizeFrame(settings.ClientWidth, settings.ClientHeight);

        if (!settings.Icon.Pixels.empty()) {
            // The icon's words are 0xAARRGGBB: keep their alpha.
            std::vector<uint32_t> icon(settings.Icon.Pixels.size());
            for (std::size_t i = 0; i < icon.size(); ++i)
                icon[i] = (RgbaFromFrame(settings.Icon.Pixels[i]) & 0x00FFFFFFu) | (settings.Icon.Pixels[i] & 0xFF000000u);
            PageSetIcon(reinterpret_cast<const uint8_t*>(icon.data()), settings.Icon.Width, settings.Icon.Height);
        }
    }

    int64_t NowNs() override { return int64_t(emscripten_get_now() * 1e6); }

    bool WaitEvent(std::optional<int64_t> deadlineNs, PlatformEvent& event) override
    {
        for (;;) {
            if (TakeEvent(event))
                return true;
            int delayMs = -1;
            if (deadlineNs) {
                const int64_t leftNs = *deadlineNs - NowNs();
                if (leftNs <= 0)
                    return false;
                // Browsers time in whole milliseconds and cut the fraction:
                // round up, since an early wake only means a second wait.
                delayMs = int((leftNs + 999'999) / 1'000'000);
            }
            PageWait(delayMs);
        }
    }

    FrameView Frame() override { return { m_frame.data(), m_width, m_height, m_width }; }

    void Present(std::span<const Rect> areas) override
    {
        // A box that moved leaves an area that mostly overlaps the one it
        // enters: one copy of both costs less than two.
        m_merged.assign(areas.begin(), areas.end());
        for (std::size_t i = 0; i < m_merged.size(); ++i) {
            for (std::size_t j = i + 1; j < m_merged.size(); ++j) {
                const Rect both = Union(m_merged[i], m_merged[j]);
                if (Size(both) <= Size(m_merged[i]) + Size(m_merged[j])) {
                    m_merged[i] = both;
                    m_merged.erase(m_merged.begin() + std::ptrdiff_t(j));
                    j = i;
                }
            }
        }
        m_areas.clear();
        for (const Rect& area : m_merged) {
            for (int32_t y = area.Top; y < area.Bottom(); ++y) {
                const std::size_t row = std::size_t(y) * std::size_t(m_width);
                for (int32_t x = area.Left; x < area.Right(); ++x)
                    m_rgba[row + std::size_t(x)] = RgbaFromFrame(m_frame[row + std::size_t(x)]);
            }
            m_areas.insert(m_areas.end(), { area.Left, area.Top, area.Width, area.Height });
        }
        PagePresent(reinterpret_cast<const uint8_t*>(m_rgba.data()), m_width, m_height, m_areas.data(),
            int(m_merged.size()));
    }

private:
    bool TakeEvent(PlatformEvent& event)
    {
        int32_t values[6] {};
        while (PageTakeEvent(values)) {
            const TShiftState shift { (values[2] & 1) != 0, (values[2] & 2) != 0, (values[2] & 4) != 0 };
            switch (values[0]) {
            case PageKeyDown:
                event = { PlatformEvent::Kind::KeyDown };
                event.Key = VirtualKeyFromKeyCode(values[1]);
                event.Shift = shift;
                return true;
            case PageMouseDown:
                event = { PlatformEvent::Kind::MouseDown };
                event.Button = ButtonFromPage(values[1]);
                event.Shift = shift;
                event.X = values[3];
                event.Y = values[4];
                return true;
            case PageResized:
                if (values[3] == m_width && values[4] == m_height)
                    continue;
                ResizeFrame(values[3], values[4]);
                PageSizeCanvas(m_width, m_height);
                event = { PlatformEvent::Kind::Resized };
                event.X = m_width;
                event.Y = m_height;
                return true;
            case PageShown: event = { PlatformEvent::Kind::Exposed }; return true;
            default: continue;
            }
        }
        return false;
    }

    void ResizeFrame(int32_t width, int32_t height)
    {
        m_width = width;
        m_height = height;
        const std::size_t size = std::size_t(width) * std::size_t(height);
        m_frame.assign(size, 0);
        m_rgba.assign(size, 0);
    }

    int32_t m_width { 0 };
    int32_t m_height { 0 };
    std::vector<uint32_t> m_frame;
    // The frame in the canvas's byte order, kept up to date where presented.
    std::vector<uint32_t> m_rgba;
    std::vector<int32_t> m_areas;
    std::vector<Rect> m_merged;
};

} // namespace

std::unique_ptr<Backend> CreatePlatformBackend(const PlatformOptions& /*options*/)
{
    // The browser decides how CSS pixels map to the screen; the frame keeps
    // one pixel per CSS pixel, so a scale has no meaning here.
    return std::make_unique<WebBackend>();
}
