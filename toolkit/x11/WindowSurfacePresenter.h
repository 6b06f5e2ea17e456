#pragma once

// Shows the game's frame through SDL's window surface on X11: software, with
// no GL context, the frame handed to the X server as it is, at a tenth of the
// CPU and memory of SDL's renderer for a frame this small.

#include <Graphics.h>

#include <cstdint>
#include <span>
#include <vector>

struct SDL_Window;
struct SDL_Surface;
struct SDL_Rect;

class WindowSurfacePresenter {
public:
    // Each game pixel is shown as scale x scale pixels of the window.
    WindowSurfacePresenter(SDL_Window* window, int32_t scale);

    // Follows the window's size, in window pixels; returns the frame's new
    // size in game pixels.
    void Fit(int32_t& width, int32_t& height);

    FrameView Frame();

    // Shows the given areas of the frame in the window.
    void Present(std::span<const Rect> areas);

private:
    SDL_Window* m_window;
    int32_t m_scale;
    SDL_Surface* m_surface { nullptr };
    bool m_sameLayout { false };
    int32_t m_width { 0 };
    int32_t m_height { 0 };
    std::vector<uint32_t> m_frame; // in game pixels; empty when painting into the surface
    std::vector<uint32_t> m_screen; // in screen pixels, for a surface of another layout
    std::vector<SDL_Rect> m_rects;
};
