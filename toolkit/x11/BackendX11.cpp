// The X11 backend, for Linux desktops, through SDL2.
//
// Supports: one resizable window at a given place, its frame shown through the
// window surface (software, no GL context: WindowSurfacePresenter.h), a
// whole-number scale from game pixels to screen pixels (the player's, else the
// desktop's from Xft.dpi), key presses with auto-repeat, left, right, middle
// and extra mouse buttons, resizing, exposing and closing, a monotonic clock,
// and a blocking wait for the next event or deadline.
// Does not support: text input, mouse motion or wheel (nothing here uses them,
// and ignoring them saves wake-ups), any display server but X11 (Wayland has a
// backend of its own, and ../linux/ chooses between the two).

#include "WindowSurfacePresenter.h"

#include <Desktop.h>
#include <PlatformText.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// Last: it brings Xlib's macros.
#include "SdlLibrary.h"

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

// The scale a desktop on X11 asks of its programs: Xft.dpi among the root
// window's resources, which desktops set for dense screens, over the 96 dpi of
// an ordinary one. SDL has no call for this: SDL_GetDisplayDPI measures the
// monitor instead, and reports nothing at all on many servers. 1 when unset.
int XftScale(Display* display)
{
    int scale = 1;
    if (const char* resources = Sdl->XResourceManagerString(display)) {
        Sdl->XrmInitialize();
        if (XrmDatabase database = Sdl->XrmGetStringDatabase(resources)) {
            char* type = nullptr;
            XrmValue value {};
            if (Sdl->XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
                const double dpi = std::strtod(value.addr, nullptr);
                if (dpi > 0 && dpi < 96 * 16)
                    scale = std::max(1, int(std::lround(dpi / 96)));
            }
            Sdl->XrmDestroyDatabase(database);
        }
    }
    return scale;
}

// How long a server may take to answer a new connection: its setup and the
// round trip for the root window's resources. A server answers at once, and
// even one that Xwayland starts on demand answers within a second or two; one
// that accepts and then says nothing (a stopped or wedged server, or a socket
// that is no server) would otherwise hold the game for ever with no window
// and no word, since Xlib waits for the answer without a limit.
constexpr int AnswerLimitSeconds = 5;

// What a first connection of our own found out: that the server answers, and
// the desktop's scale, read on the same connection, which is closed again at
// once (SDL's connection is not reachable before a window exists).
struct ServerAnswer {
    std::mutex Lock;
    std::condition_variable Done;
    bool Finished { false };
    bool Opened { false };
    int DesktopScale { 1 };
};

// Opens that connection on a thread of its own and waits for it, within the
// limit. A server that never answers leaves the thread waiting in Xlib for as
// long as the process lasts: it holds only its own connection, and the
// process is about to say why it ends, or to try Wayland.
int ProbeServer(const std::string& name)
{
    auto answer = std::make_shared<ServerAnswer>();
    std::thread([answer] {
        Display* display = Sdl->XOpenDisplay(nullptr);
        const int scale = display ? XftScale(display) : 1;
        if (display)
            Sdl->XCloseDisplay(display);
        const std::lock_guard lock(answer->Lock);
        answer->Opened = display != nullptr;
        answer->DesktopScale = scale;
        answer->Finished = true;
        answer->Done.notify_one();
    }).detach();
    std::unique_lock lock(answer->Lock);
    if (!answer->Done.wait_for(lock, std::chrono::seconds(AnswerLimitSeconds), [&] { return answer->Finished; }))
        throw EDisplayUnreachable("the X display " + name,
            "it did not answer within " + std::to_string(AnswerLimitSeconds) + " seconds");
    if (!answer->Opened)
        throw EDisplayUnreachable("the X display " + name, "");
    return answer->DesktopScale;
}

// The line the game ends with when the X server goes away while it plays, in
// place of Xlib's own, which would end the process after it: the same words
// as the Wayland backend's, and exit code 1 as for any failure. Set once the
// connection is made.
std::string LostDisplayLine;

extern "C" int EndOnLostDisplay(Display* /*display*/)
{
    ShowPlatformText(TextKind::Error, LostDisplayLine);
    // At once: atexit handlers and destructors would only talk to the server
    // that has gone.
    _exit(1);
}

// The window's scale, size and place: the player's scale (--scale, then
// QUILLOW_SCALE), else the desktop's, fitted into the usable area of the
// display the window opens on.
WindowFit ChooseFit(const PlatformOptions& options, int desktopScale, const WindowSettings& settings)
{
    const Rect client { settings.Left, settings.Top, settings.ClientWidth, settings.ClientHeight };
    std::optional<Rect> usable;
    const SDL_Point place { settings.Left, settings.Top };
    SDL_Rect bounds {};
    if (Sdl->SDL_GetDisplayUsableBounds(std::max(0, Sdl->SDL_GetPointDisplayIndex(&place)), &bounds) == 0)
        usable = Rect { bounds.x, bounds.y, bounds.w, bounds.h };
    return FitWindow(client, ChooseScale(options, desktopScale), usable);
}

