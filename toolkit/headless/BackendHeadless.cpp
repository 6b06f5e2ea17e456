#include "BackendHeadless.h"

#include <PlayerChoices.h>

#include <algorithm>

namespace {

// The size a resize gives the frame: what the test asked for, as a real
// backend would make it, from nothing to the largest frame the game holds.
void KeepSizeInRange(PlatformEvent& event)
{
    if (event.Type != PlatformEvent::Kind::Resized)
        return;
    event.X = std::clamp(event.X, 0, MaxFrameSidePx);
    event.Y = std::clamp(event.Y, 0, MaxFrameSidePx);
}

// The part of an area inside a frame of the given size, in 64 bits so that
// any area a caller gives, however far out, comes to a rectangle or nothing.
Rect InsideFrame(const Rect& area, int32_t width, int32_t height)
{
    const int64_t left = std::max<int64_t>(area.Left, 0);
    const int64_t top = std::max<int64_t>(area.Top, 0);
    const int64_t right = std::min<int64_t>(int64_t(area.Left) + area.Width, width);
    const int64_t bottom = std::min<int64_t>(int64_t(area.Top) + area.Height, height);
    if (right <= left || bottom <= top)
        return {};
    return { int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top) };
}

} // namespace

void HeadlessBackend::OpenWindow(const WindowSettings& settings)
{
    m_settings = settings;
    Resize(std::clamp(settings.ClientWidth, 0, MaxFrameSidePx), std::clamp(settings.ClientHeight, 0, MaxFrameSidePx));
    m_nowNs += m_openingNs;
}

bool HeadlessBackend::WaitEvent(std::optional<int64_t> deadlineNs, PlatformEvent& event)
{
    if (!m_queue.empty()) {
        event = m_queue.front();
        m_queue.pop_front();
        KeepSizeInRange(event);
        if (event.Type == PlatformEvent::Kind::Resized)
            Resize(event.X, event.Y);
        return true;
    }
    if (deadlineNs) {
        m_nowNs = std::max(m_nowNs, *deadlineNs);
        return false;
    }
    event = { PlatformEvent::Kind::Quit };
    return true;
}

std::optional<int64_t> HeadlessBackend::RunLoopTurn()
{
    std::vector<PlatformEvent> events(m_queue.begin(), m_queue.end());
    m_queue.clear();
    for (PlatformEvent& event : events) {
        KeepSizeInRange(event);
        if (event.Type == PlatformEvent::Kind::Resized)
            Resize(event.X, event.Y);
    }
    return m_turn ? m_turn(events) : std::nullopt;
}

void HeadlessBackend::Resize(int32_t width, int32_t height)
{
    m_frame = { width, height, std::vector<uint32_t>(std::size_t(width) * std::size_t(height)) };
    // Both bitmaps must match in size, as Present uses one offset for both.
    m_shown = m_frame;
}

FrameView HeadlessBackend::Frame()
{
    return { m_frame.Pixels.data(), m_frame.Width, m_frame.Height, m_frame.Width };
}

void HeadlessBackend::Present(std::span<const Rect> areas)
{
    // Copy only the presented areas, so a test sees what a real window would
    // if a repaint forgot an area. Each is clipped to the frame first: a frame
    // with no pixels (0 wide, or 0 tall) has no row to index.
    for (const Rect& presented : areas) {
        const Rect area = InsideFrame(presented, m_frame.Width, m_frame.Height);
        for (int32_t y = area.Top; y < area.Bottom(); ++y) {
            const std::size_t start = std::size_t(y) * std::size_t(m_frame.Width) + std::size_t(area.Left);
            std::copy_n(m_frame.Pixels.begin() + std::ptrdiff_t(start), area.Width, m_shown.Pixels.begin() + std::ptrdiff_t(start));
        }
    }
    m_lastAreas.assign(areas.begin(), areas.end());
    ++m_presents;
}

// A program linked with this backend instead of a platform's runs headless.
std::unique_ptr<Backend> CreatePlatformBackend(const PlatformOptions& /*options*/)
{
    return std::make_unique<HeadlessBackend>();
}
