// The Win32 backend, for Windows, on nothing but the system's own DLLs.
//
// Supports: one resizable window whose outer frame is at the given place and
// whose client area has the given size, both fitted into the work area of its
// monitor; a whole-number scale from game pixels to screen pixels (the
// player's --scale or QUILLOW_SCALE), each game pixel an N x N block, nearest
// neighbour, with the pointer and the window's size divided by N; the frame
// kept in a 32-bit DIB section and copied to the window on WM_PAINT
// (ScaledFrame.h); key presses with auto-repeat, as the virtual-key codes
// Windows already uses; left, right, middle and extra mouse buttons; resizing,
// minimising, restoring and closing, up to the largest frame; the icon from
// the executable's resources (or else the one the settings give); a monotonic
// clock and a blocking wait for the next message or deadline, on a timer as
// fine as the platform gives (DeadlineTimer.h); and the game's clock kept
// running while the user drags or sizes the window or has its window menu
// open (ModalLoopTurn.h). Without a scale of the player's, the program is
// unaware of DPI, as the manifest leaves it, and on a dense screen Windows
// enlarges the whole window; with one, the window is aware of each monitor's
// DPI (DpiAwareness.h), its blocks are the screen's own pixels, and a move to
// a monitor of another DPI keeps them so, in a frame drawn for that monitor.
// Does not support: text input, mouse motion or wheel, or double clicks (the
// window class does not ask for them, so a quick second press is simply a
// second press).

#include "Backend.h"
#include "DeadlineTimer.h"
#include "DpiAwareness.h"
#include "ModalLoopTurn.h"
#include "PlatformText.h"
#include "PlayerChoices.h"
#include "ScaledFrame.h"
#include "Win32Text.h"

#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <deque>
#include <optional>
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
constexpr DWORD WindowStyle = WS_OVERLAPPEDWINDOW;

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

// How much larger than its client area the window's outer frame is, before
// the window is made: the borders and the caption at the system's DPI.
SIZE SystemFrameMargins()
{
    const std::optional<SIZE> margins = FrameMargins(nullptr, WindowStyle, 0);
    if (!margins)
        throw Win32Error("AdjustWindowRectEx");
    return *margins;
}

// The same of a window as it is.
SIZE MeasuredFrameMargins(HWND window)
{
    RECT outer {}, client {};
    if (!GetWindowRect(window, &outer) || !GetClientRect(window, &client))
        throw Win32Error("GetWindowRect");
    return { (outer.right - outer.left) - client.right, (outer.bottom - outer.top) - client.bottom };
}

// Where the client area may lie on a monitor, in screen pixels, for a window
// whose outer frame is the margins larger: the work area (the screen without
// the taskbar), less the frame's share.
std::optional<Rect> UsableArea(HMONITOR monitor, SIZE margins)
{
    MONITORINFO info {};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(monitor, &info))
        return std::nullopt;
    const RECT& work = info.rcWork;
    return Rect { work.left, work.top, work.right - work.left - margins.cx, work.bottom - work.top - margins.cy };
}

// The window's scale, the place of its outer frame and the size of its client
// area, in screen pixels: the player's scale, or else 1, fitted so that the
// whole outer frame lies in the work area of the monitor it opens on. Unaware
// of DPI, as the program is without a scale of the player's, the window's
// pixels are those of an ordinary screen, which Windows enlarges on a dense
// one; aware, they are the screen's own.
WindowFit ChooseFit(const PlatformOptions& options, const WindowSettings& settings, SIZE margins)
{
    const int scale = ChooseScale(options, 1);
    const POINT place { settings.Left * scale, settings.Top * scale };
    const Rect client { settings.Left, settings.Top, settings.ClientWidth, settings.ClientHeight };
    return FitWindow(client, scale, UsableArea(MonitorFromPoint(place, MONITOR_DEFAULTTONEAREST), margins));
}

class Win32Backend final : public Backend {
public:
    explicit Win32Backend(const PlatformOptions& options)
        : m_options(options)
    {
        m_instance = GetModuleHandleW(nullptr);
    }

    Win32Backend(const Win32Backend&) = delete;
    Win32Backend& operator=(const Win32Backend&) = delete;

