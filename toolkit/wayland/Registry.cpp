// The compositor's globals, bound as the registry announces them, the outputs
// with their scales and current modes, and the seat, whose keyboard and
// pointer come and go with its capabilities.

#include "WaylandState.h"

#include <algorithm>
#include <string_view>

namespace Wayland {

namespace {

// Fills WaylandState from the registry's events and keeps it current. ListenToRegistry starts the
// flow, OnGlobal binds each global it knows and adds listeners where events matter, and all of
// those listeners receive the same WaylandState. Output events then update the entry that
// FindOutput gives for their proxy, while seat events attach or detach the input devices.
// OnGlobalRemove drops a single output, and DestroyGlobals releases whatever is still bound.
void OnOutputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*, int32_t)
{
}

void OnOutputMode(void* data, wl_output* proxy, uint32_t flags, int32_t width, int32_t height, int32_t)
{
    // An output may announce several modes; only the one flagged as current sets the size.
    if (Output* output = FindOutput(static_cast<WaylandState*>(data)->Display, proxy);
        output && (flags & WL_OUTPUT_MODE_CURRENT)) {
        output->Width = width;
        output->Height = height;
    }
}

// The compositor sends done after a batch of output events, so the density is worked out once from
// settled values. It is a multiple of ScaleDenominator: a scale of 2 gives 2 * ScaleDenominator.
// With a fractional scale object the whole scale is not used.
void OnOutputDone(void* data, wl_output*)
{
    auto& s = *static_cast<WaylandState*>(data);
    if (!s.Window.Fractional && s.Window.Surface)
        SetDensity(s, OutputScale(s) * ScaleDenominator);
}

void OnOutputScale(void* data, wl_output* proxy, int32_t scale)
{
    if (Output* output = FindOutput(static_cast<WaylandState*>(data)->Display, proxy))
        output->Scale = std::max(1, scale);
}

// Empty, but needed: libwayland aborts when an event arrives whose listener entry is null.
void OnOutputName(void*, wl_output*, const char*) { }
void OnOutputDescription(void*, wl_output*, const char*) { }

const wl_output_listener OutputListener { OnOutputGeometry, OnOutputMode, OnOutputDone, OnOutputScale, OnOutputName,
    OnOutputDescription };

// Each event carries the full set of capabilities, not a change, so it is compared with the
// proxies held. Going from pointer to pointer and keyboard attaches the keyboard and leaves the
// pointer alone.
void OnSeatCapabilities(void* data, wl_seat* seat, uint32_t capabilities)
{
    auto& s = *static_cast<WaylandState*>(data);
    const bool keyboard = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
    const bool pointer = capabilities & WL_SEAT_CAPABILITY_POINTER;
    if (keyboard && !s.Keyboard.Proxy)
        AttachKeyboard(s, seat);
    else if (!keyboard && s.Keyboard.Proxy)
        DetachKeyboard(s);
    if (pointer && !s.Pointer.Proxy)
        AttachPointer(s, seat);
    else if (!pointer && s.Pointer.Proxy)
        DetachPointer(s);
}

void OnSeatName(void*, wl_seat*, const char*) { }
const wl_seat_listener SeatListener { OnSeatCapabilities, OnSeatName };

void OnWmBasePing(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener WmBaseListener { OnWmBasePing };

// Binding above the offered version is a protocol error, and binding above the wanted one could
// bring events the listeners have no entry for. Offered 6 and wanted 4 binds 4.
template <class Proxy>
Proxy* Bind(wl_registry* registry, uint32_t name, const wl_interface& interface, uint32_t offered, uint32_t wanted)
{
    return static_cast<Proxy*>(wl_registry_bind(registry, name, &interface, std::min(offered, wanted)));
}

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    auto& s = *static_cast<WaylandState*>(data);
    const std::string_view is = interface;
    // Surfaces take their version from the compositor, and wl_surface_set_buffer_scale, which the
    // cursor uses, needs version 3.
    if (is == wl_compositor_interface.name && version >= 3) {
        s.Display.Compositor = Bind<wl_compositor>(registry, name, wl_compositor_interface, version, 4);
        // The version bound, not the one offered; CommitToFreeBuffer reads it to choose between
        // buffer damage and surface damage.
        s.Display.CompositorVersion = std::min(version, 4u);
    } else if (is == wl_shm_interface.name) {
        s.Display.Shm = Bind<wl_shm>(registry, name, wl_shm_interface, version, 1);
    } else if (is == xdg_wm_base_interface.name) {
        s.Display.WmBase = Bind<xdg_wm_base>(registry, name, xdg_wm_base_interface, version, 4);
        xdg_wm_base_add_listener(s.Display.WmBase, &WmBaseListener, &s);
    } else if (is == zxdg_decoration_manager_v1_interface.name) {
        s.Display.DecorationManager
            = Bind<zxdg_decoration_manager_v1>(registry, name, zxdg_decoration_manager_v1_interface, version, 1);
    } else if (is == wp_viewporter_interface.name) {
        s.Display.Viewporter = Bind<wp_viewporter>(registry, name, wp_viewporter_interface, version, 1);
    } else if (is == wp_fractional_scale_manager_v1_interface.name) {
        s.Display.FractionalScaleManager = Bind<wp_fractional_scale_manager_v1>(
            registry, name, wp_fractional_scale_manager_v1_interface, version, 1);
    } else if (is == wl_seat_interface.name && !s.Display.Seat) {
        // One seat: the game has one player.
        s.Display.Seat = Bind<wl_seat>(registry, name, wl_seat_interface, version, 5);
        wl_seat_add_listener(s.Display.Seat, &SeatListener, &s);
    } else if (is == wl_output_interface.name && version >= 2) {
        Output output;
        output.Proxy = Bind<wl_output>(registry, name, wl_output_interface, version, 4);
        output.Name = name;
        s.Display.Outputs.push_back(output);
        // The listener gets the whole state, not the entry: `output` is a local copy, and entries
        // in the vector move when it grows.
        wl_output_add_listener(output.Proxy, &OutputListener, &s);
    }
}

void OnGlobalRemove(void* data, wl_registry*, uint32_t name)
{
    auto& s = *static_cast<WaylandState*>(data);
    for (auto output = s.Display.Outputs.begin(); output != s.Display.Outputs.end(); ++output) {
        if (output->Name == name) {
            // Forget the proxy before destroying it, or Entered would keep a dangling pointer. If
            // that empties the list, OutputScale considers all remaining outputs.
            s.Window.Entered.erase(
                std::remove(s.Window.Entered.begin(), s.Window.Entered.end(), output->Proxy), s.Window.Entered.end());
            wl_output_destroy(output->Proxy);
            s.Display.Outputs.erase(output);
            return;
        }
    }
}

const wl_registry_listener RegistryListener { OnGlobal, OnGlobalRemove };

} // namespace

