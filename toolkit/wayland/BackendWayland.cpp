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

#include "Density.h"

#include <Desktop.h>

#include <Backend.h>
#include <PlayerChoices.h>

#include <fractional-scale-v1-client-protocol.h>
#include <viewporter-client-protocol.h>
#include <xdg-decoration-unstable-v1-client-protocol.h>
#include <xdg-shell-client-protocol.h>

#include <libdecor.h>
#include <wayland-client.h>
#include <wayland-cursor.h>
#include <xkbcommon/xkbcommon.h>

#include <fcntl.h>
#include <linux/input-event-codes.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

// The desktop entry is quillow.desktop; compositors find the window's icon
// and name through it.
constexpr const char* AppId = "quillow";

// Scales are kept in 120ths, as wp_fractional_scale_v1 gives them.
constexpr int32_t ScaleDenominator = Density::Denominator;

// One table from the keysyms of a key's first level to virtual-key codes.
// The first level is the key as marked, whatever the modifiers: shift+space is
// the space bar, and a letter is its letter on any layout.
uint16_t VirtualKeyFromKeysym(xkb_keysym_t sym)
{
    if (sym >= XKB_KEY_a && sym <= XKB_KEY_z)
        return uint16_t(VirtualKey::LetterA + (sym - XKB_KEY_a));
    if (sym >= XKB_KEY_A && sym <= XKB_KEY_Z)
        return uint16_t(VirtualKey::LetterA + (sym - XKB_KEY_A));
    if (sym >= XKB_KEY_0 && sym <= XKB_KEY_9)
        return uint16_t(VirtualKey::Digit0 + (sym - XKB_KEY_0));
    if (sym >= XKB_KEY_F1 && sym <= XKB_KEY_F12)
        return uint16_t(VirtualKey::F1 + (sym - XKB_KEY_F1));
    switch (sym) {
    case XKB_KEY_space: return VirtualKey::Space;
    case XKB_KEY_Return: return VirtualKey::Return;
    case XKB_KEY_KP_Enter: return VirtualKey::Return;
    case XKB_KEY_Escape: return VirtualKey::Escape;
    case XKB_KEY_Tab: return VirtualKey::Tab;
    case XKB_KEY_ISO_Left_Tab: return VirtualKey::Tab;
    case XKB_KEY_BackSpace: return VirtualKey::Back;
    case XKB_KEY_Pause: return VirtualKey::Pause;
    case XKB_KEY_Shift_L: return VirtualKey::Shift;
    case XKB_KEY_Shift_R: return VirtualKey::Shift;
    case XKB_KEY_Control_L: return VirtualKey::Control;
    case XKB_KEY_Control_R: return VirtualKey::Control;
    case XKB_KEY_Alt_L: return VirtualKey::Menu;
    case XKB_KEY_Alt_R: return VirtualKey::Menu;
    case XKB_KEY_Prior: return VirtualKey::Prior;
    case XKB_KEY_Next: return VirtualKey::Next;
    case XKB_KEY_End: return VirtualKey::End;
    case XKB_KEY_Home: return VirtualKey::Home;
    case XKB_KEY_Left: return VirtualKey::Left;
    case XKB_KEY_Up: return VirtualKey::Up;
    case XKB_KEY_Right: return VirtualKey::Right;
    case XKB_KEY_Down: return VirtualKey::Down;
    case XKB_KEY_Insert: return VirtualKey::Insert;
    case XKB_KEY_Delete: return VirtualKey::Delete;
    default: return VirtualKey::Unknown;
    }
}

bool ButtonFromLinux(uint32_t button, TMouseButton& result)
{
    switch (button) {
    case BTN_LEFT: result = TMouseButton::mbLeft; return true;
    case BTN_RIGHT: result = TMouseButton::mbRight; return true;
    case BTN_MIDDLE: result = TMouseButton::mbMiddle; return true;
    case BTN_SIDE: result = TMouseButton::mbExtra1; return true;
    case BTN_EXTRA: result = TMouseButton::mbExtra2; return true;
    default: return false;
    }
}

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

struct Output {
    wl_output* Proxy { nullptr };
    uint32_t Name { 0 }; // the registry's
    int32_t Scale { 1 };
    int32_t Width { 0 }; // the current mode, in output pixels
    int32_t Height { 0 };
};

// One of the two buffers the frame is shown from.
struct ShmBuffer {
    wl_buffer* Proxy { nullptr };
    uint32_t* Pixels { nullptr };
    bool Busy { false }; // the compositor holds it until wl_buffer.release
    // Areas of the frame, in game pixels, shown since this buffer was last
    // painted: painted again before it is shown next.
    std::vector<Rect> Stale;
};

// Everything the backend knows of the compositor and the window, in one place.
struct WaylandState {
    // The connection and what the compositor offers.
    wl_display* Display { nullptr };
    std::string DisplayName;
    wl_registry* Registry { nullptr };
    wl_compositor* Compositor { nullptr };
    uint32_t CompositorVersion { 0 };
    wl_shm* Shm { nullptr };
    xdg_wm_base* WmBase { nullptr };
    zxdg_decoration_manager_v1* DecorationManager { nullptr };
    wp_viewporter* Viewporter { nullptr };
    wp_fractional_scale_manager_v1* FractionalScaleManager { nullptr };
    wl_seat* Seat { nullptr };
    std::vector<Output> Outputs;

    // The window: our surface, with its role from xdg-shell directly or
    // through libdecor.
    wl_surface* Surface { nullptr };
    xdg_surface* XdgSurface { nullptr };
    xdg_toplevel* Toplevel { nullptr };
    zxdg_toplevel_decoration_v1* Decoration { nullptr };
    libdecor* Decor { nullptr };
    libdecor_frame* DecorFrame { nullptr };
    std::string Caption; // libdecor's title, given again to redraw it
    bool RedrawingDecor { false };
    wp_viewport* Viewport { nullptr };
    wp_fractional_scale_v1* FractionalScale { nullptr };
    bool Configured { false };
    int32_t ConfigureWidth { 0 }; // from xdg_toplevel.configure, applied with xdg_surface.configure
    int32_t ConfigureHeight { 0 };
    std::optional<Rect> Bounds; // the usable area, in surface units, where the compositor says

