// The frame's two shared-memory buffers, from one memfd pool: the frame
// copied into whichever the compositor is not holding, the areas each buffer
// still lacks, and the damage that tells the compositor what changed.

#include "StaleAreas.h"
#include "WaylandState.h"

#include <Compositor.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace Wayland {

namespace {

void OnBufferRelease(void* data, wl_buffer* proxy)
{
    auto& s = *static_cast<WaylandState*>(data);
    for (ShmBuffer& buffer : s.Frame.Buffers)
        if (buffer.Proxy == proxy)
            buffer.Busy = false;
    if (!s.Frame.Pending.empty()) {
        const std::vector<Rect> pending = std::move(s.Frame.Pending);
        s.Frame.Pending.clear();
        CommitToFreeBuffer(s, pending);
    }
}
const wl_buffer_listener BufferListener { OnBufferRelease };

// Shows an area of the frame in a buffer, each game pixel as scale x scale
// buffer pixels, and returns the part of the buffer written; the buffer holds
// the frame's blocks exactly (its margin is not part of `pixels`). The unused
// byte of each pixel is set, as alpha would be for an opaque one: the
// compositor ignores it, but tools that read the output back as ARGB
// (weston-screenshooter, for one) take it as it is, and would see the game
// transparent. Setting it costs nothing apart: it is done as each pixel is
// written.
Rect ShowArea(const FrameView& frame, const Rect& area, int32_t scale, const FrameView& pixels)
{
    return ScaleNearest(frame, area, scale, pixels, 0xFF000000u);
}

// The buffer's pixels right of and below the frame's blocks, opaque black:
// the few output pixels by which a window of whole output pixels exceeds the
// frame at a fractional scale (3 columns at 1.25 for a frame of 552), or the
// rest of a block. Repeating the frame's last column there instead would show
// it wider than the others.
void PaintMargin(const FrameView& pixels, int32_t blocksWidth, int32_t blocksHeight)
{
    for (int32_t y = 0; y < pixels.Height; ++y) {
        const int32_t from = y < blocksHeight ? std::min(blocksWidth, pixels.Width) : 0;
        std::fill(&pixels.At(0, y) + from, &pixels.At(0, y) + pixels.Width, 0xFF000000u);
    }
}

// An area of the buffer widened to whole surface units on every side. At a
// fractional scale the compositor takes buffer damage back to surface units,
// and KWin rounds a damaged area that starts or ends inside a unit inwards:
// the pixels at its edges were not redrawn on the screen, and a pipe that had
// moved on left a column of itself behind. The buffer holds the whole frame
// as it is, so damaging a little more only redraws what is already there.
Rect WholeUnitsAround(const WaylandState& s, const Rect& area)
{
    if (!s.Window.Viewport)
        return area;
    const int32_t step = Density::BufferPixels(Density::WholeStep(s.Window.Density), s.Window.Density);
    const int32_t left = area.Left / step * step, top = area.Top / step * step;
    const int32_t right = std::min(s.Frame.BufferWidth, (area.Right() + step - 1) / step * step);
    const int32_t bottom = std::min(s.Frame.BufferHeight, (area.Bottom() + step - 1) / step * step);
    return { left, top, right - left, bottom - top };
}

} // namespace

void DestroyBuffers(ShmFrame& frame)
{
    for (ShmBuffer& buffer : frame.Buffers) {
        if (buffer.Proxy)
            wl_buffer_destroy(buffer.Proxy);
        buffer = {};
    }
    if (frame.Pool)
        munmap(frame.Pool, frame.PoolBytes);
    frame.Pool = nullptr;
    frame.PoolBytes = 0;
    frame.Shown = -1;
}

