#pragma once

// The window's picture: the frame the toolkit paints, in game pixels, and the
// DIB section of the client area's size, in screen pixels, that WM_PAINT copies
// to the window. At scale 1 the two are one. At scale N each game pixel is
// shown as an N x N block, nearest neighbour, written into the DIB section as
// the frame is presented, so the picture stays sharp and the toolkit never
// sees a screen pixel.

#include "Graphics.h"

#include <windows.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// A 32-bit DIB section whose rows run from the top down, so that row y of a
// picture is row y of the window; bits receives its pixels.
HBITMAP CreateTopDownDib(int32_t width, int32_t height, void*& bits);

class ScaledFrame {
public:
    // Throws EPlatformError.
    explicit ScaledFrame(int32_t scale);
    ScaledFrame(const ScaledFrame&) = delete;
    ScaledFrame& operator=(const ScaledFrame&) = delete;
    ~ScaledFrame();

    int32_t Scale() const { return m_scale; }
    bool Empty() const { return !m_bits; }

    // Follows a client area of the given size, in screen pixels: the frame is
    // the whole game pixels it holds, at least 1 x 1, and no side of the DIB
    // section exceeds MaxFrameSidePx. Both keep as much of the old picture as
    // fits, so the window shows it rather than a blank until the toolkit
    // paints the new frame. False, with the reason in error, when Windows
    // cannot give the memory; the old frame then stays.
    bool Resize(int32_t clientWidth, int32_t clientHeight, std::string& error);

    // The frame, in game pixels.
    FrameView Frame();

    // Shows areas of the frame (in game pixels) in the window.
    void Present(HWND window, std::span<const Rect> areas);

    // Copies an area of the client area from the DIB section.
    void Paint(HDC dc, const RECT& area);

private:
    FrameView Screen() const;

    int32_t m_scale;
    // The DIB section, kept selected into a memory DC to paint from.
    HDC m_memoryDc { nullptr };
    HGDIOBJ m_memoryDcBitmap { nullptr };
    HBITMAP m_dib { nullptr };
    uint32_t* m_bits { nullptr };
    int32_t m_dibWidth { 0 };
    int32_t m_dibHeight { 0 };
    // The frame in game pixels, at a scale above 1.
    std::vector<uint32_t> m_pixels;
    int32_t m_width { 0 };
    int32_t m_height { 0 };
};
