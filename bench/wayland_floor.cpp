// The least a Wayland client can do for Quillow's window, to measure the game
// against on Wayland, as floor.cpp is on X11: a 552 x 466 xdg-shell toplevel
// shown from two XRGB buffers of one memfd wl_shm pool, reused as the
// compositor releases them, white with a few boxes, the moved areas damaged
// with wl_surface_damage_buffer, repainted ten times a second for two seconds
// and then left alone. One thread blocks in poll() on the connection and a
// timerfd. It reads no input, and exits when the window is closed.
//
//     wayland_floor [--scale N]
//
// With --scale, the buffers hold N x N pixels for each pixel of the window
// (wl_surface.set_buffer_scale), as a client does on a dense screen: every
// box is painted and damaged at N times the size, and the window keeps its
// size on the screen.
//
// Built twice: wayland_floor has no title bar, and wayland_floor_libdecor has
// libdecor's (its plugin draws it), the only one weston offers a client.

#include <xdg-shell-client-protocol.h>

#ifdef FLOOR_LIBDECOR
#include <libdecor.h>
#endif
#include <wayland-client.h>

#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr int Width = 552;
constexpr int Height = 466;
constexpr int Frames = 20;

struct Box {
    int X, Y, W, H;
    uint32_t Colour;
};

struct Floor {
    wl_display* Display { nullptr };
    wl_compositor* Compositor { nullptr };
    wl_shm* Shm { nullptr };
    xdg_wm_base* WmBase { nullptr };
    wl_surface* Surface { nullptr };
    wl_buffer* Buffers[2] {};
    uint32_t* Pixels[2] {};
    bool Busy[2] {};
    bool Configured { false };
    bool Closed { false };
    int Frame { 0 };
    int Painted[2] { -1, -1 }; // the frame each buffer holds
    int OnScreen { -1 }; // the buffer last committed
    int Scale { 1 }; // buffer pixels per window pixel, across and down
};

// Five boxes, about the game's, moving as its pipes and bird do.
int Boxes(int frame, Box* boxes)
{
    const uint32_t green = 0xFF28A028, yellow = 0xFFE6B414;
    boxes[0] = { 184 - 10 * frame, 272, 54, 266, green };
    boxes[1] = { 184 - 10 * frame, -160, 59, 290, green };
    boxes[2] = { 456 - 10 * frame, 272, 54, 264, green };
    boxes[3] = { 448 - 10 * frame, -168, 60, 295, green };
    boxes[4] = { 136, 192 + 12 * frame, 49, 36, yellow };
    return 5;
}

// Fills a box, given in window pixels, in buffer pixels: its first row, then
// the others as copies of it, which the C library does a vector at a time.
void Fill(const Floor& f, uint32_t* pixels, const Box& box, uint32_t colour)
{
    const int n = f.Scale, stride = Width * n;
    const int left = std::max(box.X * n, 0), top = std::max(box.Y * n, 0);
    const int right = std::min((box.X + box.W) * n, stride), bottom = std::min((box.Y + box.H) * n, Height * n);
    if (left >= right || top >= bottom)
        return;
    uint32_t* first = pixels + top * stride + left;
    std::fill(first, first + (right - left), colour);
    for (int row = top + 1; row < bottom; ++row)
        std::memcpy(pixels + row * stride + left, first, std::size_t(right - left) * sizeof(uint32_t));
}

void Damage(const Floor& f, const Box& box)
{
    wl_surface_damage_buffer(f.Surface, box.X * f.Scale, box.Y * f.Scale, box.W * f.Scale, box.H * f.Scale);
}