    // Sizes. The window's size is in surface units (the compositor's logical
    // pixels); the buffers are in output pixels, Density / 120 times larger;
    // the frame is in game pixels, Scale times smaller than the buffers.
    std::vector<wl_output*> Entered; // the outputs the surface is on
    int32_t Density { ScaleDenominator }; // output pixels per surface unit, in 120ths
    bool Fractional { false }; // the density comes from wp_fractional_scale_v1
    const PlatformOptions* Options { nullptr };
    int32_t ClientWidth { 0 }; // the size the game asks for, in game pixels
    int32_t ClientHeight { 0 };
    bool ScaleChosen { false };
    bool PlayerScale { false }; // the scale is the player's, not the output's
    int32_t Scale { 1 };
    int32_t WindowWidth { 0 };
    int32_t WindowHeight { 0 };
    int32_t BufferWidth { 0 };
    int32_t BufferHeight { 0 };
    int32_t FrameWidth { 1 };
    int32_t FrameHeight { 1 };
    std::vector<uint32_t> Frame;
    uint32_t* Pool { nullptr };
    std::size_t PoolBytes { 0 };
    ShmBuffer Buffers[2];
    int Shown { -1 }; // the buffer last committed
    std::vector<Rect> Pending; // areas to show once a buffer comes back

    // Input.
    wl_keyboard* Keyboard { nullptr };
    wl_pointer* Pointer { nullptr };
    xkb_context* Xkb { nullptr };
    xkb_keymap* Keymap { nullptr };
    xkb_state* KeyState { nullptr };
    int PendingKeymapFd { -1 }; // compiled when first needed
    uint32_t PendingKeymapSize { 0 };
    uint32_t Modifiers[4] {}; // depressed, latched, locked, group: the latest

    int32_t RepeatRate { 25 }; // per second; 0 for no repeat
    int32_t RepeatDelayMs { 600 };
    int RepeatTimer { -1 };
    uint32_t RepeatKey { 0 };
    uint16_t RepeatVirtualKey { 0 };
    bool PointerInside { false };
    double PointerX { 0 };
    double PointerY { 0 };
    wl_cursor_theme* CursorTheme { nullptr };
    wl_surface* CursorSurface { nullptr };
    int32_t CursorScale { 0 };

    std::deque<PlatformEvent> Events;
};

void Lost(WaylandState& s)
{
    std::string why;
    if (const int error = wl_display_get_error(s.Display); error == EPROTO) {
        const wl_interface* interface = nullptr;
        uint32_t id = 0;
        const uint32_t code = wl_display_get_protocol_error(s.Display, &interface, &id);
        why = std::string(": protocol error ") + std::to_string(code) + " on "
            + (interface ? interface->name : "an object");
    } else if (error) {
        why = std::string(": ") + std::strerror(error);
    }
    throw EPlatformError("lost the Wayland display " + s.DisplayName + why);
}

// ---- Sizes and buffers ----

int32_t Ceil(int64_t numerator, int64_t denominator) { return int32_t((numerator + denominator - 1) / denominator); }

int32_t ToBuffer(const WaylandState& s, int32_t units) { return Density::BufferPixels(units, s.Density); }

// The largest window, in surface units, whose buffer the game still holds.
int32_t MaxWindowSide(const WaylandState& s)
{
    return std::max(1, int32_t(int64_t(MaxFrameSidePx) * ScaleDenominator / s.Density));
}

// The whole output scale the buffers are drawn at, where no fractional scale
// is given: the largest of the outputs the surface is on, else of them all.
int32_t OutputScale(const WaylandState& s)
{
    int32_t scale = 0;
    for (const Output& output : s.Outputs)
        if (s.Entered.empty() || std::count(s.Entered.begin(), s.Entered.end(), output.Proxy))
            scale = std::max(scale, output.Scale);
    return std::clamp(scale, 1, MaxScale);
}

void DestroyBuffers(WaylandState& s)
{
    for (ShmBuffer& buffer : s.Buffers) {
        if (buffer.Proxy)
            wl_buffer_destroy(buffer.Proxy);
        buffer = {};
    }
    if (s.Pool)
        munmap(s.Pool, s.PoolBytes);
    s.Pool = nullptr;
    s.PoolBytes = 0;
    s.Shown = -1;
}

void OnBufferRelease(void* data, wl_buffer* proxy);
const wl_buffer_listener BufferListener { OnBufferRelease };

// Two buffers of the given size from one memfd pool, and a frame for them;
// false when memory runs out.
bool AllocateBuffers(WaylandState& s, int32_t width, int32_t height)
{
    DestroyBuffers(s);
    const int32_t stride = width * 4;
    const std::size_t bytes = std::size_t(stride) * std::size_t(height);
    const int fd = memfd_create("quillow-frame", MFD_CLOEXEC);
    if (fd < 0)
        throw EPlatformError(std::string("memfd_create failed: ") + std::strerror(errno));
    if (ftruncate(fd, off_t(2 * bytes)) != 0) {
        close(fd);
        return false;
    }
    void* memory = mmap(nullptr, 2 * bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) {
        close(fd);
        return false;
    }
    try {
        s.Frame.assign(std::size_t(std::max(1, width / s.Scale)) * std::size_t(std::max(1, height / s.Scale)), 0);
    } catch (const std::bad_alloc&) {
        munmap(memory, 2 * bytes);
        close(fd);
        return false;
    }
    s.Pool = static_cast<uint32_t*>(memory);
    s.PoolBytes = 2 * bytes;
    wl_shm_pool* pool = wl_shm_create_pool(s.Shm, fd, int32_t(2 * bytes));
    for (int i = 0; i < 2; ++i) {
        ShmBuffer& buffer = s.Buffers[i];
        buffer.Proxy = wl_shm_pool_create_buffer(
            pool, int32_t(std::size_t(i) * bytes), width, height, stride, WL_SHM_FORMAT_XRGB8888);
        buffer.Pixels = s.Pool + std::size_t(i) * bytes / 4;
        wl_buffer_add_listener(buffer.Proxy, &BufferListener, &s);
    }
    // The buffers keep the pool's memory; the pool itself is not needed again.
    wl_shm_pool_destroy(pool);
    close(fd);
    s.BufferWidth = width;
    s.BufferHeight = height;
    s.FrameWidth = std::max(1, width / s.Scale);
    s.FrameHeight = std::max(1, height / s.Scale);
    for (ShmBuffer& buffer : s.Buffers)
        buffer.Stale = { { 0, 0, s.FrameWidth, s.FrameHeight } };
    return true;
}

