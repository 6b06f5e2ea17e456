// The X11 backend, for Linux desktops, through SDL2.
//
// Supports: one resizable window at a given place, its frame shown through the
// window surface on X11 (software, no GL context) and through SDL's renderer
// elsewhere, a whole-number scale from game pixels to screen pixels, key
// presses with auto-repeat, left/right/middle/extra mouse buttons, resizing,
// exposing and closing, a monotonic clock, and a blocking wait for the next
// event or deadline.
// Does not support: text input, mouse motion or wheel (nothing here uses them,
// and ignoring them saves wake-ups).

#include "Backend.h"

#include <SDL.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Last, because Xlib's macros (None, Bool, Status...) would clash with names
// above.
#include <X11/Xlib.h>
#include <X11/Xresource.h>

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
    const char* reason = SDL_GetError();
    if (!reason || !*reason) {
        const char* driver = SDL_GetCurrentVideoDriver();
        return EPlatformError(std::string(what) + " failed, and SDL's " + (driver ? driver : "video")
            + " driver gave no reason");
    }
    return EPlatformError(std::string(what) + " failed: " + reason);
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
    // With both servers named, X11 comes first, because its window surface is
    // the cheaper way to show a frame, and Wayland is tried when the X display
    // cannot be opened.
    if (SDL_getenv("DISPLAY"))
        return SDL_getenv("WAYLAND_DISPLAY") ? "x11,wayland" : "x11";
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

// The scale a desktop on X11 asks of its programs: Xft.dpi among the root
// window's resources, which desktops set for dense screens, over the 96 dpi of
// an ordinary one. SDL has no call for this: SDL_GetDisplayDPI measures the
// monitor instead, and reports nothing at all on many servers. Reading the
// resources takes a connection of our own, closed again at once, because
// SDL's connection is not reachable before a window exists. 1 when unset.
int XftScale()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    int scale = 1;
    if (const char* resources = XResourceManagerString(display)) {
        XrmInitialize();
        if (XrmDatabase database = XrmGetStringDatabase(resources)) {
            char* type = nullptr;
            XrmValue value {};
            if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
                const double dpi = std::strtod(value.addr, nullptr);
                if (dpi > 0 && dpi < 96 * 16)
                    scale = std::max(1, int(std::lround(dpi / 96)));
            }
            XrmDestroyDatabase(database);
        }
    }
    XCloseDisplay(display);
    return scale;
}

// The window's scale, size and place: the player's scale (--scale, then
// QUILLOW_SCALE), else on X11 the desktop's, when no Wayland compositor hosts
// the session (one that does scales X11 windows itself), else 1; fitted into
// the usable area of the display the window opens on.
WindowFit ChooseFit(const PlatformOptions& options, const WindowSettings& settings)
{
    int desktopScale = 1;
    if (options.Scale <= 0) {
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver && std::strcmp(driver, "x11") == 0 && !SDL_getenv("WAYLAND_DISPLAY"))
            desktopScale = XftScale();
    }
    const Rect client { settings.Left, settings.Top, settings.ClientWidth, settings.ClientHeight };
    std::optional<Rect> usable;
    const SDL_Point place { settings.Left, settings.Top };
    SDL_Rect bounds {};
    if (SDL_GetDisplayUsableBounds(std::max(0, SDL_GetPointDisplayIndex(&place)), &bounds) == 0)
        usable = Rect { bounds.x, bounds.y, bounds.w, bounds.h };
    return FitWindow(client, ChooseScale(options, desktopScale), usable);
}

// How the frame reaches the window. The frame stays in game pixels; showing
// it enlarges it by the scale.
class Screen {
public:
    virtual ~Screen() = default;
    // Follows the window's size, in SDL's window units; returns the frame's
    // new size in game pixels.
    virtual void Fit(int32_t& width, int32_t& height) = 0;
    virtual FrameView Frame() = 0;
    virtual void Present(std::span<const Rect> areas) = 0;
};

// The window surface, where the video driver has one in software (x11): the
// frame goes to the X server as it is, with no GL context, at a tenth of the
// CPU and memory of the accelerated path for a frame this small.
class SurfaceScreen final : public Screen {
public:
    SurfaceScreen(SDL_Window* window, int32_t scale)
        : m_window(window)
        , m_scale(scale)
    {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }

