// Our Wayland client's listeners on real libwayland, with a compositor of the
// harness's own on the other end of a socket pair (libwayland-server): any
// output scale, fractional scale, configure size and states, in any order,
// after the window opens. The frame always has a size from 1 to the largest
// frame, a resize says the frame's size, every buffer the client attaches has
// a sane size, and showing the whole frame never writes outside its buffer.

#include "FuzzCheck.h"

#include <Desktop.h>
#include <PlayerChoices.h>

#include <wayland-server.h>

#include <fractional-scale-v1-client-protocol.h>
#include <viewporter-client-protocol.h>
#include <xdg-decoration-unstable-v1-client-protocol.h>
#include <xdg-shell-client-protocol.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The events the harness sends of the protocols beyond the core one, whose
// opcodes only their server headers name: each is its interface's first.
constexpr uint32_t XdgToplevelConfigure = 0;
constexpr uint32_t XdgSurfaceConfigure = 0;
constexpr uint32_t DecorationConfigure = 0;
constexpr uint32_t PreferredScale = 0;

// What the compositor does to the window once it is open.
struct Action {
    enum class Kind { OutputScale, Enter, Leave, FractionalScale, Configure } What;
    int32_t A { 0 };
    int32_t B { 0 };
    std::vector<uint32_t> States {};
};

// The harness's compositor: every request of every object goes through one
// dispatcher, which makes the objects asked for and answers what a client
// waits on (the first configure, frame callbacks, buffer releases).
struct Compositor {
    wl_display* Display { nullptr };
    wl_client* Client { nullptr };
    wl_resource* Output { nullptr };
    wl_resource* Surface { nullptr };
    wl_resource* XdgSurface { nullptr };
    wl_resource* Toplevel { nullptr };
    wl_resource* FractionalScale { nullptr };
    wl_resource* Attached { nullptr };
    uint32_t Serial { 1 };
    bool Configured { false };
    std::vector<Action> Script;
    std::atomic<bool> ScriptDone { false };
    std::atomic<bool> Stop { false };
};

bool Is(const wl_resource* resource, const wl_interface& interface)
{
    return resource && std::strcmp(wl_resource_get_class(const_cast<wl_resource*>(resource)), interface.name) == 0;
}

void Forget(wl_resource* resource)
{
    auto& c = *static_cast<Compositor*>(wl_resource_get_user_data(resource));
    for (wl_resource** kept : { &c.Output, &c.Surface, &c.XdgSurface, &c.Toplevel, &c.FractionalScale, &c.Attached })
        if (*kept == resource)
            *kept = nullptr;
}

void Configure(Compositor& c, int32_t width, int32_t height, const std::vector<uint32_t>& states)
{
    if (!c.Toplevel || !c.XdgSurface)
        return;
    wl_array array;
    wl_array_init(&array);
    for (const uint32_t state : states)
        *static_cast<uint32_t*>(wl_array_add(&array, sizeof state)) = state;
    wl_resource_post_event(c.Toplevel, XdgToplevelConfigure, width, height, &array);
    wl_array_release(&array);
    wl_resource_post_event(c.XdgSurface, XdgSurfaceConfigure, c.Serial++);
}

int Dispatch(const void*, void* target, uint32_t opcode, const wl_message* message, wl_argument* args);

wl_resource* Make(Compositor& c, const wl_interface* interface, int version, uint32_t id)
{
    wl_resource* resource = wl_resource_create(c.Client, interface, version, id);
    wl_resource_set_dispatcher(resource, Dispatch, nullptr, &c, Forget);
    if (interface == &wl_surface_interface)
        c.Surface = resource;
    else if (interface == &xdg_surface_interface)
        c.XdgSurface = resource;
    else if (interface == &xdg_toplevel_interface)
        c.Toplevel = resource;
    else if (interface == &wp_fractional_scale_v1_interface)
        c.FractionalScale = resource;
    return resource;
}