// Two buffers of the given size from one memfd pool, and a frame for them;
// false when memory runs out.
bool AllocateBuffers(WaylandState& s, int32_t width, int32_t height)
{
    DestroyBuffers(s.Frame);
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
    const int32_t frameWidth = Density::FrameSide(s.Window.FrameWidth, width, s.Window.Scale);
    const int32_t frameHeight = Density::FrameSide(s.Window.FrameHeight, height, s.Window.Scale);
    try {
        s.Frame.Pixels.assign(std::size_t(frameWidth) * std::size_t(frameHeight), 0);
    } catch (const std::bad_alloc&) {
        munmap(memory, 2 * bytes);
        close(fd);
        return false;
    }
    s.Frame.Pool = static_cast<uint32_t*>(memory);
    s.Frame.PoolBytes = 2 * bytes;
    wl_shm_pool* pool = wl_shm_create_pool(s.Display.Shm, fd, int32_t(2 * bytes));
    for (int i = 0; i < 2; ++i) {
        ShmBuffer& buffer = s.Frame.Buffers[i];
        buffer.Proxy = wl_shm_pool_create_buffer(
            pool, int32_t(std::size_t(i) * bytes), width, height, stride, WL_SHM_FORMAT_XRGB8888);
        buffer.Pixels = s.Frame.Pool + std::size_t(i) * bytes / 4;
        wl_buffer_add_listener(buffer.Proxy, &BufferListener, &s);
        PaintMargin({ buffer.Pixels, width, height, width }, frameWidth * s.Window.Scale, frameHeight * s.Window.Scale);
    }
    // The buffers keep the pool's memory; the pool itself is not needed again.
    wl_shm_pool_destroy(pool);
    close(fd);
    s.Frame.BufferWidth = width;
    s.Frame.BufferHeight = height;
    s.Frame.Width = frameWidth;
    s.Frame.Height = frameHeight;
    for (ShmBuffer& buffer : s.Frame.Buffers)
        buffer.Stale = { { 0, 0, s.Frame.Width, s.Frame.Height } };
    return true;
}

// Shows the areas of the frame in the buffer the compositor is not holding,
// with what that buffer missed since it was last shown, and commits it; where
// both are held, keeps the areas for the first one released.
void CommitToFreeBuffer(WaylandState& s, std::span<const Rect> areas)
{
    if (!s.Window.Configured || !s.Frame.Pool)
        return;
    // The buffer not on the screen, if the compositor has let it go.
    const int chosen = FreeBuffer(s.Frame.Buffers[0].Busy, s.Frame.Buffers[1].Busy, s.Frame.Shown);
    if (chosen < 0) {
        // Both are held: show these areas when one comes back.
        for (const Rect& area : areas)
            AddStale(s.Frame.Pending, area);
        return;
    }
    ShmBuffer& buffer = s.Frame.Buffers[chosen];
    const FrameView frame { s.Frame.Pixels.data(), s.Frame.Width, s.Frame.Height, s.Frame.Width };
    // The frame's blocks only, never the margin beyond them.
    const FrameView pixels { buffer.Pixels, s.Frame.Width * s.Window.Scale, s.Frame.Height * s.Window.Scale,
        s.Frame.BufferWidth };
    // What this frame's areas show anyway is not shown twice: a pipe that
    // slid a few pixels lacks only those in this buffer beside its new place.
    SubtractAreas(buffer.Stale, areas);
    for (const Rect& stale : buffer.Stale)
        ShowArea(frame, stale, s.Window.Scale, pixels);
    buffer.Stale.clear();
    const bool damageBuffer = s.Display.CompositorVersion >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION;
    if (buffer.Fresh && damageBuffer)
        wl_surface_damage_buffer(s.Window.Surface, 0, 0, s.Frame.BufferWidth, s.Frame.BufferHeight);
    buffer.Fresh = false;
    for (const Rect& area : areas) {
        const Rect shown = ShowArea(frame, area, s.Window.Scale, pixels);
        if (shown.IsEmpty())
            continue;
        if (damageBuffer) {
            const Rect damage = WholeUnitsAround(s, shown);
            wl_surface_damage_buffer(s.Window.Surface, damage.Left, damage.Top, damage.Width, damage.Height);
        }
        AddStale(s.Frame.Buffers[1 - chosen].Stale, area);
    }
    if (!damageBuffer)
        wl_surface_damage(s.Window.Surface, 0, 0, INT32_MAX, INT32_MAX);
    wl_surface_attach(s.Window.Surface, buffer.Proxy, 0, 0);
    wl_surface_commit(s.Window.Surface);
    buffer.Busy = true;
    s.Frame.Shown = chosen;
}

} // namespace Wayland
