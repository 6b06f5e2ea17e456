/*
 * Resize builds a new DIB section and, above scale 1, a separate buffer of game pixels, and
 * replaces the old ones only once nothing more can fail. Painting code writes through Frame(),
 * then Present brings the DIB section up to date and invalidates the rectangles that changed.
 * Paint later copies them to the window from the memory DC. Until a first Resize succeeds there
 * are no pixels, and Present does nothing.
 */
#include "ScaledFrame.h"

#include "PlayerChoices.h"
#include "Win32Text.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

HBITMAP CreateTopDownDib(int32_t width, int32_t height, void*& bits)
{
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height tells GDI that the first row in memory is the top one; a positive height
    // would store the picture bottom up.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
}

namespace {

// What a window with the system background would show.
uint32_t BackgroundPixel()
{
    // A COLORREF keeps red in its lowest byte, where a 32-bit DIB pixel keeps blue, so the colour
    // is taken apart and rebuilt rather than stored as it is.
    const COLORREF background = GetSysColor(COLOR_WINDOW);
    return PixelFromRgb(GetRValue(background), GetGValue(background), GetBValue(background));
}

// The top-left part of one picture that fits in another.
void CopyOverlap(const FrameView& from, const FrameView& to)
{
    const int32_t rows = std::min(from.Height, to.Height);
    const std::size_t columns = std::size_t(std::min(from.Width, to.Width));
    // Row by row, because pictures of different widths have their rows at different distances in
    // memory.
    for (int32_t y = 0; y < rows; ++y)
        std::memcpy(&to.At(0, y), &from.At(0, y), columns * sizeof(uint32_t));
}

} // namespace

ScaledFrame::ScaledFrame(int32_t scale)
    : m_scale(std::max(scale, 1))
{
    m_memoryDc = CreateCompatibleDC(nullptr);
    if (!m_memoryDc)
        throw Win32Error("CreateCompatibleDC");
}

ScaledFrame::~ScaledFrame()
{
    // A bitmap cannot be deleted while it is selected into a DC, so the DC gets its first bitmap
    // back before the DIB section goes.
    SelectObject(m_memoryDc, m_memoryDcBitmap);
    DeleteDC(m_memoryDc);
    if (m_dib)
        DeleteObject(m_dib);
}

bool ScaledFrame::Resize(int32_t clientWidth, int32_t clientHeight, std::string& error)
{
    // A client area can be zero pixels high; a DIB cannot.
    const int32_t dibWidth = std::clamp(clientWidth, 1, MaxFrameSidePx);
    const int32_t dibHeight = std::clamp(clientHeight, 1, MaxFrameSidePx);
    // At scale 3, a client area of 800 x 601 gives a frame of 266 x 200, with 2 columns and 1 row
    // of screen pixels left over.
    const int32_t width = std::max(1, dibWidth / m_scale);
    const int32_t height = std::max(1, dibHeight / m_scale);
    void* bits = nullptr;
    HBITMAP dib = CreateTopDownDib(dibWidth, dibHeight, bits);
    std::vector<uint32_t> pixels;
    if (dib && m_scale > 1) {
        try {
            pixels.assign(std::size_t(width) * std::size_t(height), BackgroundPixel());
        } catch (const std::bad_alloc&) {
            // Clearing dib sends this failure down the same path as a failed CreateDIBSection. The
            // error code is set after DeleteObject, so that Win32Error below reads this one.
            DeleteObject(std::exchange(dib, nullptr));
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        }
    }
    if (!dib) {
        error = Win32Error("CreateDIBSection").what();
        return false;
    }
    const FrameView screen { static_cast<uint32_t*>(bits), dibWidth, dibHeight, dibWidth };
    if (m_scale == 1) {
        std::fill_n(screen.Pixels, std::size_t(dibWidth) * std::size_t(dibHeight), BackgroundPixel());
        if (m_bits)
            CopyOverlap(Screen(), screen);
    } else {
        const FrameView frame { pixels.data(), width, height, width };
        if (!m_pixels.empty())
            CopyOverlap(Frame(), frame);
        // The whole of it, since the screen pixels beyond the last whole game
        // pixel take its colour, and they may have moved.
        ScaleNearest(frame, { 0, 0, width, height }, m_scale, screen);
    }

    // Selecting the new bitmap releases the old one, which can then be deleted. Only the first
    // time is the previous bitmap the DC's own, kept for the destructor.
    HGDIOBJ previous = SelectObject(m_memoryDc, dib);
    if (m_dib)
        DeleteObject(m_dib);
    else
        m_memoryDcBitmap = previous;
    m_dib = dib;
    m_bits = screen.Pixels;
    m_dibWidth = dibWidth;
    m_dibHeight = dibHeight;
    m_pixels = std::move(pixels);
    m_width = width;
    m_height = height;
    return true;
}

// The view points into the current buffers, so it must be fetched again after a successful Resize.
FrameView ScaledFrame::Frame()
{
    if (m_scale == 1)
        return Screen();
    return { m_pixels.data(), m_width, m_height, m_width };
}

FrameView ScaledFrame::Screen() const { return { m_bits, m_dibWidth, m_dibHeight, m_dibWidth }; }

void ScaledFrame::Present(HWND window, std::span<const Rect> areas)
{
    if (!m_bits)
        return;
    for (const Rect& area : areas) {
        // At scale 1 the frame is the DIB section itself, so the area is already in screen pixels
        // and nothing needs copying.
        const Rect shown = m_scale == 1 ? area : ScaleNearest(Frame(), area, m_scale, Screen());
        if (shown.IsEmpty())
            continue;
        const RECT rect { shown.Left, shown.Top, shown.Right(), shown.Bottom() };
        InvalidateRect(window, &rect, FALSE);
    }
}

void ScaledFrame::Paint(HDC dc, const RECT& area)
{
    // Beyond the largest frame, a window made larger than Windows was told it
    // may be shows the system background.
    if (area.right > m_dibWidth || area.bottom > m_dibHeight)
        FillRect(dc, &area, GetSysColorBrush(COLOR_WINDOW));
    const LONG right = std::min<LONG>(area.right, m_dibWidth);
    const LONG bottom = std::min<LONG>(area.bottom, m_dibHeight);
    if (right > area.left && bottom > area.top)
        BitBlt(dc, area.left, area.top, right - area.left, bottom - area.top, m_memoryDc, area.left, area.top, SRCCOPY);
}