int Dispatch(const void*, void* target, uint32_t opcode, const wl_message* message, wl_argument* args)
{
    auto* resource = static_cast<wl_resource*>(target);
    Compositor& c = *static_cast<Compositor*>(wl_resource_get_user_data(resource));
    int argument = 0;
    for (const char* type = message->signature; *type; ++type) {
        if (std::isdigit(static_cast<unsigned char>(*type)) || *type == '?')
            continue;
        if (*type == 'n' && message->types[argument])
            Make(c, message->types[argument], wl_resource_get_version(resource), args[argument].n);
        ++argument;
    }
    const std::string_view name = message->name;
    if (Is(resource, wl_surface_interface)) {
        if (name == "attach")
            c.Attached = args[0].o ? static_cast<wl_resource*>(static_cast<void*>(args[0].o)) : nullptr;
        if (name == "frame")
            for (wl_resource* callback : { wl_client_get_object(c.Client, args[0].n) }) {
                wl_resource_post_event(callback, WL_CALLBACK_DONE, 0u);
                wl_resource_destroy(callback);
            }
        if (name == "commit") {
            if (c.Attached) {
                if (wl_shm_buffer* buffer = wl_shm_buffer_get(c.Attached)) {
                    FUZZ_CHECK(wl_shm_buffer_get_width(buffer) >= 1 && wl_shm_buffer_get_width(buffer) <= MaxFrameSidePx * MaxScale);
                    FUZZ_CHECK(wl_shm_buffer_get_height(buffer) >= 1 && wl_shm_buffer_get_height(buffer) <= MaxFrameSidePx * MaxScale);
                }
                wl_resource_post_event(c.Attached, WL_BUFFER_RELEASE);
                c.Attached = nullptr;
            }
            if (!c.Configured && c.Toplevel) {
                c.Configured = true;
                Configure(c, 0, 0, {});
            }
        }
    }
    if (Is(resource, zxdg_toplevel_decoration_v1_interface) && name == "set_mode")
        wl_resource_post_event(resource, DecorationConfigure, args[0].u);
    if (name == "destroy" || name == "release")
        wl_resource_destroy(resource);
    (void)opcode;
    return 0;
}

struct Global {
    Compositor* Owner;
    const wl_interface* Interface;
};

void Bind(wl_client* client, void* data, uint32_t version, uint32_t id)
{
    auto& global = *static_cast<Global*>(data);
    Compositor& c = *global.Owner;
    (void)client;
    wl_resource* resource = Make(c, global.Interface, int(version), id);
    if (global.Interface == &wl_output_interface) {
        c.Output = resource;
        wl_resource_post_event(resource, WL_OUTPUT_GEOMETRY, 0, 0, 300, 200, 0, "harness", "output", 0);
        wl_resource_post_event(resource, WL_OUTPUT_MODE, 3u, 1920, 1080, 60000);
        wl_resource_post_event(resource, WL_OUTPUT_SCALE, 1);
        wl_resource_post_event(resource, WL_OUTPUT_DONE);
    }
}

void Act(Compositor& c, const Action& action)
{
    switch (action.What) {
    case Action::Kind::OutputScale:
        if (c.Output) {
            wl_resource_post_event(c.Output, WL_OUTPUT_SCALE, action.A);
            wl_resource_post_event(c.Output, WL_OUTPUT_DONE);
        }
        break;
    case Action::Kind::Enter:
    case Action::Kind::Leave:
        if (c.Surface && c.Output)
            wl_resource_post_event(c.Surface, action.What == Action::Kind::Enter ? WL_SURFACE_ENTER : WL_SURFACE_LEAVE, c.Output);
        break;
    case Action::Kind::FractionalScale:
        if (c.FractionalScale)
            wl_resource_post_event(c.FractionalScale, PreferredScale, uint32_t(action.A));
        break;
    case Action::Kind::Configure:
        Configure(c, action.A, action.B, action.States);
        break;
    }
}

void Serve(Compositor& c)
{
    wl_event_loop* loop = wl_display_get_event_loop(c.Display);
    std::size_t next = 0;
    while (!c.Stop) {
        wl_event_loop_dispatch(loop, 1);
        if (c.Configured && next < c.Script.size())
            Act(c, c.Script[next++]);
        else if (c.Configured)
            c.ScriptDone = true;
        wl_display_flush_clients(c.Display);
    }
}

