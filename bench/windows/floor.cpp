// The least a Win32 program can do for Quillow's window, to measure the game
// against under Wine: the same window at the same place, its picture a 32-bit
// DIB section copied to the window on WM_PAINT, white with a few boxes,
// repainted ten times a second for two seconds by a window timer and then left
// alone, as the game is once it freezes. It exits when the window is closed.

#include <windows.h>

#include <algorithm>
#include <cstdint>

namespace {

constexpr int Width = 552;
constexpr int Height = 466;
constexpr int Frames = 20;
constexpr UINT_PTR FrameTimer = 1;

HDC g_memoryDc = nullptr;
uint32_t* g_pixels = nullptr;
int g_frame = 0;

void Fill(int left, int top, int width, int height, uint32_t colour)
{
    for (int y = std::max(top, 0); y < std::min(top + height, Height); ++y)
        for (int x = std::max(left, 0); x < std::min(left + width, Width); ++x)
            g_pixels[y * Width + x] = colour;
}

void Draw(HWND window)
{
    Fill(0, 0, Width, Height, 0xFFFFFF);
    // Five boxes, about the game's, moving as its pipes and bird do.
    const int shift = 10 * g_frame;
    Fill(184 - shift, 272, 54, 266, 0x28A028);
    Fill(184 - shift, -160, 59, 290, 0x28A028);
    Fill(456 - shift, 272, 54, 264, 0x28A028);
    Fill(448 - shift, -168, 60, 295, 0x28A028);
    Fill(136, 192 + 12 * g_frame, 49, 36, 0xE6B414);
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);
}

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_TIMER:
        if (++g_frame >= Frames)
            KillTimer(window, FrameTimer);
        Draw(window);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        if (HDC dc = BeginPaint(window, &paint)) {
            const RECT& area = paint.rcPaint;
            BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, g_memoryDc, area.left,
                area.top, SRCCOPY);
            EndPaint(window, &paint);
        }
        return 0;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show)
{
    WNDCLASSEXW windowClass {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &WindowProcedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = L"QuillowFloor";
    if (!RegisterClassExW(&windowClass))
        return 1;

    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = Width;
    info.bmiHeader.biHeight = -Height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    g_memoryDc = CreateCompatibleDC(nullptr);
    if (!dib || !g_memoryDc)
        return 1;
    SelectObject(g_memoryDc, dib);
    g_pixels = static_cast<uint32_t*>(bits);

    RECT outer { 0, 0, Width, Height };
    AdjustWindowRectEx(&outer, WS_OVERLAPPEDWINDOW, FALSE, 0);
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"Quillow floor", WS_OVERLAPPEDWINDOW, 278, 182,
        outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr, instance, nullptr);
    if (!window)
        return 1;
    Draw(window);
    ShowWindow(window, show);
    SetTimer(window, FrameTimer, 100, nullptr);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
