// The Wayland backend, for Linux desktops on a Wayland compositor: a client of
// our own on libwayland-client, with no GL and no X server at all.
//
// Supports: one resizable window (xdg-shell, the caption and the app id of the
// desktop entry), its frame shown from two shared-memory buffers (wl_shm, one
// memfd pool) with only the changed areas copied and damaged, a whole-number
// scale from game pixels to screen pixels (the player's, else the output's),
// sharp on outputs of scale 2 and more (wl_surface.set_buffer_scale) and on
// fractional scales (wp_fractional_scale_v1 with wp_viewporter), a title bar
// drawn by the compositor (xdg-decoration) else by libdecor's plugin else none,
// key presses through xkbcommon with the repeat done here from the
// compositor's rate and delay, left/right/middle/extra mouse buttons with the
// pointer's position and the theme's normal cursor, resizing and closing, a
// monotonic clock, and a blocking wait on the connection, the repeat timer and
// the next deadline.
// Does not support: text input, mouse wheel, touch, a window icon (Wayland has
// no protocol for one here: the compositor takes it from the desktop entry
// named by the app id), choosing where the window opens (the compositor
// places it), and input methods.

#include "WaylandState.h"

#include <Desktop.h>

#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace Wayland {

namespace {

int64_t MonotonicNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The Wayland display libwayland connects to.
std::string DisplayName()
{
    const char* name = std::getenv("WAYLAND_DISPLAY");
    return name && *name ? name : "wayland-0";
}

// How long the compositor has to answer each step of the start (the globals,
// what they say of themselves, the first configure). A compositor answers
// these in milliseconds; one that accepts the connection and never answers,
// or sends bytes that never make a message, would otherwise hang the game
// for ever without a word.
constexpr int64_t StartAnswerNs = 5'000'000'000;

// The end of a connection that went wrong: a protocol error says what we
// did wrong; a connection that ended says only that, whatever the system
// calls it (a broken pipe or a reset, by the moment it is noticed).
[[noreturn]] void Lost(WaylandState& s)
{
    std::string why;
    if (wl_display_get_error(s.Display.Proxy) == EPROTO) {
        const wl_interface* interface = nullptr;
        uint32_t id = 0;
        const uint32_t code = wl_display_get_protocol_error(s.Display.Proxy, &interface, &id);
        why = std::string(": protocol error ") + std::to_string(code) + " on "
            + (interface ? interface->name : "an object");
    }
    throw EPlatformError("lost the Wayland display " + s.Display.Name + why);
}

// A connection closed or reset before the window opens is a display that
// cannot be reached, as a socket that is missing is: X11 is tried next where
// the session names one too. (Closed or reset, broken pipe or not: which one
// the system reports depends on the moment, and tells the player nothing.)
[[noreturn]] void LostAtStart(WaylandState& s)
{
    if (wl_display_get_error(s.Display.Proxy) == EPROTO)
        Lost(s);
    throw EDisplayUnreachable("the Wayland display " + s.Display.Name, "the compositor closed the connection");
}

// Sends what was asked, and reads and dispatches what the compositor sent,
// waiting for it until the deadline at most.
void DispatchBefore(WaylandState& s, int64_t deadlineNs, void (*lost)(WaylandState&))
{
    wl_display* display = s.Display.Proxy;
    while (wl_display_prepare_read(display) != 0)
        if (wl_display_dispatch_pending(display) < 0)
            lost(s);
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(display);
        lost(s);
    }
    pollfd fd { wl_display_get_fd(display), POLLIN, 0 };
    for (;;) {
        const int64_t leftNs = deadlineNs - MonotonicNs();
        if (leftNs <= 0) {
            wl_display_cancel_read(display);
            throw EPlatformError("the Wayland display " + s.Display.Name + " does not answer");
        }
        const timespec timeout { time_t(leftNs / 1'000'000'000), long(leftNs % 1'000'000'000) };
        const int ready = ppoll(&fd, 1, &timeout, nullptr);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready != 0)
            break;
    }
    if (fd.revents & POLLIN) {
        if (wl_display_read_events(display) < 0)
            lost(s);
    } else {
        wl_display_cancel_read(display);
        if (fd.revents & (POLLERR | POLLHUP | POLLNVAL))
            lost(s);
    }
    if (wl_display_dispatch_pending(display) < 0)
        lost(s);
}