    ~Win32Backend() override
    {
        // The window first: it uses the class, the icon and the frame.
        if (m_window)
            DestroyWindow(m_window);
        m_frame.reset();
        if (m_classRegistered)
            UnregisterClassW(WindowClassName, m_instance);
        if (m_ownIcon)
            DestroyIcon(m_ownIcon);
    }

    void OpenWindow(const WindowSettings& settings) override
    {
        // Before the first window: a window keeps the awareness it was made
        // with.
        if (m_options.Scale > 0)
            AskForScreenPixels();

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

        // The place asked for is that of the outer frame; the size, that of
        // the client area. Both are in game pixels, and the window's are the
        // scale times larger.
        m_margins = SystemFrameMargins();
        const WindowFit fit = ChooseFit(m_options, settings, m_margins);
        m_frame.emplace(fit.Scale);
        // The toolkit's form has this size already: only another one is news.
        m_width = settings.ClientWidth;
        m_height = settings.ClientHeight;
        const std::wstring caption = Utf16FromUtf8(settings.Caption);
        if (!CreateWindowExW(0, WindowClassName, caption.c_str(), WindowStyle, fit.Place.Left, fit.Place.Top,
                fit.Place.Width + m_margins.cx, fit.Place.Height + m_margins.cy, nullptr, nullptr, m_instance, this))
            throw Win32Error("CreateWindowExW");
        ThrowPendingError();

        // Aware of each monitor's DPI, the window's frame is drawn at that of
        // the monitor it opened on, which need not be the system's: the
        // client area keeps the size asked for, and the frame takes what it
        // needs.
        const SIZE margins = MeasuredFrameMargins(m_window);
        if (margins.cx != m_margins.cx || margins.cy != m_margins.cy) {
            m_margins = margins;
            const WindowFit refit = ChooseFit(m_options, settings, m_margins);
            // A larger frame may leave room for a smaller scale alone.
            if (refit.Scale != m_frame->Scale())
                m_frame.emplace(refit.Scale);
            if (!SetWindowPos(m_window, nullptr, refit.Place.Left, refit.Place.Top, refit.Place.Width + m_margins.cx,
                    refit.Place.Height + m_margins.cy, SWP_NOZORDER | SWP_NOACTIVATE))
                throw Win32Error("SetWindowPos");
        }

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

    int64_t NowNs() override { return m_clock.NowNs(); }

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
            if (m_modalLoop.TakeEnded())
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

    void SetLoopTurn(LoopTurn turn) override { m_modalLoop.SetTurn(std::move(turn)); }

    FrameView Frame() override { return m_frame ? m_frame->Frame() : FrameView {}; }

    void Present(std::span<const Rect> areas) override
    {
        if (!m_window || !m_frame)
            return;
        m_frame->Present(m_window, areas);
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
        if (m_modalLoop.Handle(window, message, wParam))
            return 0;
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
            // the next key, the space bar's hop among them; Alt+Space still
            // opens the window menu, since that command names its key.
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
            m_modalLoop.Resized(window);
            return 0;
        case WM_GETMINMAXINFO: {
            // No larger than the largest frame, however the user sizes or
            // maximises it; Windows' own limits (the screens') still hold.
            auto& limits = *reinterpret_cast<MINMAXINFO*>(lParam);
            limits.ptMaxTrackSize.x = std::min<LONG>(limits.ptMaxTrackSize.x, MaxFrameSidePx + m_margins.cx);
            limits.ptMaxTrackSize.y = std::min<LONG>(limits.ptMaxTrackSize.y, MaxFrameSidePx + m_margins.cy);
            limits.ptMaxSize.x = std::min<LONG>(limits.ptMaxSize.x, MaxFrameSidePx + m_margins.cx);
            limits.ptMaxSize.y = std::min<LONG>(limits.ptMaxSize.y, MaxFrameSidePx + m_margins.cy);
            return 0;
        }
        case WM_GETDPISCALEDSIZE:
            // Before a move to a monitor of another DPI, Windows asks what
            // size the window takes there, and suggests a place for that size.
            if (const std::optional<SIZE> margins = FrameMargins(window, WindowStyle, UINT(wParam))) {
                *reinterpret_cast<SIZE*>(lParam) = { m_clientWidth + margins->cx, m_clientHeight + margins->cy };
                return TRUE;
            }
            return FALSE;
        case WM_DPICHANGED:
            DpiChanged(window, HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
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
        // In game pixels; a press in the last few screen pixels beyond the
        // frame's last whole game pixel counts as on that pixel.
        const int32_t scale = m_frame->Scale();
        event.X = std::clamp(GET_X_LPARAM(lParam) / scale, 0, std::max(m_width - 1, 0));
        event.Y = std::clamp(GET_Y_LPARAM(lParam) / scale, 0, std::max(m_height - 1, 0));
        m_queue.push_back(event);
    }

    // A client area of the given size, in screen pixels.
    void Resized(WPARAM kind, int32_t clientWidth, int32_t clientHeight)
    {
        // A minimised window reports a client area of 0 x 0; the game keeps
        // its size, and shows its frame again once restored.
        if (kind == SIZE_MINIMIZED) {
            m_minimized = true;
            return;
        }
        if (clientWidth != m_clientWidth || clientHeight != m_clientHeight || m_frame->Empty()) {
            if (!m_frame->Resize(clientWidth, clientHeight, m_error))
                return;
            m_clientWidth = clientWidth;
            m_clientHeight = clientHeight;
        }
        const FrameView frame = m_frame->Frame();
        if (frame.Width != m_width || frame.Height != m_height) {
            m_width = frame.Width;
            m_height = frame.Height;
            PlatformEvent event { PlatformEvent::Kind::Resized };
            event.X = m_width;
            event.Y = m_height;
            m_queue.push_back(event);
        } else if (m_minimized) {
            m_queue.emplace_back(PlatformEvent::Kind::Exposed);
        }
        m_minimized = false;
    }

    // The window has moved to a monitor of another DPI. The player's scale
    // counts the screen's own pixels, so the client area keeps its size and
    // the game its frame; only the outer frame follows the monitor. The
    // window goes where Windows suggests, kept in the new monitor's work area.
    void DpiChanged(HWND window, UINT dpi, const RECT& suggested)
    {
        const std::optional<SIZE> margins = FrameMargins(window, WindowStyle, dpi);
        if (!margins) {
            m_error = Win32Error("AdjustWindowRectExForDpi").what();
            return;
        }
        m_margins = *margins;
        // Windows itself places a minimised or maximised window anew.
        if (IsIconic(window) || IsZoomed(window))
            return;
        const Rect client { suggested.left, suggested.top, m_clientWidth, m_clientHeight };
        const WindowFit fit
            = FitWindow(client, 1, UsableArea(MonitorFromRect(&suggested, MONITOR_DEFAULTTONEAREST), m_margins));
        if (!SetWindowPos(window, nullptr, fit.Place.Left, fit.Place.Top, fit.Place.Width + m_margins.cx,
                fit.Place.Height + m_margins.cy, SWP_NOZORDER | SWP_NOACTIVATE))
            m_error = Win32Error("SetWindowPos").what();
    }

    void Paint()
    {
        PAINTSTRUCT paint;
        if (HDC dc = BeginPaint(m_window, &paint)) {
            m_frame->Paint(dc, paint.rcPaint);
            EndPaint(m_window, &paint);
        }
    }

    void ThrowPendingError()
    {
        m_modalLoop.ThrowPendingError();
        if (!m_error.empty())
            throw EPlatformError(std::exchange(m_error, {}));
    }

    PlatformOptions m_options;
    HINSTANCE m_instance { nullptr };
    PerformanceClock m_clock;
    bool m_classRegistered { false };
    HICON m_ownIcon { nullptr };
    HWND m_window { nullptr };
    SIZE m_margins {};
    bool m_minimized { false };

    std::optional<ScaledFrame> m_frame;
    int32_t m_clientWidth { 0 }; // in screen pixels
    int32_t m_clientHeight { 0 };
    int32_t m_width { 0 }; // the frame, in game pixels
    int32_t m_height { 0 };

    std::deque<PlatformEvent> m_queue;
    std::string m_error;

    DeadlineTimer m_deadlineTimer;
    ModalLoopTurn m_modalLoop { m_clock, m_queue };
};

} // namespace

std::unique_ptr<Backend> CreatePlatformBackend(const PlatformOptions& options)
{
    return std::make_unique<Win32Backend>(options);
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
    MessageBoxW(nullptr, MessageBoxText(text).c_str(), L"Quillow",
        MB_OK | (kind == TextKind::Error ? MB_ICONERROR : MB_ICONINFORMATION));
    return {};
}
