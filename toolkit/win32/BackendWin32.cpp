// The Win32 backend, for Windows, on nothing but the system's own DLLs.
//
// Supports: one resizable window whose outer frame is at the given place and
// whose client area has the given size; its frame kept in a 32-bit DIB section
// and copied to the window on WM_PAINT; key presses with auto-repeat, as the
// virtual-key codes Windows already uses; left, right, middle and extra mouse
// buttons; resizing, minimising, restoring and closing; the icon from the
// executable's resources (or else the one the settings give); a monotonic
// clock; a blocking wait for the next message or deadline, on a timer as fine
// as the platform gives; and the game's clock kept running while the user
// drags or sizes the window.
// Does not support: text input, mouse motion or wheel, double clicks (the
// window class does not ask for them, so a quick second press is simply a
// second press), or per-monitor DPI (the manifest lets Windows scale the
// window).

#include "Backend.h"
#include "PlatformText.h"

#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace {

// Input.h uses the numbers of the Win32 virtual keys, so a key needs no
// lookup; these keep the two from drifting apart.
static_assert(VirtualKey::Back == VK_BACK && VirtualKey::Tab == VK_TAB && VirtualKey::Return == VK_RETURN);
static_assert(VirtualKey::Shift == VK_SHIFT && VirtualKey::Control == VK_CONTROL && VirtualKey::Menu == VK_MENU);
static_assert(VirtualKey::Pause == VK_PAUSE && VirtualKey::Escape == VK_ESCAPE && VirtualKey::Space == VK_SPACE);
static_assert(VirtualKey::Prior == VK_PRIOR && VirtualKey::Next == VK_NEXT && VirtualKey::End == VK_END);
static_assert(VirtualKey::Home == VK_HOME && VirtualKey::Left == VK_LEFT && VirtualKey::Up == VK_UP);
static_assert(VirtualKey::Right == VK_RIGHT && VirtualKey::Down == VK_DOWN);
static_assert(VirtualKey::Insert == VK_INSERT && VirtualKey::Delete == VK_DELETE && VirtualKey::F1 == VK_F1);
static_assert(VirtualKey::Digit0 == '0' && VirtualKey::LetterA == 'A');

constexpr wchar_t WindowClassName[] = L"QuillowWindow";
// The id of the icon in quillow.rc.
constexpr WORD IconResource = 1;
// The window timer that stands in for the wait while Windows holds the loop.
constexpr UINT_PTR SizeMoveTimer = 1;

// Windows 10 1803 and later; older headers do not name it.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

// The one table from Windows' keys to ours: the same numbers, except that the
// left and right variants of the modifiers count as the modifier itself.
uint16_t VirtualKeyFromWin32(WPARAM key)
{
    switch (key) {
    case VK_LSHIFT:
    case VK_RSHIFT: return VirtualKey::Shift;
    case VK_LCONTROL:
    case VK_RCONTROL: return VirtualKey::Control;
    case VK_LMENU:
    case VK_RMENU: return VirtualKey::Menu;
    default: return key > 0 && key < 0xFF ? uint16_t(key) : VirtualKey::Unknown;
    }
}

// The modifiers as they were when the message being handled was sent.
TShiftState CurrentShift()
{
    return { GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_CONTROL) < 0, GetKeyState(VK_MENU) < 0 };
}

std::string Utf8FromUtf16(const wchar_t* text, int length)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string result(std::size_t(std::max(size, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, result.data(), size, nullptr, nullptr);
    return result;
}

std::wstring Utf16FromUtf8(const std::string& text)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring result(std::size_t(std::max(length, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), result.data(), length);
    return result;
}

// "CreateWindowExW failed: error 1407 (Cannot find window class.)", with the
// error of the call that just failed.
EPlatformError Win32Error(const char* call)
{
    const DWORD code = GetLastError();
    std::string message = std::string(call) + " failed: error " + std::to_string(code);
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
        reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length > 0) {
        std::string description = Utf8FromUtf16(text, int(length));
        while (!description.empty() && (description.back() == '\n' || description.back() == '\r'))
            description.pop_back();
        message += " (" + description + ")";
    }
    LocalFree(text);
    return EPlatformError(message);
}