void OnSyncDone(void* data, wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; }
const wl_callback_listener SyncListener { OnSyncDone };

// wl_display_roundtrip, within the start's time limit.
void RoundTrip(WaylandState& s)
{
    bool done = false;
    const std::unique_ptr<wl_callback, void (*)(wl_callback*)> callback(
        wl_display_sync(s.Display.Proxy), wl_callback_destroy);
    wl_callback_add_listener(callback.get(), &SyncListener, &done);
    const int64_t deadlineNs = MonotonicNs() + StartAnswerNs;
    while (!done)
        DispatchBefore(s, deadlineNs, LostAtStart);
}

// The descriptors the game holds open at once on Wayland: the connection, the
// repeat timer, the frame's pool and the keymap as they pass, the cursor
// theme's pool, libdecor's plugin as it loads, and the standard three. With
// fewer allowed (ulimit -n), the libraries fail one after the other, each with
// its own complaint (10 was the least that started, with libdecor's plugin).
// The game asks for what it needs, and says so in one line where the hard
// limit is lower still.
void NeedOpenFiles()
{
    constexpr rlim_t Needed = 12;
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= Needed)
        return;
    if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= Needed) {
        limit.rlim_cur = Needed;
        if (setrlimit(RLIMIT_NOFILE, &limit) == 0)
            return;
    }
    throw EPlatformError("too few open files allowed: " + std::to_string(limit.rlim_cur) + " (ulimit -n), where the game needs "
        + std::to_string(Needed));
}

// Why the display's socket cannot be there, where that is plain.
std::string Unreachable(const std::string& runtime)
{
    struct stat folder { };
    if (stat(runtime.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode))
        return "its folder XDG_RUNTIME_DIR=" + runtime + " does not exist";
    return "";
}

class WaylandBackend final : public Backend {
public:
    explicit WaylandBackend(const PlatformOptions& options)
        : m_options(options)
    {
        // A start that fails lets go of what it took, as the destructor
        // would: X11 may be tried next in the same process.
        try {
            Connect();
        } catch (...) {
            Close();
            throw;
        }
    }

    ~WaylandBackend() override { Close(); }

    void OpenWindow(const WindowSettings& settings) override
    {
        WaylandState& s = m_state;
        s.Window.Options = &m_options;
        s.Window.ClientWidth = settings.ClientWidth;
        s.Window.ClientHeight = settings.ClientHeight;
        OpenToplevel(s, settings.Caption);
        // The first configure settles the size; the toolkit's first frame
        // then maps the window.
        const int64_t deadlineNs = MonotonicNs() + StartAnswerNs;
        while (!s.Window.Configured) {
            DispatchBefore(s, deadlineNs, Lost);
            if (s.Window.NeedsOwnTitleBar)
                ReopenWithOwnTitleBar(s);
        }
        // Events queued so far were about a window not yet shown.
        std::erase_if(s.Events, [](const PlatformEvent& event) { return event.Type == PlatformEvent::Kind::Resized; });
    }

    int64_t NowNs() override { return MonotonicNs(); }