    void Fit(int32_t& width, int32_t& height) override
    {
        int windowWidth = 0;
        int windowHeight = 0;
        SDL_GetWindowSize(m_window, &windowWidth, &windowHeight);
        if (windowWidth > MaxFrameSidePx || windowHeight > MaxFrameSidePx)
            SDL_SetWindowSize(m_window, std::min(windowWidth, MaxFrameSidePx), std::min(windowHeight, MaxFrameSidePx));
        m_surface = SDL_GetWindowSurface(m_window);
        // Memory may run out for a smaller frame too. Halving the window until
        // a frame fits keeps the game going where ending it would help nobody.
        while (!m_surface && (windowWidth > 1 || windowHeight > 1)) {
            SDL_GetWindowSize(m_window, &windowWidth, &windowHeight);
            windowWidth = std::max(1, windowWidth / 2);
            windowHeight = std::max(1, windowHeight / 2);
            SDL_SetWindowSize(m_window, windowWidth, windowHeight);
            m_surface = SDL_GetWindowSurface(m_window);
        }
        if (!m_surface)
            throw SdlError("SDL_GetWindowSurface");
        const Uint32 format = m_surface->format->format;
        m_sameLayout = (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) && m_surface->pitch % 4 == 0;
        m_width = std::max(1, m_surface->w / m_scale);
        m_height = std::max(1, m_surface->h / m_scale);
        // At scale 1 and in our layout, paint straight into the surface.
        if (m_scale == 1 && m_sameLayout)
            m_frame = {};
        else
            m_frame.assign(std::size_t(m_width) * std::size_t(m_height), 0);
        if (m_sameLayout)
            m_screen = {};
        else
            m_screen.assign(std::size_t(m_surface->w) * std::size_t(m_surface->h), 0);
        width = m_width;
        height = m_height;
    }

    FrameView Frame() override
    {
        if (m_frame.empty())
            return { static_cast<uint32_t*>(m_surface->pixels), m_surface->w, m_surface->h, m_surface->pitch / 4 };
        return { m_frame.data(), m_width, m_height, m_width };
    }

    void Present(std::span<const Rect> areas) override
    {
        m_rects.clear();
        if (m_frame.empty()) {
            for (const Rect& area : areas)
                m_rects.push_back({ area.Left, area.Top, area.Width, area.Height });
        } else {
            const FrameView screen = m_sameLayout
                ? FrameView { static_cast<uint32_t*>(m_surface->pixels), m_surface->w, m_surface->h, m_surface->pitch / 4 }
                : FrameView { m_screen.data(), m_surface->w, m_surface->h, m_surface->w };
            for (const Rect& area : areas) {
                const Rect shown = ScaleNearest(Frame(), area, m_scale, screen);
                if (!shown.IsEmpty())
                    m_rects.push_back({ shown.Left, shown.Top, shown.Width, shown.Height });
            }
            if (!m_sameLayout) {
                // A window surface of another pixel format: convert what is shown.
                const int bytesPerPixel = m_surface->format->BytesPerPixel;
                for (const SDL_Rect& rect : m_rects) {
                    SDL_ConvertPixels(rect.w, rect.h, SDL_PIXELFORMAT_RGB888,
                        &m_screen[std::size_t(rect.y) * std::size_t(m_surface->w) + std::size_t(rect.x)], m_surface->w * 4,
                        m_surface->format->format,
                        static_cast<Uint8*>(m_surface->pixels) + rect.y * m_surface->pitch + rect.x * bytesPerPixel,
                        m_surface->pitch);
                }
            }
        }
        if (SDL_UpdateWindowSurfaceRects(m_window, m_rects.data(), int(m_rects.size())) != 0) {
            // The surface goes stale when the window changes size before the
            // resize event has been read; the resize shows the whole frame.
            int32_t width = 0, height = 0;
            Fit(width, height);
        }
    }

private:
    SDL_Window* m_window;
    int32_t m_scale;
    SDL_Surface* m_surface { nullptr };
    bool m_sameLayout { false };
    int32_t m_width { 0 };
    int32_t m_height { 0 };
    std::vector<uint32_t> m_frame; // in game pixels; empty when painting into the surface
    std::vector<uint32_t> m_screen; // in screen pixels, for a surface of another layout
    std::vector<SDL_Rect> m_rects;
};

