// The SDL2 backend, for Linux desktops (X11 or Wayland through SDL).
//
// Supports: one resizable window at a given place, its frame shown through the
// window surface (software, no GL context), key presses with auto-repeat,
// left/right/middle/extra mouse buttons, resizing, exposing and closing, a
// monotonic clock, and a blocking wait for the next event or deadline.
// Does not support: text input, mouse motion or wheel (nothing here uses them,
// and ignoring them saves wake-ups).

#include "Backend.h"

#include <SDL.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// One table from SDL's keys to virtual-key codes.
uint16_t VirtualKeyFromSdl(SDL_Keycode key)
{
    if (key >= SDLK_a && key <= SDLK_z)
        return uint16_t(VirtualKey::LetterA + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9)
        return uint16_t(VirtualKey::Digit0 + (key - SDLK_0));
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return uint16_t(VirtualKey::F1 + (key - SDLK_F1));
    switch (key) {
    case SDLK_SPACE: return VirtualKey::Space;
    case SDLK_RETURN: return VirtualKey::Return;
    case SDLK_KP_ENTER: return VirtualKey::Return;
    case SDLK_ESCAPE: return VirtualKey::Escape;
    case SDLK_TAB: return VirtualKey::Tab;
    case SDLK_BACKSPACE: return VirtualKey::Back;
    case SDLK_PAUSE: return VirtualKey::Pause;
    case SDLK_LSHIFT: return VirtualKey::Shift;
    case SDLK_RSHIFT: return VirtualKey::Shift;
    case SDLK_LCTRL: return VirtualKey::Control;
    case SDLK_RCTRL: return VirtualKey::Control;
    case SDLK_LALT: return VirtualKey::Menu;
    case SDLK_RALT: return VirtualKey::Menu;
    case SDLK_PAGEUP: return VirtualKey::Prior;
    case SDLK_PAGEDOWN: return VirtualKey::Next;
    case SDLK_END: return VirtualKey::End;
    case SDLK_HOME: return VirtualKey::Home;
    case SDLK_LEFT: return VirtualKey::Left;
    case SDLK_UP: return VirtualKey::Up;
    case SDLK_RIGHT: return VirtualKey::Right;
    case SDLK_DOWN: return VirtualKey::Down;
    case SDLK_INSERT: return VirtualKey::Insert;
    case SDLK_DELETE: return VirtualKey::Delete;
    default: return VirtualKey::Unknown;
    }
}