class X11Backend final : public Backend {
public:
    explicit X11Backend(const PlatformOptions& options)
        : m_options(options)
    {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display)
            throw EDisplayUnreachable("an X display", "DISPLAY is not set");
        LoadSdl();
        // Writing to a server that has gone raises SIGPIPE in Xlib, which
        // would end the game before it could say anything: ignored, the write
        // fails and Xlib reports the lost connection (EndOnLostDisplay).
        signal(SIGPIPE, SIG_IGN);
        // The desktop's scale counts only where the player chose none, and
        // where no Wayland compositor hosts the session (one that does scales
        // X11 windows itself).
        const int desktopScale = ProbeServer(display);
        if (options.Scale <= 0 && !std::getenv("WAYLAND_DISPLAY"))
            m_desktopScale = desktopScale;
        // Quillow is played with the keyboard and the mouse, which keep the
        // screen awake by themselves; a frozen game left alone should let the
        // screensaver come on. SDL turns it off by default, for joysticks.
        Sdl->SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
        // A windowed game stepping ten times a second has no reason to ask the
        // compositor to stop compositing, which on some desktops makes the
        // whole screen flicker while the window is open.
        Sdl->SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
        // ../linux/ ends the game on SIGINT and SIGTERM itself, at once; SDL's
        // handlers would only queue a quit event.
        Sdl->SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");

        // SDL_VIDEODRIVER may name wayland too, for the choice in ../linux/;
        // SDL itself is only ever asked for X11.
        Sdl->SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
        // Only video: an initialised joystick or sensor subsystem would turn
        // the blocking wait into polling.
        if (Sdl->SDL_Init(SDL_INIT_VIDEO) != 0) {
            // SDL's reason is worth adding only when it says more than that
            // the driver is not available, which is all it says for a server
            // that does not answer.
            const std::string reason = Sdl->SDL_GetError();
            throw EDisplayUnreachable(
                std::string("the X display ") + display, reason.find("not available") == std::string::npos ? reason : "");
        }
        LostDisplayLine = std::string("quillow: lost the X display ") + display + "\n";
        Sdl->XSetIOErrorHandler(EndOnLostDisplay);
        Sdl->SDL_EventState(SDL_MOUSEMOTION, SDL_IGNORE);
        Sdl->SDL_EventState(SDL_MOUSEWHEEL, SDL_IGNORE);
        Sdl->SDL_EventState(SDL_TEXTINPUT, SDL_IGNORE);
        Sdl->SDL_EventState(SDL_TEXTEDITING, SDL_IGNORE);
        Sdl->SDL_EventState(SDL_KEYUP, SDL_IGNORE);
        Sdl->SDL_EventState(SDL_MOUSEBUTTONUP, SDL_IGNORE);
        m_frequency = Sdl->SDL_GetPerformanceFrequency();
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
    ~X11Backend() override = default;

    void OpenWindow(const WindowSettings& settings) override
    {
        // The game's place and size are in game pixels; the window's are in
        // SDL's window units, scale times larger.
        const WindowFit fit = ChooseFit(m_options, m_desktopScale, settings);
        m_scale = fit.Scale;
        m_window = Sdl->SDL_CreateWindow(settings.Caption.c_str(), fit.Place.Left, fit.Place.Top, fit.Place.Width,
            fit.Place.Height, SDL_WINDOW_RESIZABLE);
        if (!m_window)
            throw SdlError("SDL_CreateWindow");
        Sdl->SDL_StopTextInput();
        // Window managers then keep the window to a size the game can show.
        Sdl->SDL_SetWindowMaximumSize(m_window, MaxFrameSidePx, MaxFrameSidePx);
        if (!settings.Icon.Pixels.empty())
            SetIcon(settings.Icon);
        m_screen.emplace(m_window, m_scale);
        m_screen->Fit(m_width, m_height);
    }

    int64_t NowNs() override
    {
        const Uint64 ticks = Sdl->SDL_GetPerformanceCounter();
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
                got = Sdl->SDL_WaitEvent(&sdl);
                if (!got)
                    throw SdlError("SDL_WaitEvent");
            } else {
                const int64_t leftNs = *deadlineNs - NowNs();
                if (leftNs <= 0)
                    return Sdl->SDL_PollEvent(&sdl) && Translate(sdl, event) ? true : false;
                // Round up: waking a little late is harmless, waking early
                // would mean a second wait.
                got = Sdl->SDL_WaitEventTimeout(&sdl, int((leftNs + 999'999) / 1'000'000));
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
            event.Shift = ShiftFromSdl(Uint16(Sdl->SDL_GetModState()));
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
        SDL_Surface* surface = Sdl->SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(icon.Pixels.data()), icon.Width,
            icon.Height, 32, icon.Width * 4, SDL_PIXELFORMAT_ARGB8888);
        if (surface) {
            Sdl->SDL_SetWindowIcon(m_window, surface);
            Sdl->SDL_FreeSurface(surface);
        }
    }

    PlatformOptions m_options;
    int m_desktopScale { 1 };
    SDL_Window* m_window { nullptr };
    std::optional<WindowSurfacePresenter> m_screen;
    int32_t m_scale { 1 }; // window units per game pixel
    int32_t m_width { 1 }; // the frame, in game pixels
    int32_t m_height { 1 };
    Uint64 m_frequency { 1 };
};

} // namespace

std::unique_ptr<Backend> OpenX11Backend(const PlatformOptions& options)
{
    return std::make_unique<X11Backend>(options);
}