// Null for an unknown proxy. The pointer holds only until Outputs next gains or loses an entry.
Output* FindOutput(WaylandDisplay& display, wl_output* proxy)
{
    for (Output& output : display.Outputs)
        if (output.Proxy == proxy)
            return &output;
    return nullptr;
}

// The whole output scale the buffers are drawn at, where no fractional scale
// is given: the largest of the outputs the surface is on, else of them all.
int32_t OutputScale(const WaylandState& s)
{
    // With outputs at 1 and 2 and the surface on the first alone, the result is 1; before it has
    // entered any, 2. With no outputs the 0 is clamped to 1.
    int32_t scale = 0;
    for (const Output& output : s.Display.Outputs)
        if (s.Window.Entered.empty() || std::count(s.Window.Entered.begin(), s.Window.Entered.end(), output.Proxy))
            scale = std::max(scale, output.Scale);
    return std::clamp(scale, 1, MaxScale);
}

// Binds nothing yet: the globals arrive when events are next dispatched. The state's address is
// kept by the listeners, so it must not move while they live.
void ListenToRegistry(WaylandState& s)
{
    s.Display.Registry = wl_display_get_registry(s.Display.Proxy);
    wl_registry_add_listener(s.Display.Registry, &RegistryListener, &s);
}

void DestroyGlobals(WaylandDisplay& display)
{
    for (const Output& output : display.Outputs)
        wl_output_destroy(output.Proxy);
    if (display.Seat)
        wl_seat_destroy(display.Seat);
    if (display.FractionalScaleManager)
        wp_fractional_scale_manager_v1_destroy(display.FractionalScaleManager);
    if (display.Viewporter)
        wp_viewporter_destroy(display.Viewporter);
    if (display.DecorationManager)
        zxdg_decoration_manager_v1_destroy(display.DecorationManager);
    // The protocol requires every xdg_surface made from this object to be destroyed first.
    if (display.WmBase)
        xdg_wm_base_destroy(display.WmBase);
    if (display.Shm)
        wl_shm_destroy(display.Shm);
    if (display.Compositor)
        wl_compositor_destroy(display.Compositor);
    if (display.Registry)
        wl_registry_destroy(display.Registry);
}

} // namespace Wayland
