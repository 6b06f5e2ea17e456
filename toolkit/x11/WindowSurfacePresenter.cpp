#include "WindowSurfacePresenter.h"

#include <PlayerChoices.h>

#include <algorithm>

// Last: it brings Xlib's macros.
#include "SdlLibrary.h"

WindowSurfacePresenter::WindowSurfacePresenter(SDL_Window* window, int32_t scale)
    : m_window(window)
    , m_scale(scale)
{
    Sdl->SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}

void WindowSurfacePresenter::Fit(int32_t& width, int32_t& height)
{
    int windowWidth = 0;
    int windowHeight = 0;
    Sdl->SDL_GetWindowSize(m_window, &windowWidth, &windowHeight);
    if (windowWidth > MaxFrameSidePx || windowHeight > MaxFrameSidePx)
        Sdl->SDL_SetWindowSize(m_window, std::min(windowWidth, MaxFrameSidePx), std::min(windowHeight, MaxFrameSidePx));
    m_surface = Sdl->SDL_GetWindowSurface(m_window);
    // Memory may run out for a smaller frame too. Halving the window until
    // a frame fits keeps the game going where ending it would help nobody.
    while (!m_surface && (windowWidth > 1 || windowHeight > 1)) {
        Sdl->SDL_GetWindowSize(m_window, &windowWidth, &windowHeight);
        windowWidth = std::max(1, windowWidth / 2);
        windowHeight = std::max(1, windowHeight / 2);
        Sdl->SDL_SetWindowSize(m_window, windowWidth, windowHeight);
        m_surface = Sdl->SDL_GetWindowSurface(m_window);
    }
    if (!m_surface)
        throw SdlError("SDL_GetWindowSurface");
    const Uint32 format = m_surface->format->format;
    m_sameLayout
        = (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) && m_surface->pitch % 4 == 0;
    m_width = std::max(1, m_surface->w / m_scale);
    m_height = std::max(1, m_surface->h / m_scale);
    // At scale 1 and in our layout, paint straight into the surface.
    if (m_scale == 1 && m_sameLayout)
        m_frame = {};
    else
        m_frame.assign(std::size_t(m_width) * std::size_t(m_height), 0);
    if (m_sameLayout)
        m_screen = {};
    else
        m_screen.assign(std::size_t(m_surface->w) * std::size_t(m_surface->h), 0);
    width = m_width;
    height = m_height;
}

FrameView WindowSurfacePresenter::Frame()
{
    if (m_frame.empty())
        return { static_cast<uint32_t*>(m_surface->pixels), m_surface->w, m_surface->h, m_surface->pitch / 4 };
    return { m_frame.data(), m_width, m_height, m_width };
}

void WindowSurfacePresenter::Present(std::span<const Rect> areas)
{
    m_rects.clear();
    if (m_frame.empty()) {
        for (const Rect& area : areas)
            m_rects.push_back({ area.Left, area.Top, area.Width, area.Height });
    } else {
        const FrameView screen = m_sameLayout
            ? FrameView { static_cast<uint32_t*>(m_surface->pixels), m_surface->w, m_surface->h, m_surface->pitch / 4 }
            : FrameView { m_screen.data(), m_surface->w, m_surface->h, m_surface->w };
        for (const Rect& area : areas) {
            const Rect shown = ScaleNearest(Frame(), area, m_scale, screen);
            if (!shown.IsEmpty())
                m_rects.push_back({ shown.Left, shown.Top, shown.Width, shown.Height });
        }
        if (!m_sameLayout) {
            // A window surface of another pixel format: convert what is shown.
            const int bytesPerPixel = m_surface->format->BytesPerPixel;
            for (const SDL_Rect& rect : m_rects) {
                Sdl->SDL_ConvertPixels(rect.w, rect.h, SDL_PIXELFORMAT_RGB888,
                    &m_screen[std::size_t(rect.y) * std::size_t(m_surface->w) + std::size_t(rect.x)], m_surface->w * 4,
                    m_surface->format->format,
                    static_cast<Uint8*>(m_surface->pixels) + rect.y * m_surface->pitch + rect.x * bytesPerPixel,
                    m_surface->pitch);
            }
        }
    }
    if (Sdl->SDL_UpdateWindowSurfaceRects(m_window, m_rects.data(), int(m_rects.size())) != 0) {
        // The surface goes stale when the window changes size before the
        // resize event has been read; the resize shows the whole frame.
        int32_t width = 0, height = 0;
        Fit(width, height);
    }
}