TShiftState ShiftFromSdl(Uint16 mod)
{
    return { (mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0, (mod & KMOD_ALT) != 0 };
}

bool ButtonFromSdl(Uint8 button, TMouseButton& result)
{
    switch (button) {
    case SDL_BUTTON_LEFT: result = TMouseButton::mbLeft; return true;
    case SDL_BUTTON_RIGHT: result = TMouseButton::mbRight; return true;
    case SDL_BUTTON_MIDDLE: result = TMouseButton::mbMiddle; return true;
    case SDL_BUTTON_X1: result = TMouseButton::mbExtra1; return true;
    case SDL_BUTTON_X2: result = TMouseButton::mbExtra2; return true;
    default: return false;
    }
}

EPlatformError SdlError(const char* what)
{
    return EPlatformError(std::string(what) + " failed: " + SDL_GetError());
}

// A player's Ctrl+C and a session's SIGTERM end the game at once, with the
// exit code of a normal end. SDL's own handlers only queue a quit event, which
// nobody reads while a call into Xlib waits for an X server that does not
// answer; ending the process from the handler works at any moment. The game
// keeps nothing that must be saved, and the server frees the window when the
// connection goes.
extern "C" void EndOnSignal(int /*signal*/)
{
    _exit(0);
}

void EndOnSignals()
{
    struct sigaction action {};
    action.sa_handler = EndOnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// SDL reaches for the session bus (for input methods), and libdbus, finding
// none named, runs dbus-launch, which starts a bus daemon that outlives the
// game. Quillow needs no bus, so where none is set we say there is none.
void DeclineSessionBus()
{
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
}

bool SameDriver(std::string_view a, const char* b)
{
    return a.size() == std::strlen(b) && SDL_strncasecmp(a.data(), b, a.size()) == 0;
}

// SDL's drivers that open no window anyone can see.
bool ShowsNothing(std::string_view driver)
{
    return SameDriver(driver, "dummy") || SameDriver(driver, "offscreen") || SameDriver(driver, "evdev");
}

// SDL takes a list of drivers separated by commas, and tries them in order.
std::vector<std::string> SplitDrivers(const std::string& list)
{
    std::vector<std::string> drivers;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(',', start), list.size());
        if (end > start)
            drivers.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return drivers;
}

// The drivers SDL may try, in order: SDL_VIDEODRIVER if the player set it,
// otherwise the display server the session names. Left to itself, SDL probes
// the others too (each may print its own complaints) and falls back to drivers
// that show nothing, and a game nobody can see should fail instead.
std::string ChooseDrivers()
{
    if (const char* chosen = SDL_getenv("SDL_VIDEODRIVER"); chosen && *chosen)
        return chosen;
    if (SDL_getenv("DISPLAY"))
        return "x11";
    if (SDL_getenv("WAYLAND_DISPLAY"))
        return "wayland";
    throw EPlatformError("cannot open the display: neither DISPLAY nor WAYLAND_DISPLAY is set");
}

// Refuses, before SDL tries anything, a driver that this SDL does not have or
// that would show nothing.
void CheckDrivers(const std::string& list)
{
    std::vector<std::string> usable;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i)
        if (!ShowsNothing(SDL_GetVideoDriver(i)))
            usable.push_back(SDL_GetVideoDriver(i));
    std::string names;
    for (const std::string& name : usable)
        names += (names.empty() ? "" : ", ") + name;

    const std::vector<std::string> drivers = SplitDrivers(list);
    if (drivers.empty())
        throw EPlatformError("SDL_VIDEODRIVER=" + list + ": names no video driver (SDL here has " + names + ")");
    for (const std::string& driver : drivers) {
        if (ShowsNothing(driver))
            throw EPlatformError("SDL_VIDEODRIVER=" + list + ": the " + driver
                + " video driver shows no window (SDL here has " + names + ")");
        if (std::none_of(usable.begin(), usable.end(), [&](const std::string& name) { return SameDriver(driver, name.c_str()); }))
            throw EPlatformError("SDL_VIDEODRIVER=" + list + ": no video driver " + driver + " (SDL here has " + names + ")");
    }
}

// The Wayland display the library would connect to.
std::string WaylandDisplayName()
{
    const char* name = SDL_getenv("WAYLAND_DISPLAY");
    return name && *name ? name : "wayland-0";
}

// Why the Wayland display cannot be reached, where we can tell beforehand. The
// library would print its own complaint about a missing XDG_RUNTIME_DIR, and
// saying it ourselves keeps to one line.
std::optional<std::string> WaylandObstacle()
{
    const char* runtime = SDL_getenv("XDG_RUNTIME_DIR");
    if (WaylandDisplayName().front() != '/' && (!runtime || !*runtime))
        return "XDG_RUNTIME_DIR is not set";
    return std::nullopt;
}

// One line that names what could not be opened: each display tried, by the
// driver that tried it, and SDL's own reason when it says more than that the
// driver is not available.
std::string OpenFailure(const std::string& list, const std::string& sdlError)
{
    std::string what;
    for (const std::string& driver : SplitDrivers(list)) {
        what += what.empty() ? "cannot open " : ", nor ";
        if (SameDriver(driver, "x11")) {
            const char* display = SDL_getenv("DISPLAY");
            what += display && *display ? std::string("the X display ") + display : "an X display: DISPLAY is not set";
        } else if (SameDriver(driver, "wayland")) {
            what += "the Wayland display " + WaylandDisplayName();
            if (const std::optional<std::string> obstacle = WaylandObstacle())
                what += ": " + *obstacle;
        } else {
            what += "the display of the " + driver + " video driver";
        }
    }
    if (!sdlError.empty() && sdlError.find("not available") == std::string::npos)
        what += ": " + sdlError;
    return what;
}

// The largest client area, on each side, that the game holds a frame for:
// 1 GiB of frame. Past 2 GiB SDL cannot make a window surface at all (it counts
// the bytes in an int), and a window that large was asked for by a program or a
// span of many monitors, not by a player. Given a larger window, the game makes
// it this size and plays on, rather than end.
constexpr int MaxClientSidePx = 16384;