// Paints the frame into a free buffer, damages what differs from the frame on
// the screen, and commits it.
void Show(Floor& f)
{
    int i = -1;
    for (int b = 0; b < 2; ++b)
        if (!f.Busy[b] && (i < 0 || b != f.OnScreen))
            i = b;
    if (i < 0)
        return; // both held: the next tick shows a later frame
    const int onScreen = f.OnScreen < 0 ? -1 : f.Painted[f.OnScreen];
    uint32_t* pixels = f.Pixels[i];
    Box now[5], shown[5], held[5];
    const int count = Boxes(f.Frame, now);
    const bool whole = f.Painted[i] < 0;
    if (whole) {
        Fill(f, pixels, { 0, 0, Width, Height, 0 }, 0xFFFFFFFF);
    } else {
        // Cleared where the buffer's own frame had boxes.
        Boxes(f.Painted[i], held);
        for (int b = 0; b < count; ++b)
            Fill(f, pixels, held[b], 0xFFFFFFFF);
    }
    for (int b = 0; b < count; ++b)
        Fill(f, pixels, now[b], now[b].Colour);
    if (onScreen < 0) {
        Damage(f, { 0, 0, Width, Height, 0 });
    } else {
        Boxes(onScreen, shown);
        for (int b = 0; b < count; ++b) {
            Damage(f, shown[b]);
            Damage(f, now[b]);
        }
    }
    f.Painted[i] = f.Frame;
    f.OnScreen = i;
    wl_surface_attach(f.Surface, f.Buffers[i], 0, 0);
    wl_surface_commit(f.Surface);
    f.Busy[i] = true;
}

void OnRelease(void* data, wl_buffer* buffer)
{
    auto& f = *static_cast<Floor*>(data);
    for (int i = 0; i < 2; ++i)
        if (f.Buffers[i] == buffer)
            f.Busy[i] = false;
}
const wl_buffer_listener BufferListener { OnRelease };

void OnPing(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener WmBaseListener { OnPing };

#ifndef FLOOR_LIBDECOR
void OnXdgConfigure(void* data, xdg_surface* surface, uint32_t serial)
{
    xdg_surface_ack_configure(surface, serial);
    static_cast<Floor*>(data)->Configured = true;
}
const xdg_surface_listener XdgSurfaceListener { OnXdgConfigure };

void OnToplevelConfigure(void*, xdg_toplevel*, int32_t, int32_t, wl_array*) { }
void OnToplevelClose(void* data, xdg_toplevel*) { static_cast<Floor*>(data)->Closed = true; }
void OnToplevelBounds(void*, xdg_toplevel*, int32_t, int32_t) { }
void OnToplevelCapabilities(void*, xdg_toplevel*, wl_array*) { }
const xdg_toplevel_listener ToplevelListener { OnToplevelConfigure, OnToplevelClose, OnToplevelBounds,
    OnToplevelCapabilities };

#endif

#ifdef FLOOR_LIBDECOR
void OnDecorError(libdecor*, libdecor_error, const char* message)
{
    std::fprintf(stderr, "wayland_floor: %s\n", message);
}
libdecor_interface DecorInterface { OnDecorError, {}, {}, {}, {}, {}, {}, {}, {}, {}, {} };

void OnDecorConfigure(libdecor_frame* frame, libdecor_configuration* configuration, void* data)
{
    libdecor_state* state = libdecor_state_new(Width, Height);
    libdecor_frame_commit(frame, state, configuration);
    libdecor_state_free(state);
    static_cast<Floor*>(data)->Configured = true;
}
void OnDecorClose(libdecor_frame*, void* data) { static_cast<Floor*>(data)->Closed = true; }
void OnDecorCommit(libdecor_frame*, void* data) { wl_surface_commit(static_cast<Floor*>(data)->Surface); }
void OnDecorDismissPopup(libdecor_frame*, const char*, void*) { }
libdecor_frame_interface DecorFrameInterface { OnDecorConfigure, OnDecorClose, OnDecorCommit, OnDecorDismissPopup, {},
    {}, {}, {}, {}, {}, {}, {}, {}, {} };

#endif

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    auto& f = *static_cast<Floor*>(data);
    if (std::strcmp(interface, wl_compositor_interface.name) == 0)
        f.Compositor = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, std::min(version, 4u)));
    else if (std::strcmp(interface, wl_shm_interface.name) == 0)
        f.Shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
        f.WmBase = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
        xdg_wm_base_add_listener(f.WmBase, &WmBaseListener, &f);
    }
}
void OnGlobalRemove(void*, wl_registry*, uint32_t) { }
const wl_registry_listener RegistryListener { OnGlobal, OnGlobalRemove };

// SIGTERM, which the probe ends a Wayland client with, ends it as a close
// would, with exit code 0.
extern "C" void EndOnSignal(int) { _exit(0); }

} // namespace