// A 32-bit DIB section whose rows run from the top down, so that row y of the
// frame is row y of the window.
HBITMAP CreateTopDownDib(int32_t width, int32_t height, void*& bits)
{
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
}

// An icon made from a picture, for an executable without an icon resource.
// The colour bitmap carries the picture's alpha, which Windows uses in place of
// the mask; the mask is left empty.
HICON IconFromBitmap(const Bitmap& picture)
{
    void* bits = nullptr;
    HBITMAP color = CreateTopDownDib(picture.Width, picture.Height, bits);
    if (!color)
        return nullptr;
    auto* pixels = static_cast<uint32_t*>(bits);
    for (std::size_t i = 0; i < picture.Pixels.size(); ++i)
        pixels[i] = picture.Pixels[i];
    // Monochrome rows are padded to 16 bits.
    const std::size_t maskStride = (std::size_t(picture.Width) + 15) / 16 * 2;
    const std::vector<unsigned char> maskBits(maskStride * std::size_t(picture.Height), 0);
    HBITMAP mask = CreateBitmap(picture.Width, picture.Height, 1, 1, maskBits.data());
    HICON icon = nullptr;
    if (mask) {
        ICONINFO iconInfo { TRUE, 0, 0, mask, color };
        icon = CreateIconIndirect(&iconInfo);
        DeleteObject(mask);
    }
    DeleteObject(color);
    return icon;
}

// What the wait for the next deadline sleeps on. A wait with a timeout in
// milliseconds ends on the system's timer tick, every 15.6 ms by default, so a
// tick could come up to 16 ms late. A high-resolution waitable timer ends
// within a fraction of a millisecond of its due time. Where Windows refuses
// one (before Windows 10 1803), an ordinary waitable timer is used with the
// system tick raised to 1 ms, only while the game's clock runs: a raised tick
// costs the whole system power, so a frozen game gives it back.
class DeadlineTimer {
public:
    DeadlineTimer()
    {
        m_timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
        if (!m_timer) {
            m_timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
            m_needsFinePeriod = true;
        }
        if (!m_timer)
            throw Win32Error("CreateWaitableTimerExW");
    }

    DeadlineTimer(const DeadlineTimer&) = delete;
    DeadlineTimer& operator=(const DeadlineTimer&) = delete;

    ~DeadlineTimer()
    {
        Disarm();
        CloseHandle(m_timer);
        if (m_winmm)
            FreeLibrary(m_winmm);
    }

    HANDLE Handle() const { return m_timer; }

    // Signals the handle after leftNs, rounded up to the timer's 100 ns.
    void Arm(int64_t leftNs)
    {
        if (m_needsFinePeriod && !m_finePeriodHeld)
            m_finePeriodHeld = SetFinePeriod(true);
        LARGE_INTEGER due;
        due.QuadPart = -std::max<int64_t>((leftNs + 99) / 100, 1);
        if (!SetWaitableTimer(m_timer, &due, 0, nullptr, nullptr, FALSE))
            throw Win32Error("SetWaitableTimer");
    }

    // No deadline: the game is frozen, and waits for messages alone.
    void Disarm()
    {
        CancelWaitableTimer(m_timer);
        if (m_finePeriodHeld)
            m_finePeriodHeld = !SetFinePeriod(false);
    }

private:
    // timeBeginPeriod and timeEndPeriod live in winmm.dll, loaded only on
    // the Windows that need them, so that no other start-up pays for it.
    bool SetFinePeriod(bool fine)
    {
        using PeriodFunction = UINT(WINAPI*)(UINT);
        if (!m_winmm)
            m_winmm = LoadLibraryW(L"winmm.dll");
        if (!m_winmm)
            return false;
        const char* name = fine ? "timeBeginPeriod" : "timeEndPeriod";
        // Through void (*)(), the one function type every other converts to
        // without a warning.
        auto function = reinterpret_cast<PeriodFunction>(reinterpret_cast<void (*)()>(GetProcAddress(m_winmm, name)));
        return function && function(1) == 0;
    }

