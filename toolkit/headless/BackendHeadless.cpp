/*
 * Plays a window in memory: events leave the queue singly through WaitEvent or all together
 * through RunLoopTurn, and both apply a resize before handing it over. The caller draws into
 * Frame, and Present copies the named areas to the shown bitmap. OpenWindow comes before drawing,
 * since it sizes both bitmaps.
 */
#include "BackendHeadless.h"

#include <algorithm>

void HeadlessBackend::OpenWindow(const WindowSettings& settings)
{
    m_settings = settings;
    Resize(settings.ClientWidth, settings.ClientHeight);
    m_nowNs += m_openingNs;
}

bool HeadlessBackend::WaitEvent(std::optional<int64_t> deadlineNs, PlatformEvent& event)
{
    // Queued events win even over a deadline already past, and leave the clock alone.
    if (!m_queue.empty()) {
        event = m_queue.front();
        m_queue.pop_front();
        if (event.Type == PlatformEvent::Kind::Resized)
            Resize(event.X, event.Y);
        return true;
    }
    if (deadlineNs) {
        // A past deadline must not turn the clock back: at 50 with a deadline of 30, it stays 50.
        m_nowNs = std::max(m_nowNs, *deadlineNs);
        return false;
    }
    event = { PlatformEvent::Kind::Quit };
    return true;
}

std::optional<int64_t> HeadlessBackend::RunLoopTurn()
{
    std::vector<PlatformEvent> events(m_queue.begin(), m_queue.end());
    // Emptied before the turn runs, so events queued during it wait for the next one.
    m_queue.clear();
    for (const PlatformEvent& event : events) {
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
    // if a repaint forgot an area.
    for (const Rect& area : areas) {
        for (int32_t y = area.Top; y < area.Bottom(); ++y) {
            const std::size_t row = std::size_t(y) * std::size_t(m_frame.Width);
            std::copy_n(&m_frame.Pixels[row + std::size_t(area.Left)], area.Width, &m_shown.Pixels[row + std::size_t(area.Left)]);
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