// Makes the buffers and the frame follow the window's size and density, and
// tells the compositor how the buffer maps to the surface. True when the frame
// changed size (its pixels are then lost).
bool FitBuffers(WaylandState& s)
{
    for (;;) {
        // One pool holds both buffers, and a pool's size is a 32-bit number:
        // a window of the largest size loses its last rows to it.
        const int32_t width = std::max(1, ToBuffer(s, s.WindowWidth));
        const int64_t rowsThatFit = INT32_MAX / (int64_t(width) * 8);
        if (ToBuffer(s, s.WindowHeight) > rowsThatFit)
            s.WindowHeight = std::max(1, int32_t(rowsThatFit * ScaleDenominator / s.Density));
        const int32_t height = std::max(1, ToBuffer(s, s.WindowHeight));
        if (s.Pool && width == s.BufferWidth && height == s.BufferHeight && s.FrameWidth == std::max(1, width / s.Scale)
            && s.FrameHeight == std::max(1, height / s.Scale))
            return false;
        if (AllocateBuffers(s, width, height))
            break;
        // Memory may run out for a smaller frame too. Halving the window
        // until a frame fits keeps the game going where ending it would help
        // nobody.
        if (s.WindowWidth <= 1 && s.WindowHeight <= 1)
            throw EPlatformError("no memory for a frame of the window");
        s.WindowWidth = std::max(1, s.WindowWidth / 2);
        s.WindowHeight = std::max(1, s.WindowHeight / 2);
    }
    if (s.Viewport) {
        // A fractional scale: the buffer is in output pixels, shown at the
        // window's size, one buffer pixel on one output pixel, so the
        // compositor resamples nothing; and the game pixels in it are whole
        // blocks of the scale nearest the output's (DesktopScale). At 1.5 the
        // game is drawn in blocks of 2 x 2 output pixels, a third larger than
        // the desktop's own size for it, rather than at exactly its size
        // with every edge blurred by resampling.
        wl_surface_set_buffer_scale(s.Surface, 1);
        wp_viewport_set_destination(s.Viewport, s.WindowWidth, s.WindowHeight);
    } else {
        wl_surface_set_buffer_scale(s.Surface, s.Density / ScaleDenominator);
    }
    return true;
}

int32_t DesktopScale(const WaylandState& s) { return Density::NearestWholeScale(s.Density); }

// The scale and the window's first size: the player's scale or the output's,
// fitted into the usable area, as on every platform.
void ChooseFirstSize(WaylandState& s)
{
    std::optional<Rect> usable;
    if (s.Bounds) {
        usable = Rect { 0, 0, ToBuffer(s, s.Bounds->Width), ToBuffer(s, s.Bounds->Height) };
    } else {
        for (const Output& output : s.Outputs)
            if (output.Width > 0 && (s.Entered.empty() || std::count(s.Entered.begin(), s.Entered.end(), output.Proxy)))
                usable = Rect { 0, 0, output.Width, output.Height };
    }
    const WindowFit fit
        = FitWindow({ 0, 0, s.ClientWidth, s.ClientHeight }, ChooseScale(*s.Options, DesktopScale(s)), usable);
    s.Scale = fit.Scale;
    s.PlayerScale = s.Options->Scale > 0;
    s.WindowWidth = std::clamp(Density::UnitsHolding(fit.Place.Width, s.Density), 1, MaxWindowSide(s));
    s.WindowHeight = std::clamp(Density::UnitsHolding(fit.Place.Height, s.Density), 1, MaxWindowSide(s));
    s.ScaleChosen = true;
}

void QueueResized(WaylandState& s)
{
    PlatformEvent event { PlatformEvent::Kind::Resized };
    event.X = s.FrameWidth;
    event.Y = s.FrameHeight;
    s.Events.push_back(event);
}

// A new density, from the outputs the surface is on or the fractional scale.
void SetDensity(WaylandState& s, int32_t density)
{
    density = std::clamp(density, ScaleDenominator, MaxScale * ScaleDenominator);
    if (density == s.Density)
        return;
    s.Density = density;
    if (!s.ScaleChosen)
        return;
    // The game keeps its size on the screen where the scale is the output's;
    // where the player chose one, it stays.
    if (!s.PlayerScale)
        s.Scale = DesktopScale(s);
    s.WindowWidth = std::min(s.WindowWidth, MaxWindowSide(s));
    s.WindowHeight = std::min(s.WindowHeight, MaxWindowSide(s));
    if (FitBuffers(s))
        QueueResized(s);
}

void Present(WaylandState& s, std::span<const Rect> areas);

// Shows an area of the frame in a buffer, each game pixel as scale x scale
// buffer pixels, and returns the part of the buffer written. The unused byte
// of each pixel is set, as alpha would be for an opaque one: the compositor
// ignores it, but tools that read the output back as ARGB
// (weston-screenshooter, for one) take it as it is, and would see the game
// transparent. At scale 1, the common case, copying and setting it are one
// pass over the pixels.
Rect ShowArea(const FrameView& frame, const Rect& area, int32_t scale, const FrameView& pixels)
{
    if (scale == 1 && frame.Width == pixels.Width && frame.Height == pixels.Height) {
        const Rect shown = Intersect(area, { 0, 0, frame.Width, frame.Height });
        for (int32_t y = shown.Top; y < shown.Bottom(); ++y) {
            const uint32_t* from = &frame.At(shown.Left, y);
            uint32_t* to = &pixels.At(shown.Left, y);
            for (int32_t x = 0; x < shown.Width; ++x)
                to[x] = from[x] | 0xFF000000u;
        }
        return shown.IsEmpty() ? Rect {} : shown;
    }
    const Rect shown = ScaleNearest(frame, area, scale, pixels);
    for (int32_t y = shown.Top; y < shown.Bottom(); ++y) {
        uint32_t* row = &pixels.At(shown.Left, y);
        for (int32_t x = 0; x < shown.Width; ++x)
            row[x] |= 0xFF000000u;
    }
    return shown;
}

void AddStale(std::vector<Rect>& stale, const Rect& area)
{
    if (area.IsEmpty())
        return;
    // Many small areas cost more to track than to paint once as one.
    if (stale.size() >= 16) {
        Rect all = area;
        for (const Rect& each : stale)
            all = BoundingRect(all, each);
        stale = { all };
        return;
    }
    stale.push_back(area);
}

void OnBufferRelease(void* data, wl_buffer* proxy)
{
    auto& s = *static_cast<WaylandState*>(data);
    for (ShmBuffer& buffer : s.Buffers)
        if (buffer.Proxy == proxy)
            buffer.Busy = false;
    if (!s.Pending.empty()) {
        const std::vector<Rect> pending = std::move(s.Pending);
        s.Pending.clear();
        Present(s, pending);
    }
}