    HANDLE m_timer { nullptr };
    bool m_needsFinePeriod { false };
    bool m_finePeriodHeld { false };
    HMODULE m_winmm { nullptr };
};

class Win32Backend final : public Backend {
public:
    Win32Backend()
    {
        LARGE_INTEGER frequency;
        if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0)
            throw Win32Error("QueryPerformanceFrequency");
        m_frequency = uint64_t(frequency.QuadPart);
        m_instance = GetModuleHandleW(nullptr);
    }

    Win32Backend(const Win32Backend&) = delete;
    Win32Backend& operator=(const Win32Backend&) = delete;

    ~Win32Backend() override
    {
        // The window first: it uses the class, the icon and the frame.
        if (m_window)
            DestroyWindow(m_window);
        if (m_memoryDc) {
            SelectObject(m_memoryDc, m_memoryDcBitmap);
            DeleteDC(m_memoryDc);
        }
        if (m_dib)
            DeleteObject(m_dib);
        if (m_classRegistered)
            UnregisterClassW(WindowClassName, m_instance);
        if (m_ownIcon)
            DestroyIcon(m_ownIcon);
    }

    void OpenWindow(const WindowSettings& settings) override
    {
        WNDCLASSEXW windowClass {};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &WindowProcedure;
        windowClass.hInstance = m_instance;
        windowClass.hIcon = LoadIconW(m_instance, MAKEINTRESOURCEW(IconResource));
        // The small icon drawn from its own 16 x 16 image, not shrunk from the
        // large one.
        windowClass.hIconSm = static_cast<HICON>(LoadImageW(m_instance, MAKEINTRESOURCEW(IconResource), IMAGE_ICON,
            GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        // No background brush, and WM_ERASEBKGND does nothing: every pixel of
        // the client area comes from the frame, so nothing flickers.
        windowClass.hbrBackground = nullptr;
        windowClass.lpszClassName = WindowClassName;
        if (!RegisterClassExW(&windowClass))
            throw Win32Error("RegisterClassExW");
        m_classRegistered = true;

        m_memoryDc = CreateCompatibleDC(nullptr);
        if (!m_memoryDc)
            throw Win32Error("CreateCompatibleDC");

        // The size of the whole window whose client area has the size asked
        // for; the place asked for is that of the outer frame.
        RECT outer { 0, 0, settings.ClientWidth, settings.ClientHeight };
        if (!AdjustWindowRectEx(&outer, WS_OVERLAPPEDWINDOW, FALSE, 0))
            throw Win32Error("AdjustWindowRectEx");
        // The toolkit's form has this size already: only another one is news.
        m_width = settings.ClientWidth;
        m_height = settings.ClientHeight;
        const std::wstring caption = Utf16FromUtf8(settings.Caption);
        if (!CreateWindowExW(0, WindowClassName, caption.c_str(), WS_OVERLAPPEDWINDOW, settings.Left, settings.Top,
                outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr, m_instance, this))
            throw Win32Error("CreateWindowExW");
        ThrowPendingError();

        if (!windowClass.hIcon && !settings.Icon.Pixels.empty()) {
            m_ownIcon = IconFromBitmap(settings.Icon);
            if (m_ownIcon) {
                SendMessageW(m_window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_ownIcon));
                SendMessageW(m_window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_ownIcon));
            }
        }

        // Windows may have made the window smaller than asked, to fit the
        // screen: the frame and the toolkit follow the real client area.
        RECT client;
        if (!GetClientRect(m_window, &client))
            throw Win32Error("GetClientRect");
        Resized(SIZE_RESTORED, client.right, client.bottom);
        ThrowPendingError();

        // As the program was asked to start: normal, minimised or maximised.
        ShowWindow(m_window, SW_SHOWDEFAULT);
    }

    int64_t NowNs() override
    {
        LARGE_INTEGER counter;
        QueryPerformanceCounter(&counter);
        const uint64_t ticks = uint64_t(counter.QuadPart);
        // Split to keep the product inside 64 bits.
        return int64_t(ticks / m_frequency * 1'000'000'000 + ticks % m_frequency * 1'000'000'000 / m_frequency);
    }

    bool WaitEvent(std::optional<int64_t> deadlineNs, PlatformEvent& event) override
    {
        for (;;) {
            ThrowPendingError();
            if (!m_queue.empty()) {
                event = m_queue.front();
                m_queue.pop_front();
                return true;
            }
            // The toolkit ran its turns while Windows held the loop: its
            // deadline may have moved, so it must look again.
            if (std::exchange(m_sizeMoveEnded, false))
                return false;
            DWORD handles = 0;
            if (deadlineNs) {
                const int64_t leftNs = *deadlineNs - NowNs();
                if (leftNs <= 0)
                    return false;
                m_deadlineTimer.Arm(leftNs);
                handles = 1;
            } else {
                m_deadlineTimer.Disarm();
            }
            // Wakes for the timer or any message, including those already in
            // the queue that an earlier PeekMessage saw but left there.
            const HANDLE timer = m_deadlineTimer.Handle();
            if (MsgWaitForMultipleObjectsEx(handles, &timer, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE) == WAIT_FAILED)
                throw Win32Error("MsgWaitForMultipleObjectsEx");
            DispatchMessages();
        }
    }

    void SetLoopTurn(LoopTurn turn) override { m_turn = std::move(turn); }

    FrameView Frame() override { return { static_cast<uint32_t*>(m_bits), m_width, m_height, m_stride }; }

    void Present(std::span<const Rect> areas) override
    {
        if (!m_window)
            return;
        for (const Rect& area : areas) {
            const RECT rect { area.Left, area.Top, area.Right(), area.Bottom() };
            InvalidateRect(m_window, &rect, FALSE);
        }
        // Paint now rather than when the queue next runs empty, so what was
        // presented is on the screen when Present returns.
        UpdateWindow(m_window);
    }

