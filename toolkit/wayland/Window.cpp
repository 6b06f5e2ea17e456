// The window: our surface with its xdg-shell toplevel (or libdecor's frame,
// Decor.cpp), the compositor's title bar through xdg-decoration, the
// configures that size it, and its three sizes (surface units, output pixels,
// game pixels) as the outputs it is on and the fractional scale change.

#include "WaylandState.h"

#include <algorithm>

namespace Wayland {

namespace {

int32_t ToBuffer(const WaylandState& s, int32_t units) { return Density::BufferPixels(units, s.Window.Density); }

// The frame as a new window size has it: as many whole blocks as its buffer
// holds.
void FollowWindowSize(WaylandState& s)
{
    s.Window.FrameWidth = std::max(1, ToBuffer(s, s.Window.Width) / s.Window.Scale);
    s.Window.FrameHeight = std::max(1, ToBuffer(s, s.Window.Height) / s.Window.Scale);
}

// A window length in surface units the compositor proposes (or the largest),
// as the window takes it: in whole output pixels at a fractional scale.
int32_t WindowSide(const WaylandState& s, int32_t units)
{
    const int32_t side = std::min(units, MaxWindowSide(s.Window));
    return s.Window.Viewport ? Density::WholeUnitsWithin(side, s.Window.Density) : std::max(1, side);
}

// Makes the buffers and the frame follow the window's size and density, and
// tells the compositor how the buffer maps to the surface. True when the frame
// changed size (its pixels are then lost).
bool FitBuffers(WaylandState& s)
{
    for (;;) {
        // One pool holds both buffers, and a pool's size is a 32-bit number:
        // a window of the largest size loses its last rows to it.
        const int32_t width = std::max(1, ToBuffer(s, s.Window.Width));
        const int64_t rowsThatFit = INT32_MAX / (int64_t(width) * 8);
        if (ToBuffer(s, s.Window.Height) > rowsThatFit)
            s.Window.Height = std::max(1, int32_t(rowsThatFit * ScaleDenominator / s.Window.Density));
        const int32_t height = std::max(1, ToBuffer(s, s.Window.Height));
        if (s.Frame.Pool && width == s.Frame.BufferWidth && height == s.Frame.BufferHeight
            && s.Frame.Width == Density::FrameSide(s.Window.FrameWidth, width, s.Window.Scale)
            && s.Frame.Height == Density::FrameSide(s.Window.FrameHeight, height, s.Window.Scale))
            return false;
        if (AllocateBuffers(s, width, height))
            break;
        // Memory may run out for a smaller frame too. Halving the window
        // until a frame fits keeps the game going where ending it would help
        // nobody.
        if (s.Window.Width <= 1 && s.Window.Height <= 1)
            throw EPlatformError("no memory for a frame of the window");
        s.Window.Width = std::max(1, s.Window.Width / 2);
        s.Window.Height = std::max(1, s.Window.Height / 2);
        FollowWindowSize(s);
    }
    if (s.Window.Viewport) {
        // A fractional scale: the buffer is in output pixels, shown at the
        // window's size, one buffer pixel on one output pixel, so the
        // compositor resamples nothing; and the game pixels in it are whole
        // blocks of the scale nearest the output's (DesktopScale). At 1.5 the
        // game is drawn in blocks of 2 x 2 output pixels, a third larger than
        // the desktop's own size for it, rather than at exactly its size
        // with every edge blurred by resampling.
        wl_surface_set_buffer_scale(s.Window.Surface, 1);
        wp_viewport_set_destination(s.Window.Viewport, s.Window.Width, s.Window.Height);
    } else {
        wl_surface_set_buffer_scale(s.Window.Surface, s.Window.Density / ScaleDenominator);
    }
    return true;
}

int32_t DesktopScale(const WaylandState& s) { return Density::NearestWholeScale(s.Window.Density); }

// The scale and the window's first size: the player's scale or the output's,
// fitted into the usable area, as on every platform.
void ChooseFirstSize(WaylandState& s)
{
    std::optional<Rect> usable;
    if (s.Window.Bounds) {
        usable = Rect { 0, 0, ToBuffer(s, s.Window.Bounds->Width), ToBuffer(s, s.Window.Bounds->Height) };
    } else {
        for (const Output& output : s.Display.Outputs)
            if (output.Width > 0
                && (s.Window.Entered.empty()
                    || std::count(s.Window.Entered.begin(), s.Window.Entered.end(), output.Proxy)))
                usable = Rect { 0, 0, output.Width, output.Height };
    }
    const WindowFit fit = FitWindow(
        { 0, 0, s.Window.ClientWidth, s.Window.ClientHeight }, ChooseScale(*s.Window.Options, DesktopScale(s)), usable);
    s.Window.Scale = fit.Scale;
    s.Window.PlayerScale = s.Window.Options->Scale > 0;
    // At a fractional scale, the fewest whole output pixels that hold the
    // frame: KWin places windows at fractional positions, and resamples a
    // buffer that is not whole output pixels there, squeezing a column out.
    const auto units = [&](int32_t pixels) {
        return s.Window.Viewport ? Density::WholeUnitsHolding(pixels, s.Window.Density)
                                 : Density::UnitsHolding(pixels, s.Window.Density);
    };
    s.Window.Width = std::clamp(units(fit.Place.Width), 1, MaxWindowSide(s.Window));
    s.Window.Height = std::clamp(units(fit.Place.Height), 1, MaxWindowSide(s.Window));
    // The game's own size, not what the buffer would hold: at 1.25 a window
    // of 444 units is 555 pixels, for a frame of 552.
    s.Window.FrameWidth = std::max(1, fit.Place.Width / fit.Scale);
    s.Window.FrameHeight = std::max(1, fit.Place.Height / fit.Scale);
    s.Window.ScaleChosen = true;
}

void QueueResized(WaylandState& s)
{
    PlatformEvent event { PlatformEvent::Kind::Resized };
    event.X = s.Frame.Width;
    event.Y = s.Frame.Height;
    s.Events.push_back(event);
}

void OnXdgSurfaceConfigure(void* data, xdg_surface* surface, uint32_t serial)
{
    auto& s = *static_cast<WaylandState*>(data);
    xdg_surface_ack_configure(surface, serial);
    // This toplevel is about to give way to libdecor's.
    if (s.Window.NeedsOwnTitleBar)
        return;
    // A new size is committed with the toolkit's next frame, painted whole
    // after the Resized event; a configure that changed nothing is answered
    // with the picture as it is.
    const bool shown = s.Frame.Shown >= 0;
    if (!ApplyConfigure(s, s.Window.ConfigureWidth, s.Window.ConfigureHeight) && shown)
        wl_surface_commit(s.Window.Surface);
}
const xdg_surface_listener XdgSurfaceListener { OnXdgSurfaceConfigure };

void OnToplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array*)
{
    auto& s = *static_cast<WaylandState*>(data);
    s.Window.ConfigureWidth = width;
    s.Window.ConfigureHeight = height;
}

void OnToplevelClose(void* data, xdg_toplevel*)
{
    static_cast<WaylandState*>(data)->Events.push_back({ PlatformEvent::Kind::Quit });
}

void OnToplevelBounds(void* data, xdg_toplevel*, int32_t width, int32_t height)
{
    if (width > 0 && height > 0)
        static_cast<WaylandState*>(data)->Window.Bounds = Rect { 0, 0, width, height };
}

void OnToplevelCapabilities(void*, xdg_toplevel*, wl_array*) { }

const xdg_toplevel_listener ToplevelListener { OnToplevelConfigure, OnToplevelClose, OnToplevelBounds,
    OnToplevelCapabilities };

// A compositor may answer our request for its title bar with client_side, as
// one that draws none does: the protocol leaves the title bar to us then, and
// a window without one could not even be closed. Before the first configure
// the window is opened again with libdecor's, as where the compositor offers
// no xdg-decoration at all. A later change of mind is not followed: it would
// take the window down and up again in the middle of a game.
void OnDecorationConfigure(void* data, zxdg_toplevel_decoration_v1*, uint32_t mode)
{
    auto& s = *static_cast<WaylandState*>(data);
    if (mode == ZXDG_TOPLEVEL_DECORATION_V1_MODE_CLIENT_SIDE && !s.Window.Configured)
        s.Window.NeedsOwnTitleBar = true;
}
const zxdg_toplevel_decoration_v1_listener DecorationListener { OnDecorationConfigure };

void OnSurfaceEnter(void* data, wl_surface*, wl_output* output)
{
    auto& s = *static_cast<WaylandState*>(data);
    // Each binding of an output gets its own enter, libdecor's among them;
    // only ours have a scale we know.
    if (!FindOutput(s.Display, output))
        return;
    s.Window.Entered.push_back(output);
    if (!s.Window.Fractional)
        SetDensity(s, OutputScale(s) * ScaleDenominator);
}

void OnSurfaceLeave(void* data, wl_surface*, wl_output* output)
{
    auto& s = *static_cast<WaylandState*>(data);
    s.Window.Entered.erase(
        std::remove(s.Window.Entered.begin(), s.Window.Entered.end(), output), s.Window.Entered.end());
    if (!s.Window.Fractional && !s.Window.Entered.empty())
        SetDensity(s, OutputScale(s) * ScaleDenominator);
}
// Newer headers (Debian 13's) know wl_surface 6, whose preferred_buffer_scale
// and preferred_buffer_transform say what the compositor would like the
// buffer drawn at. wl_compositor is bound at version 4, so they are never
// sent: the scale comes from the outputs the surface is on, or from
// wp_fractional_scale_v1, and the buffer is never turned. Named where the
// headers know them, so that the listener has no field left out.
#ifdef WL_SURFACE_PREFERRED_BUFFER_SCALE_SINCE_VERSION
void OnPreferredBufferScale(void*, wl_surface*, int32_t) { }
void OnPreferredBufferTransform(void*, wl_surface*, uint32_t) { }
const wl_surface_listener SurfaceListener { OnSurfaceEnter, OnSurfaceLeave, OnPreferredBufferScale,
    OnPreferredBufferTransform };
#else
const wl_surface_listener SurfaceListener { OnSurfaceEnter, OnSurfaceLeave };
#endif

void OnPreferredScale(void* data, wp_fractional_scale_v1*, uint32_t scale)
{
    SetDensity(*static_cast<WaylandState*>(data), int32_t(scale));
}
const wp_fractional_scale_v1_listener FractionalScaleListener { OnPreferredScale };

} // namespace