void Present(WaylandState& s, std::span<const Rect> areas)
{
    if (!s.Configured || !s.Pool)
        return;
    // The buffer not on the screen, if the compositor has let it go.
    int chosen = -1;
    for (int i = 0; i < 2; ++i)
        if (!s.Buffers[i].Busy && (chosen < 0 || i != s.Shown))
            chosen = i;
    if (chosen < 0) {
        // Both are held: show these areas when one comes back.
        for (const Rect& area : areas)
            AddStale(s.Pending, area);
        return;
    }
    ShmBuffer& buffer = s.Buffers[chosen];
    const FrameView frame { s.Frame.data(), s.FrameWidth, s.FrameHeight, s.FrameWidth };
    const FrameView pixels { buffer.Pixels, s.BufferWidth, s.BufferHeight, s.BufferWidth };
    for (const Rect& stale : buffer.Stale)
        ShowArea(frame, stale, s.Scale, pixels);
    buffer.Stale.clear();
    const bool damageBuffer = s.CompositorVersion >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION;
    for (const Rect& area : areas) {
        const Rect shown = ShowArea(frame, area, s.Scale, pixels);
        if (shown.IsEmpty())
            continue;
        if (damageBuffer)
            wl_surface_damage_buffer(s.Surface, shown.Left, shown.Top, shown.Width, shown.Height);
        AddStale(s.Buffers[1 - chosen].Stale, area);
    }
    if (!damageBuffer)
        wl_surface_damage(s.Surface, 0, 0, INT32_MAX, INT32_MAX);
    wl_surface_attach(s.Surface, buffer.Proxy, 0, 0);
    wl_surface_commit(s.Surface);
    buffer.Busy = true;
    s.Shown = chosen;
}

// ---- The window ----

// A configure: the compositor's size for the window, or none (0) to leave it
// to us. The first one also settles the scale and the window's first size,
// since it brings what the compositor says of the usable area. True when the
// frame changed size.
bool ApplyConfigure(WaylandState& s, int32_t width, int32_t height)
{
    if (!s.ScaleChosen)
        ChooseFirstSize(s);
    if (width > 0 && height > 0) {
        s.WindowWidth = std::min(width, MaxWindowSide(s));
        s.WindowHeight = std::min(height, MaxWindowSide(s));
    }
    const bool first = !s.Configured;
    s.Configured = true;
    const bool resized = FitBuffers(s);
    if (resized && !first)
        QueueResized(s);
    return resized;
}

void OnWmBasePing(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener WmBaseListener { OnWmBasePing };

void OnXdgSurfaceConfigure(void* data, xdg_surface* surface, uint32_t serial)
{
    auto& s = *static_cast<WaylandState*>(data);
    xdg_surface_ack_configure(surface, serial);
    // A new size is committed with the toolkit's next frame, painted whole
    // after the Resized event; a configure that changed nothing is answered
    // with the picture as it is.
    const bool shown = s.Shown >= 0;
    if (!ApplyConfigure(s, s.ConfigureWidth, s.ConfigureHeight) && shown)
        wl_surface_commit(s.Surface);
}
const xdg_surface_listener XdgSurfaceListener { OnXdgSurfaceConfigure };

void OnToplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array*)
{
    auto& s = *static_cast<WaylandState*>(data);
    s.ConfigureWidth = width;
    s.ConfigureHeight = height;
}

void OnToplevelClose(void* data, xdg_toplevel*)
{
    static_cast<WaylandState*>(data)->Events.push_back({ PlatformEvent::Kind::Quit });
}

void OnToplevelBounds(void* data, xdg_toplevel*, int32_t width, int32_t height)
{
    if (width > 0 && height > 0)
        static_cast<WaylandState*>(data)->Bounds = Rect { 0, 0, width, height };
}

void OnToplevelCapabilities(void*, xdg_toplevel*, wl_array*) { }

const xdg_toplevel_listener ToplevelListener { OnToplevelConfigure, OnToplevelClose, OnToplevelBounds,
    OnToplevelCapabilities };

void OnDecorationConfigure(void*, zxdg_toplevel_decoration_v1*, uint32_t) { }
const zxdg_toplevel_decoration_v1_listener DecorationListener { OnDecorationConfigure };

// libdecor's side of the window: the same configure and close, through its
// frame, which draws the title bar around our surface.
void OnDecorError(libdecor*, libdecor_error, const char*) { }
libdecor_interface DecorInterface { OnDecorError, {}, {}, {}, {}, {}, {}, {}, {}, {}, {} };

void OnDecorConfigure(libdecor_frame* frame, libdecor_configuration* configuration, void* data)
{
    auto& s = *static_cast<WaylandState*>(data);
    int width = 0, height = 0;
    if (!libdecor_configuration_get_content_size(configuration, frame, &width, &height))
        width = height = 0;
    const bool shown = s.Shown >= 0;
    const bool resized = ApplyConfigure(s, width, height);
    libdecor_state* state = libdecor_state_new(s.WindowWidth, s.WindowHeight);
    libdecor_frame_commit(frame, state, configuration);
    libdecor_state_free(state);
    if (!resized && shown)
        wl_surface_commit(s.Surface);
}

void OnDecorClose(libdecor_frame*, void* data)
{
    static_cast<WaylandState*>(data)->Events.push_back({ PlatformEvent::Kind::Quit });
}

// The plugin redraws on its own when its surfaces learn the output's scale
// and as the pointer crosses its buttons, then asks us to commit. libdecor
// 0.1's cairo plugin damages each of its surfaces after committing it, so
// such a drawing reaches the screen only with the plugin's next one: the
// compositor keeps showing the old title bar and shadow, and at output scale
// 2 that is the first one, drawn at scale 1 and enlarged, which blurs a
// device pixel of shadow over the game's edges. Asking it at once for one
// drawing more, by giving it the title again, commits the damage; the title
// it passes through is never committed to the screen.
void OnDecorCommit(libdecor_frame* frame, void* data)
{
    auto& s = *static_cast<WaylandState*>(data);
    if (s.RedrawingDecor)
        return;
    s.RedrawingDecor = true;
    libdecor_frame_set_title(frame, (s.Caption + " ").c_str());
    libdecor_frame_set_title(frame, s.Caption.c_str());
    s.RedrawingDecor = false;
    wl_surface_commit(s.Surface);
}
void OnDecorDismissPopup(libdecor_frame*, const char*, void*) { }

libdecor_frame_interface DecorFrameInterface { OnDecorConfigure, OnDecorClose, OnDecorCommit, OnDecorDismissPopup, {},
    {}, {}, {}, {}, {}, {}, {}, {}, {} };

