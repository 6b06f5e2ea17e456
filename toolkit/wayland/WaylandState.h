#pragma once

// What our Wayland client knows of the compositor and the window, grouped by
// the object it belongs to (the display's globals, the window, its buffers,
// the seat's keyboard and pointer), and what the files of this folder call of
// each other. One WaylandState is the data of every listener: a key press
// queues an event, a button press reads the window's scale, a buffer's release
// shows what waited for it. A handler that needs one part only takes that
// part at once, and the helpers below take the part they work on wherever
// they can.

#include "Density.h"
#include "KeyRepeat.h"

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

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Wayland {

// The desktop entry is quillow.desktop; compositors find the window's icon
// and name through it.
constexpr const char* AppId = "quillow";

// Scales are kept in 120ths, as wp_fractional_scale_v1 gives them.
constexpr int32_t ScaleDenominator = Density::Denominator;

struct Output {
    wl_output* Proxy { nullptr };
    uint32_t Name { 0 }; // the registry's
    int32_t Scale { 1 };
    int32_t Width { 0 }; // the current mode, in output pixels
    int32_t Height { 0 };
};

// The connection and what the compositor offers.
struct WaylandDisplay {
    wl_display* Proxy { nullptr };
    std::string Name;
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
};

// The window: our surface, with its role from xdg-shell directly or through
// libdecor, and its sizes. The window's size is in surface units (the
// compositor's logical pixels); the buffers are in output pixels, Density /
// 120 times larger; the frame is in game pixels, Scale times smaller than the
// buffers.
struct WaylandWindow {
    wl_surface* Surface { nullptr };
    xdg_surface* XdgSurface { nullptr };
    xdg_toplevel* Toplevel { nullptr };
    zxdg_toplevel_decoration_v1* Decoration { nullptr };
    libdecor* Decor { nullptr };
    libdecor_frame* DecorFrame { nullptr };
    std::string Caption; // the title, given again to libdecor to redraw it
    bool RedrawingDecor { false };
    // The compositor answered our request for its title bar with
    // client_side: the window is opened again with libdecor's.
    bool NeedsOwnTitleBar { false };
    wp_viewport* Viewport { nullptr };
    wp_fractional_scale_v1* FractionalScale { nullptr };
    bool Configured { false };
    int32_t ConfigureWidth { 0 }; // from xdg_toplevel.configure, applied with xdg_surface.configure
    int32_t ConfigureHeight { 0 };
    std::optional<Rect> Bounds; // the usable area, in surface units, where the compositor says

    std::vector<wl_output*> Entered; // the outputs the surface is on
    int32_t Density { ScaleDenominator }; // output pixels per surface unit, in 120ths
    bool Fractional { false }; // the density comes from wp_fractional_scale_v1
    const PlatformOptions* Options { nullptr };
    int32_t ClientWidth { 0 }; // the size the game asks for, in game pixels
    int32_t ClientHeight { 0 };
    bool ScaleChosen { false };
    bool PlayerScale { false }; // the scale is the player's, not the output's
    int32_t Scale { 1 };
    int32_t Width { 0 };
    int32_t Height { 0 };
    // The frame's size, in game pixels: the game's own at first, then as
    // much as the buffer holds in whole blocks once the window changes size.
    // At a fractional scale the buffer is whole output pixels, and a few
    // more than the frame's blocks: those are a margin.
    int32_t FrameWidth { 1 };
    int32_t FrameHeight { 1 };
};

// One of the two buffers the frame is shown from.
struct ShmBuffer {
    wl_buffer* Proxy { nullptr };
    uint32_t* Pixels { nullptr };
    bool Busy { false }; // the compositor holds it until wl_buffer.release
    bool Fresh { true }; // never shown: damaged whole, margin and all
    // Areas of the frame, in game pixels, shown since this buffer was last
    // painted: painted again before it is shown next.
    std::vector<Rect> Stale;
};

// The frame the toolkit paints, in game pixels, and the two shared-memory
// buffers it is shown from, in output pixels, from one pool.
struct ShmFrame {
    int32_t BufferWidth { 0 };
    int32_t BufferHeight { 0 };
    int32_t Width { 1 };
    int32_t Height { 1 };
    std::vector<uint32_t> Pixels;
    uint32_t* Pool { nullptr };
    std::size_t PoolBytes { 0 };
    ShmBuffer Buffers[2];
    int Shown { -1 }; // the buffer last committed
    std::vector<Rect> Pending; // areas to show once a buffer comes back
};

struct WaylandKeyboard {
    wl_keyboard* Proxy { nullptr };
    xkb_context* Context { nullptr };
    xkb_keymap* Keymap { nullptr };
    xkb_state* State { nullptr };
    int PendingKeymapFd { -1 }; // compiled when first needed
    uint32_t PendingKeymapSize { 0 };
    uint32_t Modifiers[4] {}; // depressed, latched, locked, group: the latest
    KeyRepeat Repeat;
};

struct WaylandPointer {
    wl_pointer* Proxy { nullptr };
    bool Inside { false };
    double X { 0 }; // in surface units
    double Y { 0 };
    wl_cursor_theme* CursorTheme { nullptr };
    wl_surface* CursorSurface { nullptr };
    int32_t CursorScale { 0 };
};

struct WaylandState {
    WaylandDisplay Display;
    WaylandWindow Window;
    ShmFrame Frame;
    WaylandKeyboard Keyboard;
    WaylandPointer Pointer;
    std::deque<PlatformEvent> Events; // for the backend to hand out in order
};

// Registry.cpp: the globals, the outputs and the seat.
void ListenToRegistry(WaylandState& s);
void DestroyGlobals(WaylandDisplay& display);
Output* FindOutput(WaylandDisplay& display, wl_output* proxy);
int32_t OutputScale(const WaylandState& s);

// Window.cpp: the surface, its role and its sizes.
void OpenToplevel(WaylandState& s, const std::string& caption);
void ReopenWithOwnTitleBar(WaylandState& s);
void DestroyWindow(WaylandWindow& window);
int32_t MaxWindowSide(const WaylandWindow& window);
bool ApplyConfigure(WaylandState& s, int32_t width, int32_t height);
void SetDensity(WaylandState& s, int32_t density);

// Decor.cpp: the title bar libdecor's plugin draws, where the compositor
// draws none. False when libdecor cannot decorate the surface.
bool OpenDecorFrame(WaylandState& s, const std::string& caption);

// ShmBuffers.cpp: the frame's buffers.
bool AllocateBuffers(WaylandState& s, int32_t width, int32_t height);
void DestroyBuffers(ShmFrame& frame);
void CommitToFreeBuffer(WaylandState& s, std::span<const Rect> areas);

// Keyboard.cpp: keys, modifiers and the repeat.
void AttachKeyboard(WaylandState& s, wl_seat* seat);
void DetachKeyboard(WaylandState& s);
void DestroyKeyboard(WaylandKeyboard& keyboard);
TShiftState ShiftState(WaylandKeyboard& keyboard);
void ReadRepeats(WaylandState& s);

// Pointer.cpp: the mouse's buttons, position and cursor.
void AttachPointer(WaylandState& s, wl_seat* seat);
void DetachPointer(WaylandState& s);
void DestroyPointer(WaylandPointer& pointer);

} // namespace Wayland