// The largest window, in surface units, whose buffer the game still holds.
int32_t MaxWindowSide(const WaylandWindow& window)
{
    return std::max(1, int32_t(int64_t(MaxFrameSidePx) * ScaleDenominator / window.Density));
}

// A new density, from the outputs the surface is on or the fractional scale.
void SetDensity(WaylandState& s, int32_t density)
{
    density = std::clamp(density, ScaleDenominator, MaxScale * ScaleDenominator);
    if (density == s.Window.Density)
        return;
    s.Window.Density = density;
    if (!s.Window.ScaleChosen)
        return;
    // The game keeps its size on the screen where the scale is the output's;
    // where the player chose one, it stays.
    if (!s.Window.PlayerScale)
        s.Window.Scale = DesktopScale(s);
    s.Window.Width = WindowSide(s, s.Window.Width);
    s.Window.Height = WindowSide(s, s.Window.Height);
    FollowWindowSize(s);
    if (FitBuffers(s))
        QueueResized(s);
}

// A configure: the compositor's size for the window, or none (0) to leave it
// to us. The first one also settles the scale and the window's first size,
// since it brings what the compositor says of the usable area. True when the
// frame changed size.
bool ApplyConfigure(WaylandState& s, int32_t width, int32_t height)
{
    if (!s.Window.ScaleChosen)
        ChooseFirstSize(s);
    if (width > 0 && height > 0) {
        // The compositor's size, answered in whole output pixels; the frame
        // keeps its size where the window keeps its own.
        const int32_t newWidth = WindowSide(s, width), newHeight = WindowSide(s, height);
        if (newWidth != s.Window.Width || newHeight != s.Window.Height) {
            s.Window.Width = newWidth;
            s.Window.Height = newHeight;
            FollowWindowSize(s);
        }
    }
    const bool first = !s.Window.Configured;
    s.Window.Configured = true;
    const bool resized = FitBuffers(s);
    if (resized && !first)
        QueueResized(s);
    return resized;
}

