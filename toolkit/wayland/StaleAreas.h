#pragma once

// The bookkeeping of the frame's two buffers, kept apart from the protocol so
// that it can be checked alone: which buffer the next frame is painted into,
// and the areas a buffer still lacks because they were shown in the other.

#include <Graphics.h>

#include <cstddef>
#include <vector>

namespace Wayland {

// Past this many, a buffer's stale areas become the one area holding them
// all: many small areas cost more to track than to paint once as one.
inline constexpr std::size_t MaxStaleAreas = 16;

// The buffer to paint next, 0 or 1: one the compositor is not holding, and
// not the one on the screen while the other is free. -1 when both are held.
constexpr int FreeBuffer(bool firstBusy, bool secondBusy, int shown)
{
    if (firstBusy && secondBusy)
        return -1;
    if (firstBusy || secondBusy)
        return firstBusy ? 1 : 0;
    return shown == 1 ? 0 : 1;
}

// Adds an area to those a buffer lacks; an empty one adds nothing.
inline void AddStale(std::vector<Rect>& stale, const Rect& area)
{
    if (area.IsEmpty())
        return;
    if (stale.size() >= MaxStaleAreas) {
        Rect all = area;
        for (const Rect& each : stale)
            all = BoundingRect(all, each);
        stale = { all };
        return;
    }
    stale.push_back(area);
}

} // namespace Wayland