class SdlBackend final : public Backend {
public:
    SdlBackend()
    {
        // The window surface without GL: a tenth of the CPU and memory of the
        // accelerated path for a frame this small.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        // Quillow is played with the keyboard and the mouse, which keep the
        // screen awake by themselves; a frozen game left alone should let the
        // screensaver come on. SDL turns it off by default, for joysticks.
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
        // A windowed game stepping ten times a second has no reason to ask the
        // compositor to stop compositing, which on some desktops makes the
        // whole screen flicker while the window is open.
        SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        EndOnSignals();
        DeclineSessionBus();

        const std::string drivers = ChooseDrivers();
        CheckDrivers(drivers);
        // A Wayland display that cannot be reached is not tried at all, so
        // that the library prints no complaint of its own.
        std::string tried;
        for (const std::string& driver : SplitDrivers(drivers))
            if (!SameDriver(driver, "wayland") || !WaylandObstacle())
                tried += (tried.empty() ? "" : ",") + driver;
        if (tried.empty())
            throw EPlatformError(OpenFailure(drivers, {}));
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, tried.c_str(), SDL_HINT_OVERRIDE);
        // Only video: an initialised joystick or sensor subsystem would turn
        // the blocking wait into polling.
        if (SDL_Init(SDL_INIT_VIDEO) != 0)
            throw EPlatformError(OpenFailure(drivers, SDL_GetError()));
        SDL_EventState(SDL_MOUSEMOTION, SDL_IGNORE);
        SDL_EventState(SDL_MOUSEWHEEL, SDL_IGNORE);
        SDL_EventState(SDL_TEXTINPUT, SDL_IGNORE);
        SDL_EventState(SDL_TEXTEDITING, SDL_IGNORE);
        SDL_EventState(SDL_KEYUP, SDL_IGNORE);
        SDL_EventState(SDL_MOUSEBUTTONUP, SDL_IGNORE);
        m_frequency = SDL_GetPerformanceFrequency();
    }

    // The backend lives until the process ends, and the window and SDL are
    // left to the end of the process rather than torn down here. SDL on X11
    // wakes its own wait by sending an event to the window over a second
    // connection to the server; the window's last event (the close) sends one.
    // Nothing orders that connection against the one that destroys the window,
    // so the server may find the window gone, and the error, read when SDL_Quit
    // closes the second connection, ends the process with exit code 1. When the
    // process exits, the server frees the window and both connections itself,
    // and an error for a client that has gone is reported to nobody.
    ~SdlBackend() override = default;

    void OpenWindow(const WindowSettings& settings) override
    {
        m_window = SDL_CreateWindow(settings.Caption.c_str(), settings.Left, settings.Top, settings.ClientWidth,
            settings.ClientHeight, SDL_WINDOW_RESIZABLE);
        if (!m_window)
            throw SdlError("SDL_CreateWindow");
        SDL_StopTextInput();
        // Window managers then keep the window to a size the game can show.
        SDL_SetWindowMaximumSize(m_window, MaxClientSidePx, MaxClientSidePx);
        if (!settings.Icon.Pixels.empty())
            SetIcon(settings.Icon);
        FetchSurface();
    }

    int64_t NowNs() override
    {
        const Uint64 ticks = SDL_GetPerformanceCounter();
        // Split to keep the product inside 64 bits.
        const Uint64 seconds = ticks / m_frequency;
        const Uint64 rest = ticks % m_frequency;
        return int64_t(seconds * 1'000'000'000 + rest * 1'000'000'000 / m_frequency);
    }

    bool WaitEvent(std::optional<int64_t> deadlineNs, PlatformEvent& event) override
    {
        for (;;) {
            SDL_Event sdl;
            int got = 0;
            if (!deadlineNs) {
                got = SDL_WaitEvent(&sdl);
                if (!got)
                    throw SdlError("SDL_WaitEvent");
            } else {
                const int64_t leftNs = *deadlineNs - NowNs();
                if (leftNs <= 0)
                    return SDL_PollEvent(&sdl) && Translate(sdl, event) ? true : false;
                // Round up: waking a little late is harmless, waking early
                // would mean a second wait.
                got = SDL_WaitEventTimeout(&sdl, int((leftNs + 999'999) / 1'000'000));
                if (!got) {
                    if (NowNs() >= *deadlineNs)
                        return false;
                    continue;
                }
            }
            if (Translate(sdl, event))
                return true;
        }
    }

    FrameView Frame() override
    {
        if (m_direct)
            return { static_cast<uint32_t*>(m_surface->pixels), m_surface->w, m_surface->h, m_surface->pitch / 4 };
        return { m_buffer.data(), m_surface->w, m_surface->h, m_surface->w };
    }

    void Present(std::span<const Rect> areas) override
    {
        m_rects.clear();
        for (const Rect& area : areas)
            m_rects.push_back({ area.Left, area.Top, area.Width, area.Height });
        if (!m_direct) {
            // A window surface of another pixel format: convert the frame.
            SDL_ConvertPixels(m_surface->w, m_surface->h, SDL_PIXELFORMAT_RGB888, m_buffer.data(), m_surface->w * 4,
                m_surface->format->format, m_surface->pixels, m_surface->pitch);
        }
        if (SDL_UpdateWindowSurfaceRects(m_window, m_rects.data(), int(m_rects.size())) != 0) {
            // The surface goes stale when the window changes size before the
            // resize event has been read; show the whole frame next time.
            FetchSurface();
        }
    }

private:
    bool Translate(const SDL_Event& sdl, PlatformEvent& event)
    {
        switch (sdl.type) {
        case SDL_QUIT:
            event = { PlatformEvent::Kind::Quit };
            return true;
        case SDL_KEYDOWN:
            event = { PlatformEvent::Kind::KeyDown };
            event.Key = VirtualKeyFromSdl(sdl.key.keysym.sym);
            event.Shift = ShiftFromSdl(sdl.key.keysym.mod);
            return true;
        case SDL_MOUSEBUTTONDOWN:
            event = { PlatformEvent::Kind::MouseDown };
            if (!ButtonFromSdl(sdl.button.button, event.Button))
                return false;
            event.Shift = ShiftFromSdl(Uint16(SDL_GetModState()));
            event.X = sdl.button.x;
            event.Y = sdl.button.y;
            return true;
        case SDL_WINDOWEVENT:
            switch (sdl.window.event) {
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                FetchSurface();
                event = { PlatformEvent::Kind::Resized };
                event.X = m_surface->w;
                event.Y = m_surface->h;
                return true;
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_RESTORED:
                event = { PlatformEvent::Kind::Exposed };
                return true;
            case SDL_WINDOWEVENT_CLOSE:
                event = { PlatformEvent::Kind::Quit };
                return true;
            default:
                return false;
            }
        default:
            return false;
        }
    }

    void FetchSurface()
    {
        int width = 0;
        int height = 0;
        SDL_GetWindowSize(m_window, &width, &height);
        if (width > MaxClientSidePx || height > MaxClientSidePx)
            SDL_SetWindowSize(m_window, std::min(width, MaxClientSidePx), std::min(height, MaxClientSidePx));
        m_surface = SDL_GetWindowSurface(m_window);
        // Memory may run out for a smaller frame too. Halving the window until
        // a frame fits keeps the game going where ending it would help nobody.
        while (!m_surface && (width > 1 || height > 1)) {
            SDL_GetWindowSize(m_window, &width, &height);
            width = std::max(1, width / 2);
            height = std::max(1, height / 2);
            SDL_SetWindowSize(m_window, width, height);
            m_surface = SDL_GetWindowSurface(m_window);
        }
        if (!m_surface)
            throw SdlError("SDL_GetWindowSurface");
        // Paint straight into the surface when it already has our layout.
        const Uint32 format = m_surface->format->format;
        m_direct = (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) && m_surface->pitch % 4 == 0;
        if (m_direct)
            m_buffer = {};
        else
            m_buffer.assign(std::size_t(m_surface->w) * std::size_t(m_surface->h), 0);
    }

    void SetIcon(const Bitmap& icon)
    {
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(icon.Pixels.data()), icon.Width,
            icon.Height, 32, icon.Width * 4, SDL_PIXELFORMAT_ARGB8888);
        if (surface) {
            SDL_SetWindowIcon(m_window, surface);
            SDL_FreeSurface(surface);
        }
    }

    SDL_Window* m_window { nullptr };
    SDL_Surface* m_surface { nullptr };
    bool m_direct { false };
    std::vector<uint32_t> m_buffer;
    std::vector<SDL_Rect> m_rects;
    Uint64 m_frequency { 1 };
};

} // namespace

std::unique_ptr<Backend> CreatePlatformBackend(const PlatformOptions& /*options*/)
{
    return std::make_unique<SdlBackend>();
}
