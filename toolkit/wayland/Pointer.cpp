// The pointer: its position over our surface, its buttons as the toolkit's
// mouse presses in game pixels, and the theme's normal cursor at the window's
// density.

#include "WaylandState.h"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <cstdlib>

namespace Wayland {

namespace {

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

int32_t Ceil(int64_t numerator, int64_t denominator) { return int32_t((numerator + denominator - 1) / denominator); }

// The theme's normal arrow, at the density of the window, loaded when the
// pointer first comes over the window.
void SetCursor(WaylandState& s, uint32_t serial)
{
    const int32_t scale = Ceil(s.Window.Density, ScaleDenominator);
    if (!s.Pointer.CursorTheme || s.Pointer.CursorScale != scale) {
        if (s.Pointer.CursorTheme)
            wl_cursor_theme_destroy(s.Pointer.CursorTheme);
        int size = 24;
        if (const char* named = std::getenv("XCURSOR_SIZE"))
            size = std::clamp(std::atoi(named), 8, 256);
        s.Pointer.CursorTheme = wl_cursor_theme_load(std::getenv("XCURSOR_THEME"), size * scale, s.Display.Shm);
        s.Pointer.CursorScale = scale;
    }
    if (!s.Pointer.CursorTheme)
        return;
    wl_cursor* cursor = wl_cursor_theme_get_cursor(s.Pointer.CursorTheme, "left_ptr");
    if (!cursor)
        cursor = wl_cursor_theme_get_cursor(s.Pointer.CursorTheme, "default");
    if (!cursor || cursor->image_count == 0)
        return;
    wl_cursor_image* image = cursor->images[0];
    wl_buffer* buffer = wl_cursor_image_get_buffer(image);
    if (!buffer)
        return;
    if (!s.Pointer.CursorSurface)
        s.Pointer.CursorSurface = wl_compositor_create_surface(s.Display.Compositor);
    wl_surface_set_buffer_scale(s.Pointer.CursorSurface, scale);
    wl_surface_attach(s.Pointer.CursorSurface, buffer, 0, 0);
    wl_surface_damage(s.Pointer.CursorSurface, 0, 0, INT32_MAX, INT32_MAX);
    wl_surface_commit(s.Pointer.CursorSurface);
    wl_pointer_set_cursor(s.Pointer.Proxy, serial, s.Pointer.CursorSurface, int32_t(image->hotspot_x) / scale,
        int32_t(image->hotspot_y) / scale);
}

void OnPointerEnter(void* data, wl_pointer*, uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y)
{
    auto& s = *static_cast<WaylandState*>(data);
    // libdecor's title bar is a surface of its own, with its own pointer.
    s.Pointer.Inside = surface == s.Window.Surface;
    if (!s.Pointer.Inside)
        return;
    s.Pointer.X = wl_fixed_to_double(x);
    s.Pointer.Y = wl_fixed_to_double(y);
    SetCursor(s, serial);
}

void OnPointerLeave(void* data, wl_pointer*, uint32_t, wl_surface*)
{
    static_cast<WaylandState*>(data)->Pointer.Inside = false;
}

void OnPointerMotion(void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y)
{
    auto& pointer = static_cast<WaylandState*>(data)->Pointer;
    pointer.X = wl_fixed_to_double(x);
    pointer.Y = wl_fixed_to_double(y);
}

void OnPointerButton(void* data, wl_pointer*, uint32_t, uint32_t, uint32_t button, uint32_t state)
{
    auto& s = *static_cast<WaylandState*>(data);
    PlatformEvent event { PlatformEvent::Kind::MouseDown };
    if (!s.Pointer.Inside || state != WL_POINTER_BUTTON_STATE_PRESSED || !ButtonFromLinux(button, event.Button))
        return;
    // From surface units to output pixels to game pixels. A press in the last
    // few pixels beyond the frame's last whole game pixel counts as on that
    // pixel.
    event.X = Density::GamePixelAt(s.Pointer.X, s.Window.Density, s.Window.Scale, s.Frame.Width);
    event.Y = Density::GamePixelAt(s.Pointer.Y, s.Window.Density, s.Window.Scale, s.Frame.Height);
    event.Shift = ShiftState(s.Keyboard);
    s.Events.push_back(event);
}

void OnPointerAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) { }
void OnPointerFrame(void*, wl_pointer*) { }
void OnPointerAxisSource(void*, wl_pointer*, uint32_t) { }
void OnPointerAxisStop(void*, wl_pointer*, uint32_t, uint32_t) { }
void OnPointerAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) { }
void OnPointerAxisValue120(void*, wl_pointer*, uint32_t, int32_t) { }

// Newer headers (Debian 13's) know wl_pointer 9, whose axis_relative_direction
// says which way a wheel turns; the seat is bound at version 5, so it is never
// sent, and the wheel plays no part in the game anyway. Named where the
// headers know it, so that the listener has no field left out.
#ifdef WL_POINTER_AXIS_RELATIVE_DIRECTION_SINCE_VERSION
void OnPointerAxisRelativeDirection(void*, wl_pointer*, uint32_t, uint32_t) { }
const wl_pointer_listener PointerListener { OnPointerEnter, OnPointerLeave, OnPointerMotion, OnPointerButton,
    OnPointerAxis, OnPointerFrame, OnPointerAxisSource, OnPointerAxisStop, OnPointerAxisDiscrete,
    OnPointerAxisValue120, OnPointerAxisRelativeDirection };
#else
const wl_pointer_listener PointerListener { OnPointerEnter, OnPointerLeave, OnPointerMotion, OnPointerButton,
    OnPointerAxis, OnPointerFrame, OnPointerAxisSource, OnPointerAxisStop, OnPointerAxisDiscrete,
    OnPointerAxisValue120 };
#endif

} // namespace

void AttachPointer(WaylandState& s, wl_seat* seat)
{
    s.Pointer.Proxy = wl_seat_get_pointer(seat);
    wl_pointer_add_listener(s.Pointer.Proxy, &PointerListener, &s);
}

void DetachPointer(WaylandState& s)
{
    wl_pointer_destroy(s.Pointer.Proxy);
    s.Pointer.Proxy = nullptr;
    s.Pointer.Inside = false;
}

void DestroyPointer(WaylandPointer& pointer)
{
    if (pointer.CursorSurface)
        wl_surface_destroy(pointer.CursorSurface);
    if (pointer.CursorTheme)
        wl_cursor_theme_destroy(pointer.CursorTheme);
    if (pointer.Proxy)
        wl_pointer_destroy(pointer.Proxy);
}

} // namespace Wayland