std::vector<Action> ReadScript(FuzzedDataProvider& input)
{
    std::vector<Action> script;
    while (input.remaining_bytes() > 0 && script.size() < 24) {
        Action action { static_cast<Action::Kind>(input.ConsumeIntegralInRange<int>(0, 4)) };
        // Mostly what compositors send, now and then anything at all.
        const bool wild = input.ConsumeIntegralInRange<int>(0, 7) == 0;
        switch (action.What) {
        case Action::Kind::OutputScale:
            action.A = wild ? input.ConsumeIntegral<int32_t>() : input.ConsumeIntegralInRange<int32_t>(1, 4);
            break;
        case Action::Kind::FractionalScale:
            action.A = int32_t(wild ? input.ConsumeIntegral<uint32_t>() : input.ConsumeIntegralInRange<uint32_t>(120, 480));
            break;
        case Action::Kind::Configure:
            action.A = wild ? input.ConsumeIntegral<int32_t>() : input.ConsumeIntegralInRange<int32_t>(0, 2000);
            action.B = wild ? input.ConsumeIntegral<int32_t>() : input.ConsumeIntegralInRange<int32_t>(0, 1500);
            for (int state = input.ConsumeIntegralInRange<int>(0, 3); state > 0; --state)
                action.States.push_back(input.ConsumeIntegralInRange<uint32_t>(1, 9));
            break;
        default:
            break;
        }
        script.push_back(std::move(action));
    }
    return script;
}

void CheckFrame(Backend& backend, bool showAll)
{
    const FrameView frame = backend.Frame();
    FUZZ_CHECK(frame.Width >= 1 && frame.Width <= MaxFrameSidePx);
    FUZZ_CHECK(frame.Height >= 1 && frame.Height <= MaxFrameSidePx);
    FUZZ_CHECK(frame.Stride >= frame.Width && frame.Pixels);
    // Every pixel of the frame is ours to paint, and the whole of it can be
    // shown, whatever the sizes came to.
    frame.At(frame.Width - 1, frame.Height - 1) = 0x00FF00;
    const Rect whole { 0, 0, frame.Width, frame.Height };
    const Rect corner { frame.Width - 1, frame.Height - 1, 1, 1 };
    backend.Present({ showAll ? &whole : &corner, 1 });
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The socket is handed over in WAYLAND_SOCKET; the name only names it.
    setenv("XDG_RUNTIME_DIR", "/nonexistent", 1);
    setenv("WAYLAND_DISPLAY", "harness", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const PlatformOptions options { .Scale = input.ConsumeIntegralInRange<int>(0, MaxScale) };
    const bool fractional = input.ConsumeBool();

    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return 0;
    Compositor c;
    c.Script = ReadScript(input);
    c.Display = wl_display_create();
    wl_display_init_shm(c.Display);
    std::vector<std::unique_ptr<Global>> globals;
    const auto offer = [&](const wl_interface& interface, int version) {
        globals.push_back(std::make_unique<Global>(Global { &c, &interface }));
        wl_global_create(c.Display, &interface, version, globals.back().get(), Bind);
    };
    offer(wl_compositor_interface, 4);
    offer(xdg_wm_base_interface, 4);
    offer(zxdg_decoration_manager_v1_interface, 1);
    offer(wl_output_interface, 4);
    if (fractional) {
        offer(wp_viewporter_interface, 1);
        offer(wp_fractional_scale_manager_v1_interface, 1);
    }
    c.Client = wl_client_create(c.Display, ends[0]);
    // libwayland takes the descriptor and forgets the variable.
    setenv("WAYLAND_SOCKET", std::to_string(ends[1]).c_str(), 1);
    // The client end is inherited by nothing: the variable needs it open
    // across no exec, and libwayland marks it close-on-exec itself.
    std::thread compositor([&c] { Serve(c); });
    {
        std::unique_ptr<Backend> backend = OpenWaylandBackend(options);
        // A small window, so that a run shows few pixels until the
        // compositor asks for more.
        backend->OpenWindow({ "Quillow", 27, 18, 55, 46, {} });
        CheckFrame(*backend, true);
        // The size the toolkit was last told, which the frame has once
        // every event queued has been handed out: several configures in one
        // read queue a resize each, and the frame is already the last one's.
        std::pair<int32_t, int32_t> told { backend->Frame().Width, backend->Frame().Height };
        for (int round = 0; round < 400 && !(c.ScriptDone && round > 8); ++round) {
            PlatformEvent event;
            const bool arrived = backend->WaitEvent(backend->NowNs() + 1'000'000, event);
            const bool resized = arrived && event.Type == PlatformEvent::Kind::Resized;
            if (resized)
                told = { event.X, event.Y };
            if (!arrived)
                FUZZ_CHECK(told == std::pair(backend->Frame().Width, backend->Frame().Height));
            CheckFrame(*backend, resized);
        }
        CheckFrame(*backend, true);
    }
    c.Stop = true;
    compositor.join();
    wl_display_destroy_clients(c.Display);
    wl_display_destroy(c.Display);
    return 0;
}