    bool WaitEvent(std::optional<int64_t> deadlineNs, PlatformEvent& event) override
    {
        WaylandState& s = m_state;
        for (;;) {
            if (Pop(event))
                return true;
            while (wl_display_prepare_read(s.Display.Proxy) != 0)
                if (wl_display_dispatch_pending(s.Display.Proxy) < 0)
                    Lost(s);
            if (!s.Events.empty()) {
                wl_display_cancel_read(s.Display.Proxy);
                continue;
            }
            // What we asked for goes out before we wait for the answer.
            short displayEvents = POLLIN;
            if (wl_display_flush(s.Display.Proxy) < 0) {
                if (errno != EAGAIN) {
                    wl_display_cancel_read(s.Display.Proxy);
                    Lost(s);
                }
                displayEvents |= POLLOUT;
            }
            pollfd fds[]
                = { { wl_display_get_fd(s.Display.Proxy), displayEvents, 0 }, { s.Keyboard.Repeat.Timer, POLLIN, 0 } };
            timespec timeout {};
            if (deadlineNs) {
                const int64_t leftNs = std::max<int64_t>(0, *deadlineNs - NowNs());
                timeout = { time_t(leftNs / 1'000'000'000), long(leftNs % 1'000'000'000) };
            }
            const int ready = ppoll(fds, 2, deadlineNs ? &timeout : nullptr, nullptr);
            if (ready < 0) {
                wl_display_cancel_read(s.Display.Proxy);
                if (errno == EINTR)
                    continue;
                throw EPlatformError(std::string("ppoll failed: ") + std::strerror(errno));
            }
            if (fds[0].revents & POLLIN) {
                if (wl_display_read_events(s.Display.Proxy) < 0)
                    Lost(s);
            } else {
                wl_display_cancel_read(s.Display.Proxy);
                if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))
                    Lost(s);
            }
            if (wl_display_dispatch_pending(s.Display.Proxy) < 0)
                Lost(s);
            if (fds[1].revents & POLLIN)
                ReadRepeats(s);
            if (Pop(event))
                return true;
            if (deadlineNs && NowNs() >= *deadlineNs)
                return false;
        }
    }

    FrameView Frame() override
    {
        return { m_state.Frame.Pixels.data(), m_state.Frame.Width, m_state.Frame.Height, m_state.Frame.Width };
    }

    void Present(std::span<const Rect> areas) override
    {
        CommitToFreeBuffer(m_state, areas);
        if (wl_display_flush(m_state.Display.Proxy) < 0 && errno != EAGAIN)
            Lost(m_state);
    }

private:
    void Connect()
    {
        WaylandState& s = m_state;
        s.Display.Name = DisplayName();
        // libwayland would print its own complaint about a missing
        // XDG_RUNTIME_DIR; saying it ourselves keeps to one line.
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        const bool inRuntime = s.Display.Name.front() != '/';
        if (inRuntime && (!runtime || !*runtime))
            throw EDisplayUnreachable("the Wayland display " + s.Display.Name, "XDG_RUNTIME_DIR is not set");
        NeedOpenFiles();
        s.Display.Proxy = wl_display_connect(nullptr);
        if (!s.Display.Proxy)
            throw EDisplayUnreachable("the Wayland display " + s.Display.Name, inRuntime ? Unreachable(runtime) : "");
        s.Keyboard.Repeat.Timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        if (s.Keyboard.Repeat.Timer < 0)
            throw EPlatformError(std::string("timerfd_create failed: ") + std::strerror(errno));
        ListenToRegistry(s);
        // The globals, then what they say of themselves (outputs' scales,
        // the seat's devices).
        RoundTrip(s);
        RoundTrip(s);
        std::string missing;
        if (!s.Display.Compositor)
            missing = "wl_compositor 3";
        else if (!s.Display.Shm)
            missing = "wl_shm";
        else if (!s.Display.WmBase)
            missing = "xdg_wm_base";
        if (!missing.empty())
            throw EPlatformError("the Wayland compositor at " + s.Display.Name + " offers no " + missing);
    }

    void Close()
    {
        WaylandState& s = m_state;
        DestroyBuffers(s.Frame);
        DestroyPointer(s.Pointer);
        DestroyKeyboard(s.Keyboard);
        DestroyWindow(s.Window);
        DestroyGlobals(s.Display);
        if (s.Keyboard.Repeat.Timer >= 0)
            close(s.Keyboard.Repeat.Timer);
        if (s.Display.Proxy)
            wl_display_disconnect(s.Display.Proxy);
        s.Display.Proxy = nullptr;
    }

    bool Pop(PlatformEvent& event)
    {
        if (m_state.Events.empty())
            return false;
        event = m_state.Events.front();
        m_state.Events.pop_front();
        return true;
    }

    PlatformOptions m_options;
    WaylandState m_state;
};

} // namespace

} // namespace Wayland

std::unique_ptr<Backend> OpenWaylandBackend(const PlatformOptions& options)
{
    return std::make_unique<Wayland::WaylandBackend>(options);
}
