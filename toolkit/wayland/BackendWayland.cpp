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

void Lost(WaylandState& s)
{
    std::string why;
    if (const int error = wl_display_get_error(s.Display.Proxy); error == EPROTO) {
        const wl_interface* interface = nullptr;
        uint32_t id = 0;
        const uint32_t code = wl_display_get_protocol_error(s.Display.Proxy, &interface, &id);
        why = std::string(": protocol error ") + std::to_string(code) + " on "
            + (interface ? interface->name : "an object");
    } else if (error) {
        why = std::string(": ") + std::strerror(error);
    }
    throw EPlatformError("lost the Wayland display " + s.Display.Name + why);
}

class WaylandBackend final : public Backend {
public:
    explicit WaylandBackend(const PlatformOptions& options)
        : m_options(options)
    {
        WaylandState& s = m_state;
        s.Display.Name = DisplayName();
        // libwayland would print its own complaint about a missing
        // XDG_RUNTIME_DIR; saying it ourselves keeps to one line.
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (s.Display.Name.front() != '/' && (!runtime || !*runtime))
            throw EDisplayUnreachable("the Wayland display " + s.Display.Name, "XDG_RUNTIME_DIR is not set");
        s.Display.Proxy = wl_display_connect(nullptr);
        if (!s.Display.Proxy)
            throw EDisplayUnreachable("the Wayland display " + s.Display.Name, "");
        s.Keyboard.Repeat.Timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        if (s.Keyboard.Repeat.Timer < 0)
            throw EPlatformError(std::string("timerfd_create failed: ") + std::strerror(errno));
        ListenToRegistry(s);
        // The globals, then what they say of themselves (outputs' scales,
        // the seat's devices).
        if (wl_display_roundtrip(s.Display.Proxy) < 0 || wl_display_roundtrip(s.Display.Proxy) < 0)
            Lost(s);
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

    ~WaylandBackend() override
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
    }

    void OpenWindow(const WindowSettings& settings) override
    {
        WaylandState& s = m_state;
        s.Window.Options = &m_options;
        s.Window.ClientWidth = settings.ClientWidth;
        s.Window.ClientHeight = settings.ClientHeight;
        OpenToplevel(s, settings.Caption);
        // The first configure settles the size; the toolkit's first frame
        // then maps the window.
        while (!s.Window.Configured)
            if (wl_display_dispatch(s.Display.Proxy) < 0)
                Lost(s);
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