Output* FindOutput(WaylandState& s, wl_output* proxy)
{
    for (Output& output : s.Outputs)
        if (output.Proxy == proxy)
            return &output;
    return nullptr;
}

void OnSurfaceEnter(void* data, wl_surface*, wl_output* output)
{
    auto& s = *static_cast<WaylandState*>(data);
    // Each binding of an output gets its own enter, libdecor's among them;
    // only ours have a scale we know.
    if (!FindOutput(s, output))
        return;
    s.Entered.push_back(output);
    if (!s.Fractional)
        SetDensity(s, OutputScale(s) * ScaleDenominator);
}

void OnSurfaceLeave(void* data, wl_surface*, wl_output* output)
{
    auto& s = *static_cast<WaylandState*>(data);
    s.Entered.erase(std::remove(s.Entered.begin(), s.Entered.end(), output), s.Entered.end());
    if (!s.Fractional && !s.Entered.empty())
        SetDensity(s, OutputScale(s) * ScaleDenominator);
}
const wl_surface_listener SurfaceListener { OnSurfaceEnter, OnSurfaceLeave };

void OnPreferredScale(void* data, wp_fractional_scale_v1*, uint32_t scale)
{
    SetDensity(*static_cast<WaylandState*>(data), int32_t(scale));
}
const wp_fractional_scale_v1_listener FractionalScaleListener { OnPreferredScale };

// ---- Outputs ----

void OnOutputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*, int32_t)
{
}

void OnOutputMode(void* data, wl_output* proxy, uint32_t flags, int32_t width, int32_t height, int32_t)
{
    if (Output* output = FindOutput(*static_cast<WaylandState*>(data), proxy);
        output && (flags & WL_OUTPUT_MODE_CURRENT)) {
        output->Width = width;
        output->Height = height;
    }
}

void OnOutputDone(void* data, wl_output*)
{
    auto& s = *static_cast<WaylandState*>(data);
    if (!s.Fractional && s.Surface)
        SetDensity(s, OutputScale(s) * ScaleDenominator);
}

void OnOutputScale(void* data, wl_output* proxy, int32_t scale)
{
    if (Output* output = FindOutput(*static_cast<WaylandState*>(data), proxy))
        output->Scale = std::max(1, scale);
}

void OnOutputName(void*, wl_output*, const char*) { }
void OnOutputDescription(void*, wl_output*, const char*) { }

const wl_output_listener OutputListener { OnOutputGeometry, OnOutputMode, OnOutputDone, OnOutputScale, OnOutputName,
    OnOutputDescription };

// ---- Keyboard ----

void StopRepeat(WaylandState& s)
{
    s.RepeatKey = 0;
    const itimerspec off {};
    timerfd_settime(s.RepeatTimer, 0, &off, nullptr);
}

// The keymap is compiled when a key or a button is first pressed, not when
// the compositor sends it: that comes before the first frame, and compiling it
// takes longer than everything else the window needs, and most of a megabyte.
bool EnsureKeymap(WaylandState& s)
{
    if (s.PendingKeymapFd < 0)
        return s.KeyState != nullptr;
    const int fd = s.PendingKeymapFd;
    s.PendingKeymapFd = -1;
    void* text = mmap(nullptr, s.PendingKeymapSize, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (text == MAP_FAILED)
        return s.KeyState != nullptr;
    if (!s.Xkb)
        s.Xkb = xkb_context_new(xkb_context_flags(XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    // The text ends with its NUL, which is not part of the keymap.
    xkb_keymap* keymap = s.Xkb
        ? xkb_keymap_new_from_buffer(s.Xkb, static_cast<const char*>(text), std::strlen(static_cast<const char*>(text)),
            XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS)
        : nullptr;
    munmap(text, s.PendingKeymapSize);
    if (!keymap)
        return s.KeyState != nullptr;
    if (s.KeyState)
        xkb_state_unref(s.KeyState);
    if (s.Keymap)
        xkb_keymap_unref(s.Keymap);
    s.Keymap = keymap;
    s.KeyState = xkb_state_new(keymap);
    if (s.KeyState)
        xkb_state_update_mask(s.KeyState, s.Modifiers[0], s.Modifiers[1], s.Modifiers[2], 0, 0, s.Modifiers[3]);
    return s.KeyState != nullptr;
}

TShiftState ShiftState(WaylandState& s)
{
    if (!EnsureKeymap(s))
        return {};
    const auto active = [&](const char* name) {
        return xkb_state_mod_name_is_active(s.KeyState, name, XKB_STATE_MODS_EFFECTIVE) > 0;
    };
    return { active(XKB_MOD_NAME_SHIFT), active(XKB_MOD_NAME_CTRL), active(XKB_MOD_NAME_ALT) };
}

void OnKeymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size)
{
    auto& s = *static_cast<WaylandState*>(data);
    if (s.PendingKeymapFd >= 0)
        close(s.PendingKeymapFd);
    s.PendingKeymapFd = -1;
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
        close(fd);
        return;
    }
    s.PendingKeymapFd = fd;
    s.PendingKeymapSize = size;
}

// Keys already held when the window gets the keyboard were pressed elsewhere:
// they press nothing here.
void OnKeyboardEnter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) { }

void OnKeyboardLeave(void* data, wl_keyboard*, uint32_t, wl_surface*) { StopRepeat(*static_cast<WaylandState*>(data)); }

void OnKey(void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state)
{
    auto& s = *static_cast<WaylandState*>(data);
    if (state != WL_KEYBOARD_KEY_STATE_PRESSED) {
        if (key == s.RepeatKey)
            StopRepeat(s);
        return;
    }
    PlatformEvent event { PlatformEvent::Kind::KeyDown };
    // xkbcommon numbers keys 8 above the kernel's codes, as X11 does.
    const xkb_keycode_t code = key + 8;
    if (EnsureKeymap(s)) {
        const xkb_layout_index_t layout = xkb_state_key_get_layout(s.KeyState, code);
        const xkb_keysym_t* syms = nullptr;
        if (layout != XKB_LAYOUT_INVALID && xkb_keymap_key_get_syms_by_level(s.Keymap, code, layout, 0, &syms) > 0)
            event.Key = VirtualKeyFromKeysym(syms[0]);
    } else if (key == KEY_SPACE) {
        // Without a keymap the space bar still plays: it is the same key on
        // every layout.
        event.Key = VirtualKey::Space;
    }
    event.Shift = ShiftState(s);
    s.Events.push_back(event);
    if (s.RepeatRate > 0 && (!s.Keymap || xkb_keymap_key_repeats(s.Keymap, code))) {
        s.RepeatKey = key;
        s.RepeatVirtualKey = event.Key;
        itimerspec repeat {};
        repeat.it_value.tv_sec = s.RepeatDelayMs / 1000;
        repeat.it_value.tv_nsec = long(s.RepeatDelayMs % 1000) * 1'000'000;
        if (s.RepeatRate == 1)
            repeat.it_interval.tv_sec = 1;
        else
            repeat.it_interval.tv_nsec = 1'000'000'000 / s.RepeatRate;
        timerfd_settime(s.RepeatTimer, 0, &repeat, nullptr);
    }
}