int main(int argc, char** argv)
{
    signal(SIGTERM, EndOnSignal);
    Floor f;
    if (argc == 3 && std::strcmp(argv[1], "--scale") == 0 && argv[2][0] >= '1' && argv[2][0] <= '8' && !argv[2][1]) {
        f.Scale = argv[2][0] - '0';
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: wayland_floor [--scale N], N from 1 to 8\n");
        return 2;
    }
    f.Display = wl_display_connect(nullptr);
    if (!f.Display) {
        std::fprintf(stderr, "wayland_floor: cannot connect to the compositor\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(f.Display);
    wl_registry_add_listener(registry, &RegistryListener, &f);
    wl_display_roundtrip(f.Display);
    if (!f.Compositor || !f.Shm || !f.WmBase) {
        std::fprintf(stderr, "wayland_floor: the compositor lacks wl_compositor, wl_shm or xdg_wm_base\n");
        return 1;
    }

    const int stride = Width * f.Scale * 4;
    const int bytes = stride * Height * f.Scale;
    const int fd = memfd_create("wayland-floor", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, 2 * bytes) != 0)
        return 1;
    auto* memory = static_cast<uint32_t*>(mmap(nullptr, 2 * bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    if (memory == MAP_FAILED)
        return 1;
    wl_shm_pool* pool = wl_shm_create_pool(f.Shm, fd, 2 * bytes);
    for (int i = 0; i < 2; ++i) {
        f.Buffers[i] = wl_shm_pool_create_buffer(
            pool, i * bytes, Width * f.Scale, Height * f.Scale, stride, WL_SHM_FORMAT_XRGB8888);
        f.Pixels[i] = memory + i * bytes / 4;
        wl_buffer_add_listener(f.Buffers[i], &BufferListener, &f);
    }
    wl_shm_pool_destroy(pool);
    close(fd);

    f.Surface = wl_compositor_create_surface(f.Compositor);
    wl_surface_set_buffer_scale(f.Surface, f.Scale);
#ifdef FLOOR_LIBDECOR
    libdecor* decor = libdecor_new(f.Display, &DecorInterface);
    libdecor_frame* frame = libdecor_decorate(decor, f.Surface, &DecorFrameInterface, &f);
    libdecor_frame_set_title(frame, "Quillow floor");
    libdecor_frame_set_app_id(frame, "quillow-floor");
    libdecor_frame_map(frame);
#else
    {
        xdg_surface* surface = xdg_wm_base_get_xdg_surface(f.WmBase, f.Surface);
        xdg_surface_add_listener(surface, &XdgSurfaceListener, &f);
        xdg_toplevel* toplevel = xdg_surface_get_toplevel(surface);
        xdg_toplevel_add_listener(toplevel, &ToplevelListener, &f);
        xdg_toplevel_set_title(toplevel, "Quillow floor");
        xdg_toplevel_set_app_id(toplevel, "quillow-floor");
        wl_surface_commit(f.Surface);
    }
#endif
    while (!f.Configured)
        if (wl_display_dispatch(f.Display) < 0)
            return 1;
    Show(f);

    const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    itimerspec period {};
    period.it_value.tv_nsec = 100'000'000;
    period.it_interval.tv_nsec = 100'000'000;
    timerfd_settime(timer, 0, &period, nullptr);
    while (!f.Closed) {
        while (wl_display_prepare_read(f.Display) != 0)
            wl_display_dispatch_pending(f.Display);
        wl_display_flush(f.Display);
        pollfd fds[] = { { wl_display_get_fd(f.Display), POLLIN, 0 }, { timer, POLLIN, 0 } };
        if (poll(fds, 2, -1) < 0) {
            wl_display_cancel_read(f.Display);
            continue;
        }
        if (fds[0].revents & POLLIN) {
            if (wl_display_read_events(f.Display) < 0)
                return 1;
        } else {
            wl_display_cancel_read(f.Display);
            if (fds[0].revents & (POLLERR | POLLHUP))
                return 1;
        }
        wl_display_dispatch_pending(f.Display);
        uint64_t expired = 0;
        if ((fds[1].revents & POLLIN) && read(timer, &expired, sizeof expired) == sizeof expired) {
            f.Frame = std::min(f.Frame + 1, Frames);
            Show(f);
            if (f.Frame == Frames) {
                // Left alone from now on, as the game is once it freezes.
                const itimerspec off {};
                timerfd_settime(timer, 0, &off, nullptr);
            }
        }
    }
    return 0;
}