// SDL's renderer, for drivers with no software window surface (SDL 2.26's
// Wayland driver has none): the frame is a streaming texture, of which only
// the areas that changed are uploaded, and every present draws it whole,
// enlarged to the window's buffer. On Wayland that buffer has the density of
// the screen (SDL_WINDOW_ALLOW_HIGHDPI), so the compositor shows it sharp
// rather than enlarging a blurred picture itself. The renderer draws through
// GL (EGL on Wayland), in software where there is no GPU.
class RendererScreen final : public Screen {
public:
    RendererScreen(SDL_Window* window, int32_t scale)
        : m_window(window)
        , m_scale(scale)
    {
        // No vertical sync: a frame is drawn only when the game changes, ten
        // times a second at most, and waiting for the compositor would stall
        // the game while the window is hidden.
        m_renderer = SDL_CreateRenderer(window, -1, 0);
        if (!m_renderer)
            throw SdlError("SDL_CreateRenderer");
    }

    void Fit(int32_t& width, int32_t& height) override
    {
        int windowWidth = 0, windowHeight = 0;
        SDL_GetWindowSize(m_window, &windowWidth, &windowHeight);
        for (;;) {
            const int32_t newWidth = std::max(1, windowWidth / m_scale);
            const int32_t newHeight = std::max(1, windowHeight / m_scale);
            if (m_texture && newWidth == m_width && newHeight == m_height)
                break;
            if (SDL_Texture* texture
                = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, newWidth, newHeight)) {
                if (m_texture)
                    SDL_DestroyTexture(m_texture);
                m_texture = texture;
                SDL_SetTextureScaleMode(m_texture, SDL_ScaleModeNearest);
                m_width = newWidth;
                m_height = newHeight;
                m_frame.assign(std::size_t(m_width) * std::size_t(m_height), 0);
                break;
            }
            // A texture larger than GL allows or memory holds: halve the
            // window until one fits, as with the window surface.
            if (windowWidth <= 1 && windowHeight <= 1)
                throw SdlError("SDL_CreateTexture");
            windowWidth = std::max(1, windowWidth / 2);
            windowHeight = std::max(1, windowHeight / 2);
            SDL_SetWindowSize(m_window, windowWidth, windowHeight);
        }
        width = m_width;
        height = m_height;
    }

    FrameView Frame() override { return { m_frame.data(), m_width, m_height, m_width }; }

    void Present(std::span<const Rect> areas) override
    {
        for (const Rect& area : areas) {
            const Rect shown = Intersect(area, { 0, 0, m_width, m_height });
            if (shown.IsEmpty())
                continue;
            const SDL_Rect rect { shown.Left, shown.Top, shown.Width, shown.Height };
            SDL_UpdateTexture(m_texture, &rect, &m_frame[std::size_t(shown.Top) * std::size_t(m_width) + std::size_t(shown.Left)],
                m_width * 4);
        }
        // Screen pixels per game pixel: the scale times the buffer's density.
        int windowWidth = 0, windowHeight = 0, outputWidth = 0, outputHeight = 0;
        SDL_GetWindowSize(m_window, &windowWidth, &windowHeight);
        if (SDL_GetRendererOutputSize(m_renderer, &outputWidth, &outputHeight) != 0 || windowWidth <= 0)
            return;
        const int32_t pixels = m_scale * std::max(1, outputWidth / windowWidth);
        const int32_t width = m_width * pixels;
        const int32_t height = m_height * pixels;
        const SDL_Rect whole { 0, 0, m_width, m_height };
        const SDL_Rect target { 0, 0, width, height };
        SDL_RenderCopy(m_renderer, m_texture, &whole, &target);
        // A window a few pixels wider or taller than the frame: its last
        // column and row fill the rest, as on the window surface.
        if (outputWidth > width) {
            const SDL_Rect column { m_width - 1, 0, 1, m_height };
            const SDL_Rect rest { width, 0, outputWidth - width, height };
            SDL_RenderCopy(m_renderer, m_texture, &column, &rest);
        }
        if (outputHeight > height) {
            const SDL_Rect row { 0, m_height - 1, m_width, 1 };
            const SDL_Rect rest { 0, height, width, outputHeight - height };
            SDL_RenderCopy(m_renderer, m_texture, &row, &rest);
        }
        if (outputWidth > width && outputHeight > height) {
            const SDL_Rect corner { m_width - 1, m_height - 1, 1, 1 };
            const SDL_Rect rest { width, height, outputWidth - width, outputHeight - height };
            SDL_RenderCopy(m_renderer, m_texture, &corner, &rest);
        }
        SDL_RenderPresent(m_renderer);
    }