void OnModifiers(
    void* data, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group)
{
    auto& s = *static_cast<WaylandState*>(data);
    s.Modifiers[0] = depressed;
    s.Modifiers[1] = latched;
    s.Modifiers[2] = locked;
    s.Modifiers[3] = group;
    if (s.KeyState)
        xkb_state_update_mask(s.KeyState, depressed, latched, locked, 0, 0, group);
}

void OnRepeatInfo(void* data, wl_keyboard*, int32_t rate, int32_t delay)
{
    auto& s = *static_cast<WaylandState*>(data);
    s.RepeatRate = std::clamp(rate, 0, 1000);
    s.RepeatDelayMs = std::max(delay, 0);
    if (s.RepeatRate == 0)
        StopRepeat(s);
}

const wl_keyboard_listener KeyboardListener { OnKeymap, OnKeyboardEnter, OnKeyboardLeave, OnKey, OnModifiers,
    OnRepeatInfo };

// The repeats the timer counted since it was last read, each a KeyDown, as
// X11 sends them; a stall of the process does not turn into a burst longer
// than a second's worth.
void ReadRepeats(WaylandState& s)
{
    uint64_t count = 0;
    if (read(s.RepeatTimer, &count, sizeof count) != sizeof count || !s.RepeatKey)
        return;
    count = std::min<uint64_t>(count, uint64_t(std::max(s.RepeatRate, 1)));
    for (uint64_t i = 0; i < count; ++i) {
        PlatformEvent event { PlatformEvent::Kind::KeyDown };
        event.Key = s.RepeatVirtualKey;
        event.Shift = ShiftState(s);
        s.Events.push_back(event);
    }
}

// ---- Pointer ----

// The theme's normal arrow, at the density of the window, loaded when the
// pointer first comes over the window.
void SetCursor(WaylandState& s, uint32_t serial)
{
    const int32_t scale = Ceil(s.Density, ScaleDenominator);
    if (!s.CursorTheme || s.CursorScale != scale) {
        if (s.CursorTheme)
            wl_cursor_theme_destroy(s.CursorTheme);
        int size = 24;
        if (const char* named = std::getenv("XCURSOR_SIZE"))
            size = std::clamp(std::atoi(named), 8, 256);
        s.CursorTheme = wl_cursor_theme_load(std::getenv("XCURSOR_THEME"), size * scale, s.Shm);
        s.CursorScale = scale;
    }
    if (!s.CursorTheme)
        return;
    wl_cursor* cursor = wl_cursor_theme_get_cursor(s.CursorTheme, "left_ptr");
    if (!cursor)
        cursor = wl_cursor_theme_get_cursor(s.CursorTheme, "default");
    if (!cursor || cursor->image_count == 0)
        return;
    wl_cursor_image* image = cursor->images[0];
    wl_buffer* buffer = wl_cursor_image_get_buffer(image);
    if (!buffer)
        return;
    if (!s.CursorSurface)
        s.CursorSurface = wl_compositor_create_surface(s.Compositor);
    wl_surface_set_buffer_scale(s.CursorSurface, scale);
    wl_surface_attach(s.CursorSurface, buffer, 0, 0);
    wl_surface_damage(s.CursorSurface, 0, 0, INT32_MAX, INT32_MAX);
    wl_surface_commit(s.CursorSurface);
    wl_pointer_set_cursor(
        s.Pointer, serial, s.CursorSurface, int32_t(image->hotspot_x) / scale, int32_t(image->hotspot_y) / scale);
}

void OnPointerEnter(void* data, wl_pointer*, uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y)
{
    auto& s = *static_cast<WaylandState*>(data);
    // libdecor's title bar is a surface of its own, with its own pointer.
    s.PointerInside = surface == s.Surface;
    if (!s.PointerInside)
        return;
    s.PointerX = wl_fixed_to_double(x);
    s.PointerY = wl_fixed_to_double(y);
    SetCursor(s, serial);
}

void OnPointerLeave(void* data, wl_pointer*, uint32_t, wl_surface*)
{
    static_cast<WaylandState*>(data)->PointerInside = false;
}

void OnPointerMotion(void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y)
{
    auto& s = *static_cast<WaylandState*>(data);
    s.PointerX = wl_fixed_to_double(x);
    s.PointerY = wl_fixed_to_double(y);
}

void OnPointerButton(void* data, wl_pointer*, uint32_t, uint32_t, uint32_t button, uint32_t state)
{
    auto& s = *static_cast<WaylandState*>(data);
    PlatformEvent event { PlatformEvent::Kind::MouseDown };
    if (!s.PointerInside || state != WL_POINTER_BUTTON_STATE_PRESSED || !ButtonFromLinux(button, event.Button))
        return;
    // From surface units to output pixels to game pixels. A press in the last
    // few pixels beyond the frame's last whole game pixel counts as on that
    // pixel.
    event.X = Density::GamePixelAt(s.PointerX, s.Density, s.Scale, s.FrameWidth);
    event.Y = Density::GamePixelAt(s.PointerY, s.Density, s.Scale, s.FrameHeight);
    event.Shift = ShiftState(s);
    s.Events.push_back(event);
}

void OnPointerAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) { }
void OnPointerFrame(void*, wl_pointer*) { }
void OnPointerAxisSource(void*, wl_pointer*, uint32_t) { }
void OnPointerAxisStop(void*, wl_pointer*, uint32_t, uint32_t) { }
void OnPointerAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) { }
void OnPointerAxisValue120(void*, wl_pointer*, uint32_t, int32_t) { }

const wl_pointer_listener PointerListener { OnPointerEnter, OnPointerLeave, OnPointerMotion, OnPointerButton,
    OnPointerAxis, OnPointerFrame, OnPointerAxisSource, OnPointerAxisStop, OnPointerAxisDiscrete,
    OnPointerAxisValue120 };