namespace {

void OpenSurface(WaylandState& s)
{
    // Until the surface is on an output, the outputs' largest scale.
    s.Window.Density = OutputScale(s) * ScaleDenominator;
    s.Window.Surface = wl_compositor_create_surface(s.Display.Compositor);
    wl_surface_add_listener(s.Window.Surface, &SurfaceListener, &s);
    if (s.Display.FractionalScaleManager && s.Display.Viewporter) {
        s.Window.Fractional = true;
        s.Window.Viewport = wp_viewporter_get_viewport(s.Display.Viewporter, s.Window.Surface);
        s.Window.FractionalScale
            = wp_fractional_scale_manager_v1_get_fractional_scale(s.Display.FractionalScaleManager, s.Window.Surface);
        wp_fractional_scale_v1_add_listener(s.Window.FractionalScale, &FractionalScaleListener, &s);
    }
}

// Our own xdg-shell toplevel, asking for the compositor's title bar where it
// offers xdg-decoration and `askTitleBar` says so.
void OpenXdgToplevel(WaylandState& s, bool askTitleBar)
{
    s.Window.XdgSurface = xdg_wm_base_get_xdg_surface(s.Display.WmBase, s.Window.Surface);
    xdg_surface_add_listener(s.Window.XdgSurface, &XdgSurfaceListener, &s);
    s.Window.Toplevel = xdg_surface_get_toplevel(s.Window.XdgSurface);
    xdg_toplevel_add_listener(s.Window.Toplevel, &ToplevelListener, &s);
    xdg_toplevel_set_title(s.Window.Toplevel, s.Window.Caption.c_str());
    xdg_toplevel_set_app_id(s.Window.Toplevel, AppId);
    xdg_toplevel_set_max_size(s.Window.Toplevel, MaxWindowSide(s.Window), MaxWindowSide(s.Window));
    if (s.Display.DecorationManager && askTitleBar) {
        s.Window.Decoration
            = zxdg_decoration_manager_v1_get_toplevel_decoration(s.Display.DecorationManager, s.Window.Toplevel);
        zxdg_toplevel_decoration_v1_add_listener(s.Window.Decoration, &DecorationListener, &s);
        zxdg_toplevel_decoration_v1_set_mode(s.Window.Decoration, ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
    }
    // The first commit, with no buffer, asks for the first configure.
    wl_surface_commit(s.Window.Surface);
}

} // namespace

void OpenToplevel(WaylandState& s, const std::string& caption)
{
    s.Window.Caption = caption;
    OpenSurface(s);
    // The title bar: the compositor's where it offers one, else libdecor's
    // plugin's, else none. libdecor is not even loaded where it is not
    // needed: its plugin brings cairo, pango and fontconfig.
    if (!s.Display.DecorationManager && OpenDecorFrame(s, caption))
        return;
    OpenXdgToplevel(s, true);
}

// The compositor will not draw the title bar: a new surface (a surface keeps
// the role it was given, and libdecor gives it one of its own), with
// libdecor's frame, or with none where libdecor cannot start. Nothing was
// shown yet, so nothing is lost.
void ReopenWithOwnTitleBar(WaylandState& s)
{
    WaylandWindow old = std::move(s.Window);
    DestroyWindow(old);
    s.Window = {};
    s.Window.Options = old.Options;
    s.Window.ClientWidth = old.ClientWidth;
    s.Window.ClientHeight = old.ClientHeight;
    s.Window.Caption = old.Caption;
    OpenSurface(s);
    if (!OpenDecorFrame(s, s.Window.Caption))
        OpenXdgToplevel(s, false);
}

void DestroyWindow(WaylandWindow& window)
{
    if (window.DecorFrame)
        libdecor_frame_unref(window.DecorFrame);
    if (window.Decor)
        libdecor_unref(window.Decor);
    if (window.Decoration)
        zxdg_toplevel_decoration_v1_destroy(window.Decoration);
    if (window.Toplevel)
        xdg_toplevel_destroy(window.Toplevel);
    if (window.XdgSurface)
        xdg_surface_destroy(window.XdgSurface);
    if (window.FractionalScale)
        wp_fractional_scale_v1_destroy(window.FractionalScale);
    if (window.Viewport)
        wp_viewport_destroy(window.Viewport);
    if (window.Surface)
        wl_surface_destroy(window.Surface);
}

} // namespace Wayland