private:
    SDL_Window* m_window;
    int32_t m_scale;
    SDL_Renderer* m_renderer { nullptr };
    SDL_Texture* m_texture { nullptr };
    int32_t m_width { 0 };
    int32_t m_height { 0 };
    std::vector<uint32_t> m_frame;
};

class SdlBackend final : public Backend {
public:
    explicit SdlBackend(const PlatformOptions& options)
        : m_options(options)
    {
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
        // The game's place and size are in game pixels; the window's are in
        // SDL's window units, scale times larger.
        const WindowFit fit = ChooseFit(m_options, settings);
        m_scale = fit.Scale;
        const char* driver = SDL_GetCurrentVideoDriver();
        const bool surface = driver && std::strcmp(driver, "x11") == 0;
        Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        // The renderer draws through GL; asking for it now spares SDL making
        // the window again when the renderer is created.
        if (!surface)
            flags |= SDL_WINDOW_OPENGL;
        m_window = SDL_CreateWindow(
            settings.Caption.c_str(), fit.Place.Left, fit.Place.Top, fit.Place.Width, fit.Place.Height, flags);
        if (!m_window)
            throw SdlError("SDL_CreateWindow");
        SDL_StopTextInput();
        // Window managers then keep the window to a size the game can show.
        SDL_SetWindowMaximumSize(m_window, MaxFrameSidePx, MaxFrameSidePx);
        if (!settings.Icon.Pixels.empty())
            SetIcon(settings.Icon);
        if (surface)
            m_screen = std::make_unique<SurfaceScreen>(m_window, m_scale);
        else
            m_screen = std::make_unique<RendererScreen>(m_window, m_scale);
        m_screen->Fit(m_width, m_height);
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

    FrameView Frame() override { return m_screen->Frame(); }

    void Present(std::span<const Rect> areas) override { m_screen->Present(areas); }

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
            // A press in the last few window units beyond the frame's last
            // whole game pixel counts as on that pixel.
            event.X = std::clamp(sdl.button.x / m_scale, 0, m_width - 1);
            event.Y = std::clamp(sdl.button.y / m_scale, 0, m_height - 1);
            return true;
        case SDL_WINDOWEVENT:
            switch (sdl.window.event) {
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                m_screen->Fit(m_width, m_height);
                event = { PlatformEvent::Kind::Resized };
                event.X = m_width;
                event.Y = m_height;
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

    void SetIcon(const Bitmap& icon)
    {
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(icon.Pixels.data()), icon.Width,
            icon.Height, 32, icon.Width * 4, SDL_PIXELFORMAT_ARGB8888);
        if (surface) {
            SDL_SetWindowIcon(m_window, surface);
            SDL_FreeSurface(surface);
        }
    }

    PlatformOptions m_options;
    SDL_Window* m_window { nullptr };
    std::unique_ptr<Screen> m_screen;
    int32_t m_scale { 1 }; // window units per game pixel
    int32_t m_width { 1 }; // the frame, in game pixels
    int32_t m_height { 1 };
    Uint64 m_frequency { 1 };
};

} // namespace

std::unique_ptr<Backend> CreatePlatformBackend(const PlatformOptions& options)
{
    return std::make_unique<SdlBackend>(options);
}