// ---- Seat and registry ----

void OnSeatCapabilities(void* data, wl_seat* seat, uint32_t capabilities)
{
    auto& s = *static_cast<WaylandState*>(data);
    const bool keyboard = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
    const bool pointer = capabilities & WL_SEAT_CAPABILITY_POINTER;
    if (keyboard && !s.Keyboard) {
        s.Keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(s.Keyboard, &KeyboardListener, &s);
    } else if (!keyboard && s.Keyboard) {
        StopRepeat(s);
        wl_keyboard_destroy(s.Keyboard);
        s.Keyboard = nullptr;
    }
    if (pointer && !s.Pointer) {
        s.Pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(s.Pointer, &PointerListener, &s);
    } else if (!pointer && s.Pointer) {
        wl_pointer_destroy(s.Pointer);
        s.Pointer = nullptr;
        s.PointerInside = false;
    }
}

void OnSeatName(void*, wl_seat*, const char*) { }
const wl_seat_listener SeatListener { OnSeatCapabilities, OnSeatName };

template <class Proxy>
Proxy* Bind(wl_registry* registry, uint32_t name, const wl_interface& interface, uint32_t offered, uint32_t wanted)
{
    return static_cast<Proxy*>(wl_registry_bind(registry, name, &interface, std::min(offered, wanted)));
}

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    auto& s = *static_cast<WaylandState*>(data);
    const std::string_view is = interface;
    if (is == wl_compositor_interface.name && version >= 3) {
        s.Compositor = Bind<wl_compositor>(registry, name, wl_compositor_interface, version, 4);
        s.CompositorVersion = std::min(version, 4u);
    } else if (is == wl_shm_interface.name) {
        s.Shm = Bind<wl_shm>(registry, name, wl_shm_interface, version, 1);
    } else if (is == xdg_wm_base_interface.name) {
        s.WmBase = Bind<xdg_wm_base>(registry, name, xdg_wm_base_interface, version, 4);
        xdg_wm_base_add_listener(s.WmBase, &WmBaseListener, &s);
    } else if (is == zxdg_decoration_manager_v1_interface.name) {
        s.DecorationManager
            = Bind<zxdg_decoration_manager_v1>(registry, name, zxdg_decoration_manager_v1_interface, version, 1);
    } else if (is == wp_viewporter_interface.name) {
        s.Viewporter = Bind<wp_viewporter>(registry, name, wp_viewporter_interface, version, 1);
    } else if (is == wp_fractional_scale_manager_v1_interface.name) {
        s.FractionalScaleManager = Bind<wp_fractional_scale_manager_v1>(
            registry, name, wp_fractional_scale_manager_v1_interface, version, 1);
    } else if (is == wl_seat_interface.name && !s.Seat) {
        // One seat: the game has one player.
        s.Seat = Bind<wl_seat>(registry, name, wl_seat_interface, version, 5);
        wl_seat_add_listener(s.Seat, &SeatListener, &s);
    } else if (is == wl_output_interface.name && version >= 2) {
        Output output;
        output.Proxy = Bind<wl_output>(registry, name, wl_output_interface, version, 4);
        output.Name = name;
        s.Outputs.push_back(output);
        wl_output_add_listener(output.Proxy, &OutputListener, &s);
    }
}

void OnGlobalRemove(void* data, wl_registry*, uint32_t name)
{
    auto& s = *static_cast<WaylandState*>(data);
    for (auto output = s.Outputs.begin(); output != s.Outputs.end(); ++output) {
        if (output->Name == name) {
            s.Entered.erase(std::remove(s.Entered.begin(), s.Entered.end(), output->Proxy), s.Entered.end());
            wl_output_destroy(output->Proxy);
            s.Outputs.erase(output);
            return;
        }
    }
}

const wl_registry_listener RegistryListener { OnGlobal, OnGlobalRemove };

// ---- The backend ----

class WaylandBackend final : public Backend {
public:
    explicit WaylandBackend(const PlatformOptions& options)
        : m_options(options)
    {
        WaylandState& s = m_state;
        s.DisplayName = DisplayName();
        // libwayland would print its own complaint about a missing
        // XDG_RUNTIME_DIR; saying it ourselves keeps to one line.
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (s.DisplayName.front() != '/' && (!runtime || !*runtime))
            throw EDisplayUnreachable("the Wayland display " + s.DisplayName, "XDG_RUNTIME_DIR is not set");
        s.Display = wl_display_connect(nullptr);
        if (!s.Display)
            throw EDisplayUnreachable("the Wayland display " + s.DisplayName, "");
        s.RepeatTimer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        if (s.RepeatTimer < 0)
            throw EPlatformError(std::string("timerfd_create failed: ") + std::strerror(errno));
        s.Registry = wl_display_get_registry(s.Display);
        wl_registry_add_listener(s.Registry, &RegistryListener, &s);
        // The globals, then what they say of themselves (outputs' scales,
        // the seat's devices).
        if (wl_display_roundtrip(s.Display) < 0 || wl_display_roundtrip(s.Display) < 0)
            Lost(s);
        std::string missing;
        if (!s.Compositor)
            missing = "wl_compositor 3";
        else if (!s.Shm)
            missing = "wl_shm";
        else if (!s.WmBase)
            missing = "xdg_wm_base";
        if (!missing.empty())
            throw EPlatformError("the Wayland compositor at " + s.DisplayName + " offers no " + missing);
    }