private:
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_NCCREATE) {
            auto* self = static_cast<Win32Backend*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
            self->m_window = window;
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        }
        auto* self = reinterpret_cast<Win32Backend*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (!self)
            return DefWindowProcW(window, message, wParam, lParam);
        return self->Handle(window, message, wParam, lParam);
    }

    // Messages become events in the queue. Nothing here throws: an exception
    // cannot pass through the system's code that called the window procedure,
    // so failures wait in m_error for WaitEvent to throw.
    LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        switch (message) {
        case WM_KEYDOWN:
            KeyDown(wParam);
            return 0;
        case WM_SYSKEYDOWN:
            // Keys with Alt, and F10. Windows still needs them for Alt+F4 and
            // the window menu.
            KeyDown(wParam);
            break;
        case WM_SYSCOMMAND:
            // A lone Alt or F10 would open an invisible menu mode that takes
            // the next key and stops the clock; Alt+Space still opens the
            // window menu, since that command names its key.
            if ((wParam & 0xFFF0) == SC_KEYMENU && lParam == 0)
                return 0;
            break;
        case WM_LBUTTONDOWN:
            MouseDown(TMouseButton::mbLeft, lParam);
            return 0;
        case WM_RBUTTONDOWN:
            MouseDown(TMouseButton::mbRight, lParam);
            return 0;
        case WM_MBUTTONDOWN:
            MouseDown(TMouseButton::mbMiddle, lParam);
            return 0;
        case WM_XBUTTONDOWN:
            MouseDown(GET_XBUTTON_WPARAM(wParam) == XBUTTON1 ? TMouseButton::mbExtra1 : TMouseButton::mbExtra2, lParam);
            return TRUE;
        case WM_SIZE:
            Resized(wParam, LOWORD(lParam), HIWORD(lParam));
            // Inside the drag the new size takes effect at once.
            if (m_inSizeMove)
                RunTurn();
            return 0;
        case WM_ENTERSIZEMOVE:
            // Windows now runs a message loop of its own until the mouse
            // button is released, and WaitEvent cannot return: a window
            // timer, which that loop delivers, runs the toolkit's turns.
            m_inSizeMove = true;
            RunTurn();
            return 0;
        case WM_EXITSIZEMOVE:
            m_inSizeMove = false;
            KillTimer(window, SizeMoveTimer);
            m_sizeMoveEnded = true;
            return 0;
        case WM_TIMER:
            if (wParam != SizeMoveTimer)
                break;
            if (m_inSizeMove)
                RunTurn();
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
            Paint();
            return 0;
        case WM_CLOSE:
            // The window stays until the backend goes, so the last frame is
            // still on the screen while the program ends.
            m_queue.emplace_back(PlatformEvent::Kind::Quit);
            return 0;
        case WM_DESTROY:
            m_window = nullptr;
            m_queue.emplace_back(PlatformEvent::Kind::Quit);
            return 0;
        default:
            break;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    // One turn of the toolkit's loop from inside Windows' own: the events so
    // far, the ticks that are due and a repaint, then the window timer set
    // for the next deadline. The timer counts whole milliseconds, rounded up
    // so it never comes before the deadline; one that does come early runs
    // no tick, and is set again for what is left.
    void RunTurn()
    {
        if (!m_turn)
            return;
        const std::vector<PlatformEvent> events(m_queue.begin(), m_queue.end());
        m_queue.clear();
        std::optional<int64_t> next;
        try {
            next = m_turn(events);
        } catch (...) {
            // Nothing may pass through the system's code that called us; the
            // loop ends and WaitEvent throws it.
            m_turnError = std::current_exception();
            SendMessageW(m_window, WM_CANCELMODE, 0, 0);
        }
        if (!next) {
            KillTimer(m_window, SizeMoveTimer);
            return;
        }
        const int64_t leftMs = (*next - NowNs() + 999'999) / 1'000'000;
        SetTimer(m_window, SizeMoveTimer, UINT(std::clamp<int64_t>(leftMs, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM)),
            nullptr);
    }

    void DispatchMessages()
    {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                m_queue.emplace_back(PlatformEvent::Kind::Quit);
                continue;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

    void KeyDown(WPARAM key)
    {
        // Every WM_KEYDOWN counts, the automatic repeats included.
        PlatformEvent event { PlatformEvent::Kind::KeyDown };
        event.Key = VirtualKeyFromWin32(key);
        event.Shift = CurrentShift();
        m_queue.push_back(event);
    }

    void MouseDown(TMouseButton button, LPARAM lParam)
    {
        PlatformEvent event { PlatformEvent::Kind::MouseDown };
        event.Button = button;
        event.Shift = CurrentShift();
        event.X = GET_X_LPARAM(lParam);
        event.Y = GET_Y_LPARAM(lParam);
        m_queue.push_back(event);
    }

    void Resized(WPARAM kind, int32_t width, int32_t height)
    {
        // A minimised window reports a client area of 0 x 0; the game keeps
        // its size, and shows its frame again once restored.
        if (kind == SIZE_MINIMIZED) {
            m_minimized = true;
            return;
        }
        const bool changed = width != m_width || height != m_height;
        if ((changed || !m_bits) && !ResizeFrame(width, height))
            return;
        if (changed) {
            PlatformEvent event { PlatformEvent::Kind::Resized };
            event.X = width;
            event.Y = height;
            m_queue.push_back(event);
        } else if (m_minimized) {
            m_queue.emplace_back(PlatformEvent::Kind::Exposed);
        }
        m_minimized = false;
    }

    // A new frame for a client area of the new size, holding as much of the
    // old picture as fits, so that the window shows it rather than a blank
    // until the toolkit paints the new frame.
    bool ResizeFrame(int32_t width, int32_t height)
    {
        // A client area can be zero pixels high; a DIB cannot.
        const int32_t dibWidth = std::max(width, 1);
        const int32_t dibHeight = std::max(height, 1);
        void* bits = nullptr;
        HBITMAP dib = CreateTopDownDib(dibWidth, dibHeight, bits);
        if (!dib) {
            m_error = Win32Error("CreateDIBSection").what();
            return false;
        }
        auto* pixels = static_cast<uint32_t*>(bits);
        // What a window with the system background would show.
        const COLORREF background = GetSysColor(COLOR_WINDOW);
        std::fill_n(pixels, std::size_t(dibWidth) * std::size_t(dibHeight),
            PixelFromRgb(GetRValue(background), GetGValue(background), GetBValue(background)));
        if (m_bits) {
            const auto* old = static_cast<const uint32_t*>(m_bits);
            const int32_t rows = std::min(dibHeight, m_height);
            const std::size_t columns = std::size_t(std::min(dibWidth, m_width));
            for (int32_t y = 0; y < rows; ++y)
                std::memcpy(pixels + std::size_t(y) * std::size_t(dibWidth),
                    old + std::size_t(y) * std::size_t(m_stride), columns * sizeof(uint32_t));
        }

        HGDIOBJ previous = SelectObject(m_memoryDc, dib);
        if (m_dib)
            DeleteObject(m_dib);
        else
            m_memoryDcBitmap = previous;
        m_dib = dib;
        m_bits = bits;
        m_width = width;
        m_height = height;
        m_stride = dibWidth;
        return true;
    }

    void Paint()
    {
        PAINTSTRUCT paint;
        if (HDC dc = BeginPaint(m_window, &paint)) {
            const RECT& area = paint.rcPaint;
            BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, m_memoryDc, area.left,
                area.top, SRCCOPY);
            EndPaint(m_window, &paint);
        }
    }

    void ThrowPendingError()
    {
        if (m_turnError)
            std::rethrow_exception(std::exchange(m_turnError, nullptr));
        if (!m_error.empty())
            throw EPlatformError(std::exchange(m_error, {}));
    }

    HINSTANCE m_instance { nullptr };
    uint64_t m_frequency { 1 };
    bool m_classRegistered { false };
    HICON m_ownIcon { nullptr };
    HWND m_window { nullptr };
    bool m_minimized { false };

    // The frame: a DIB section kept selected into a memory DC to paint from.
    HDC m_memoryDc { nullptr };
    HGDIOBJ m_memoryDcBitmap { nullptr };
    HBITMAP m_dib { nullptr };
    void* m_bits { nullptr };
    int32_t m_width { 0 };
    int32_t m_height { 0 };
    int32_t m_stride { 0 };

    std::deque<PlatformEvent> m_queue;
    std::string m_error;

    DeadlineTimer m_deadlineTimer;
    LoopTurn m_turn;
    bool m_inSizeMove { false };
    bool m_sizeMoveEnded { false };
    std::exception_ptr m_turnError;
};

} // namespace

std::unique_ptr<Backend> CreatePlatformBackend(const PlatformOptions& /*options*/)
{
    return std::make_unique<Win32Backend>();
}

std::string ShowPlatformText(TextKind kind, std::string_view text)
{
    // A handle that names a pipe, a file or a console was given by whoever
    // started the program, and is where it expects to read the text.
    const HANDLE stream = GetStdHandle(kind == TextKind::Information ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (stream != nullptr && stream != INVALID_HANDLE_VALUE && GetFileType(stream) != FILE_TYPE_UNKNOWN) {
        DWORD written = 0;
        if (!WriteFile(stream, text.data(), DWORD(text.size()), &written, nullptr))
            return Win32Error("WriteFile").what();
        return written == text.size() ? "" : "WriteFile wrote only part of the text";
    }
    if (kind == TextKind::Warning)
        return {};
    std::string message(text);
    while (!message.empty() && message.back() == '\n')
        message.pop_back();
    MessageBoxW(nullptr, Utf16FromUtf8(message).c_str(), L"Quillow",
        MB_OK | (kind == TextKind::Error ? MB_ICONERROR : MB_ICONINFORMATION));
    return {};
}