    ~WaylandBackend() override
    {
        WaylandState& s = m_state;
        DestroyBuffers(s);
        if (s.CursorSurface)
            wl_surface_destroy(s.CursorSurface);
        if (s.CursorTheme)
            wl_cursor_theme_destroy(s.CursorTheme);
        if (s.KeyState)
            xkb_state_unref(s.KeyState);
        if (s.Keymap)
            xkb_keymap_unref(s.Keymap);
        if (s.Xkb)
            xkb_context_unref(s.Xkb);
        if (s.PendingKeymapFd >= 0)
            close(s.PendingKeymapFd);
        if (s.Keyboard)
            wl_keyboard_destroy(s.Keyboard);
        if (s.Pointer)
            wl_pointer_destroy(s.Pointer);
        if (s.DecorFrame)
            libdecor_frame_unref(s.DecorFrame);
        if (s.Decor)
            libdecor_unref(s.Decor);
        if (s.Decoration)
            zxdg_toplevel_decoration_v1_destroy(s.Decoration);
        if (s.Toplevel)
            xdg_toplevel_destroy(s.Toplevel);
        if (s.XdgSurface)
            xdg_surface_destroy(s.XdgSurface);
        if (s.FractionalScale)
            wp_fractional_scale_v1_destroy(s.FractionalScale);
        if (s.Viewport)
            wp_viewport_destroy(s.Viewport);
        if (s.Surface)
            wl_surface_destroy(s.Surface);
        for (const Output& output : s.Outputs)
            wl_output_destroy(output.Proxy);
        if (s.Seat)
            wl_seat_destroy(s.Seat);
        if (s.FractionalScaleManager)
            wp_fractional_scale_manager_v1_destroy(s.FractionalScaleManager);
        if (s.Viewporter)
            wp_viewporter_destroy(s.Viewporter);
        if (s.DecorationManager)
            zxdg_decoration_manager_v1_destroy(s.DecorationManager);
        if (s.WmBase)
            xdg_wm_base_destroy(s.WmBase);
        if (s.Shm)
            wl_shm_destroy(s.Shm);
        if (s.Compositor)
            wl_compositor_destroy(s.Compositor);
        if (s.Registry)
            wl_registry_destroy(s.Registry);
        if (s.RepeatTimer >= 0)
            close(s.RepeatTimer);
        if (s.Display)
            wl_display_disconnect(s.Display);
    }

    void OpenWindow(const WindowSettings& settings) override
    {
        WaylandState& s = m_state;
        s.Options = &m_options;
        s.ClientWidth = settings.ClientWidth;
        s.ClientHeight = settings.ClientHeight;
        // Until the surface is on an output, the outputs' largest scale.
        s.Density = OutputScale(s) * ScaleDenominator;
        s.Surface = wl_compositor_create_surface(s.Compositor);
        wl_surface_add_listener(s.Surface, &SurfaceListener, &s);
        if (s.FractionalScaleManager && s.Viewporter) {
            s.Fractional = true;
            s.Viewport = wp_viewporter_get_viewport(s.Viewporter, s.Surface);
            s.FractionalScale
                = wp_fractional_scale_manager_v1_get_fractional_scale(s.FractionalScaleManager, s.Surface);
            wp_fractional_scale_v1_add_listener(s.FractionalScale, &FractionalScaleListener, &s);
        }

        // The title bar: the compositor's where it offers one, else libdecor's
        // plugin's, else none. libdecor is not even loaded where it is not
        // needed: its plugin brings cairo, pango and fontconfig.
        if (!s.DecorationManager)
            s.Decor = libdecor_new(s.Display, &DecorInterface);
        if (s.Decor) {
            s.DecorFrame = libdecor_decorate(s.Decor, s.Surface, &DecorFrameInterface, &s);
            if (!s.DecorFrame) {
                libdecor_unref(s.Decor);
                s.Decor = nullptr;
            }
        }
        if (s.DecorFrame) {
            s.Caption = settings.Caption;
            libdecor_frame_set_title(s.DecorFrame, s.Caption.c_str());
            libdecor_frame_set_app_id(s.DecorFrame, AppId);
            libdecor_frame_set_max_content_size(s.DecorFrame, MaxWindowSide(s), MaxWindowSide(s));
            libdecor_frame_map(s.DecorFrame);
        } else {
            s.XdgSurface = xdg_wm_base_get_xdg_surface(s.WmBase, s.Surface);
            xdg_surface_add_listener(s.XdgSurface, &XdgSurfaceListener, &s);
            s.Toplevel = xdg_surface_get_toplevel(s.XdgSurface);
            xdg_toplevel_add_listener(s.Toplevel, &ToplevelListener, &s);
            xdg_toplevel_set_title(s.Toplevel, settings.Caption.c_str());
            xdg_toplevel_set_app_id(s.Toplevel, AppId);
            xdg_toplevel_set_max_size(s.Toplevel, MaxWindowSide(s), MaxWindowSide(s));
            if (s.DecorationManager) {
                s.Decoration = zxdg_decoration_manager_v1_get_toplevel_decoration(s.DecorationManager, s.Toplevel);
                zxdg_toplevel_decoration_v1_add_listener(s.Decoration, &DecorationListener, &s);
                zxdg_toplevel_decoration_v1_set_mode(s.Decoration, ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
            }
            // The first commit, with no buffer, asks for the first configure.
            wl_surface_commit(s.Surface);
        }
        // The first configure settles the size; the toolkit's first frame
        // then maps the window.
        while (!s.Configured)
            if (wl_display_dispatch(s.Display) < 0)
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
            while (wl_display_prepare_read(s.Display) != 0)
                if (wl_display_dispatch_pending(s.Display) < 0)
                    Lost(s);
            if (!s.Events.empty()) {
                wl_display_cancel_read(s.Display);
                continue;
            }
            // What we asked for goes out before we wait for the answer.
            short displayEvents = POLLIN;
            if (wl_display_flush(s.Display) < 0) {
                if (errno != EAGAIN) {
                    wl_display_cancel_read(s.Display);
                    Lost(s);
                }
                displayEvents |= POLLOUT;
            }
            pollfd fds[] = { { wl_display_get_fd(s.Display), displayEvents, 0 }, { s.RepeatTimer, POLLIN, 0 } };
            timespec timeout {};
            if (deadlineNs) {
                const int64_t leftNs = std::max<int64_t>(0, *deadlineNs - NowNs());
                timeout = { time_t(leftNs / 1'000'000'000), long(leftNs % 1'000'000'000) };
            }
            const int ready = ppoll(fds, 2, deadlineNs ? &timeout : nullptr, nullptr);
            if (ready < 0) {
                wl_display_cancel_read(s.Display);
                if (errno == EINTR)
                    continue;
                throw EPlatformError(std::string("ppoll failed: ") + std::strerror(errno));
            }
            if (fds[0].revents & POLLIN) {
                if (wl_display_read_events(s.Display) < 0)
                    Lost(s);
            } else {
                wl_display_cancel_read(s.Display);
                if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))
                    Lost(s);
            }
            if (wl_display_dispatch_pending(s.Display) < 0)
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
        return { m_state.Frame.data(), m_state.FrameWidth, m_state.FrameHeight, m_state.FrameWidth };
    }

    void Present(std::span<const Rect> areas) override
    {
        ::Present(m_state, areas);
        if (wl_display_flush(m_state.Display) < 0 && errno != EAGAIN)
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

std::unique_ptr<Backend> OpenWaylandBackend(const PlatformOptions& options)
{
    return std::make_unique<WaylandBackend>(options);
}
