// The Win32 backend with a real window, under Wine or Windows.
//
// The game's clock goes on while Windows holds the loop for a drag: the test
// starts a keyboard sizing loop on the window, as Alt+Space and S would, and
// sends the keys that widen the window and then end the loop. While that loop
// runs, one call of HandleMessage does not return; the ticks must still come
// one by one on their grid, and a size set during the drag must be the form's
// and the frame's before the loop ends. So must they while the window menu is
// open, as the picture shows them.
//
// At the player's scale, every game pixel is a block of screen pixels in the
// window as Windows shows it, a press is on the game pixel under the pointer,
// the window is moved into the work area when its scaled place would run off
// it, and a move to a monitor of another DPI keeps its blocks and its client
// area as they are.

#include "Application.h"
#include "ScaledFrame.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <initializer_list>
#include <memory>
#include <cwchar>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int64_t Ms = 1'000'000;

struct Tick {
    int64_t AtNs;
    int32_t ClientWidth;
};

// A plain form of 300 x 200 with a 100 ms timer, noting each tick.
class DragForm final : public TForm {
public:
    Backend* Clock { nullptr };
    std::vector<Tick> Ticks;

    DragForm()
    {
        Caption = "Quillow drag test";
        Left = 100;
        Top = 100;
        ClientWidth = 300;
        ClientHeight = 200;
        TTimer* timer = CreateTimer("Timer1");
        timer->Interval = 100;
        timer->OnTimer = [this](TObject*) { Ticks.push_back({ Clock->NowNs(), ClientWidth }); };
    }
};

struct WindowSearch {
    const wchar_t* Caption;
    HWND Found;
};

BOOL CALLBACK MatchCaption(HWND window, LPARAM parameter)
{
    auto& search = *reinterpret_cast<WindowSearch*>(parameter);
    wchar_t text[64] {};
    GetWindowTextW(window, text, 64);
    if (std::wcscmp(text, search.Caption) != 0)
        return TRUE;
    search.Found = window;
    return FALSE;
}

// The window of this thread with the caption: another run of this test may
// have a window of the same name on the same display.
HWND OwnWindow(const wchar_t* caption)
{
    WindowSearch search { caption, nullptr };
    EnumThreadWindows(GetCurrentThreadId(), &MatchCaption, reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

// The application with its one form, of the given class, and the form's window.
template <class Form>
struct FormShown {
    explicit FormShown(const wchar_t* caption)
    {
        App.Initialize();
        App.CreateForm(Shown);
        Window = OwnWindow(caption);
    }

    TApplication App;
    Form* Shown { nullptr };
    HWND Window { nullptr };
};

TEST(Win32Backend, TheClockGoesOnAndAResizeTakesEffectWhileTheWindowIsSized)
{
    if (!GetEnvironmentVariableW(L"DISPLAY", nullptr, 0))
        GTEST_SKIP() << "no X server for Wine to show the window on";
    FormShown<DragForm> shown(L"Quillow drag test");
    TApplication& app = shown.App;
    DragForm* form = shown.Shown;
    form->Clock = &app.Platform();
    HWND window = shown.Window;
    ASSERT_NE(window, nullptr);
    // Windows' default, which Wine leaves off: the window takes each size
    // as the border moves, not only when the mouse is released. Set for this
    // session alone, and put back.
    BOOL dragFullWindows = FALSE;
    SystemParametersInfoW(SPI_GETDRAGFULLWINDOWS, 0, &dragFullWindows, 0);
    SystemParametersInfoW(SPI_SETDRAGFULLWINDOWS, TRUE, nullptr, 0);

    // The keys come from another thread, spread over a second, as a user's
    // would; the sizing loop reads them from the window's queue.
    std::atomic<bool> allSent { false };
    std::thread user([window, &allSent] {
        using namespace std::chrono_literals;
        PostMessageW(window, WM_SYSCOMMAND, SC_SIZE, 0);
        std::this_thread::sleep_for(150ms);
        PostMessageW(window, WM_KEYDOWN, VK_RIGHT, 0); // takes the right border
        for (int i = 0; i < 5; ++i) {
            std::this_thread::sleep_for(100ms);
            PostMessageW(window, WM_KEYDOWN, VK_RIGHT, 0); // 8 pixels wider each
        }
        std::this_thread::sleep_for(400ms);
        PostMessageW(window, WM_KEYDOWN, VK_RETURN, 0);
        allSent = true;
    });

    // Turns of the loop until every key has been sent and one more turn has
    // run after that, however slow a busy machine makes the user. Until the
    // sizing loop begins, ticks come from HandleMessage as always; the call
    // that dispatches the sizing command returns only when that loop ends.
    int64_t longestCallNs = 0;
    std::size_t ticksBefore = 0, ticksDuring = 0;
    bool open = true;
    for (bool last = false; open && !last;) {
        last = allSent;
        const std::size_t before = form->Ticks.size();
        const int64_t fromNs = app.Platform().NowNs();
        open = app.HandleMessage();
        const int64_t tookNs = app.Platform().NowNs() - fromNs;
        if (tookNs > longestCallNs) {
            longestCallNs = tookNs;
            ticksBefore = before;
            ticksDuring = form->Ticks.size() - before;
        }
    }
    user.join();
    SystemParametersInfoW(SPI_SETDRAGFULLWINDOWS, dragFullWindows, nullptr, 0);

    ASSERT_TRUE(open) << "the window closed";
    ASSERT_GE(longestCallNs, 700 * Ms) << "the sizing loop did not run";
    // One tick per deadline the drag lasted, give or take what a busy
    // machine makes the timer skip; a clock that stands still gives one,
    // when the loop ends.
    const int64_t deadlinesPassed = longestCallNs / (100 * Ms);
    EXPECT_GE(int64_t(ticksDuring) * 2, deadlinesPassed)
        << ticksDuring << " ticks in a drag of " << deadlinesPassed << " intervals: the clock stood still";
    // Never two ticks close together, however late one of them came.
    const std::vector<Tick>& ticks = form->Ticks;
    for (std::size_t i = 1; i < ticks.size(); ++i)
        EXPECT_GE(ticks[i].AtNs - ticks[i - 1].AtNs, 75 * Ms) << "ticks " << i << " and " << i + 1 << " too close";
    ASSERT_GT(ticksBefore + ticksDuring, 0u);
    const Tick& lastInLoop = ticks[ticksBefore + ticksDuring - 1];
    EXPECT_GT(lastInLoop.ClientWidth, 300) << "the new size was not the form's during the drag";
    EXPECT_EQ(app.Platform().Frame().Width, form->ClientWidth);
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, form->ClientWidth);
}

// ---- At the player's scale ----

constexpr int32_t Scale = 2;

// A distinct colour for each game pixel, unlike each of its neighbours.
uint32_t PatternPixel(int32_t x, int32_t y)
{
    return PixelFromRgb(uint8_t(x * 5), uint8_t(y * 3), uint8_t(x * 7 + y * 11));
}

// The client area as Windows shows it, read back through the window's DC, as
// 0x00RRGGBB.
std::vector<uint32_t> ReadClientArea(HWND window, int32_t width, int32_t height)
{
    std::vector<uint32_t> pixels;
    HDC windowDc = GetDC(window);
    HDC memoryDc = CreateCompatibleDC(windowDc);
    void* bits = nullptr;
    HBITMAP bitmap = CreateTopDownDib(width, height, bits);
    if (bitmap) {
        HGDIOBJ previous = SelectObject(memoryDc, bitmap);
        if (BitBlt(memoryDc, 0, 0, width, height, windowDc, 0, 0, SRCCOPY)) {
            const auto* read = static_cast<const uint32_t*>(bits);
            pixels.assign(read, read + std::size_t(width) * std::size_t(height));
            for (uint32_t& pixel : pixels)
                pixel &= 0x00FFFFFF;
        }
        SelectObject(memoryDc, previous);
        DeleteObject(bitmap);
    }
    DeleteDC(memoryDc);
    ReleaseDC(window, windowDc);
    return pixels;
}

SIZE ClientSize(HWND window)
{
    RECT client {};
    GetClientRect(window, &client);
    return { client.right, client.bottom };
}

// The next event of the given kind, waiting up to a time that allows for a
// machine at full load; Quit when none came.
PlatformEvent NextEvent(Backend& backend, PlatformEvent::Kind kind)
{
    const int64_t deadlineNs = backend.NowNs() + 30'000 * Ms;
    PlatformEvent event;
    while (backend.NowNs() < deadlineNs) {
        if (backend.WaitEvent(deadlineNs, event) && event.Type == kind)
            return event;
    }
    return PlatformEvent { PlatformEvent::Kind::Quit };
}

// The backend at scale 2 with a window of 150 x 100 game pixels at (40, 40),
// its frame painted with the pattern and shown.
class ScaledWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!GetEnvironmentVariableW(L"DISPLAY", nullptr, 0))
            GTEST_SKIP() << "no X server for Wine to show the window on";
        Platform = CreatePlatformBackend({ .Scale = Scale });
        Platform->OpenWindow({ .Caption = "Quillow scale test", .Left = 40, .Top = 40, .ClientWidth = 150,
            .ClientHeight = 100, .Icon = {} });
        Window = OwnWindow(L"Quillow scale test");
        ASSERT_NE(Window, nullptr);
        PaintPattern();
    }

    void PaintPattern()
    {
        const FrameView frame = Platform->Frame();
        for (int32_t y = 0; y < frame.Height; ++y)
            for (int32_t x = 0; x < frame.Width; ++x)
                frame.At(x, y) = PatternPixel(x, y);
        const Rect whole { 0, 0, frame.Width, frame.Height };
        Platform->Present({ &whole, 1 });
    }

    // Where each screen pixel of the client area does not show the game pixel
    // it lies in: the first such, or nothing.
    std::string FirstMisshownPixel()
    {
        const FrameView frame = Platform->Frame();
        const SIZE client = ClientSize(Window);
        const std::vector<uint32_t> shown = ReadClientArea(Window, client.cx, client.cy);
        if (shown.empty())
            return "the client area could not be read";
        for (int32_t y = 0; y < client.cy; ++y) {
            for (int32_t x = 0; x < client.cx; ++x) {
                const int32_t gameX = std::min(x / Scale, frame.Width - 1);
                const int32_t gameY = std::min(y / Scale, frame.Height - 1);
                const uint32_t pixel = shown[std::size_t(y) * std::size_t(client.cx) + std::size_t(x)];
                if (pixel != frame.At(gameX, gameY))
                    return "screen pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is not game pixel ("
                        + std::to_string(gameX) + ", " + std::to_string(gameY) + ")";
            }
        }
        return {};
    }

    std::unique_ptr<Backend> Platform;
    HWND Window { nullptr };
};

TEST_F(ScaledWindow, ShowsEveryGamePixelAsABlockOfTwoByTwo)
{
    const SIZE client = ClientSize(Window);
    EXPECT_EQ(client.cx, 300);
    EXPECT_EQ(client.cy, 200);
    EXPECT_EQ(Platform->Frame().Width, 150);
    EXPECT_EQ(Platform->Frame().Height, 100);
    EXPECT_EQ(FirstMisshownPixel(), "");
}

// A client area of 401 x 301 holds 200 x 150 whole game pixels; its last
// column and row of screen pixels show the game's last.
TEST_F(ScaledWindow, AResizeGivesTheGameTheWholeGamePixelsThatFit)
{
    RECT outer { 0, 0, 401, 301 };
    AdjustWindowRectEx(&outer, WS_OVERLAPPEDWINDOW, FALSE, 0);
    SetWindowPos(Window, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top, SWP_NOMOVE | SWP_NOZORDER);
    const PlatformEvent resized = NextEvent(*Platform, PlatformEvent::Kind::Resized);
    ASSERT_EQ(resized.Type, PlatformEvent::Kind::Resized);
    EXPECT_EQ(resized.X, 200);
    EXPECT_EQ(resized.Y, 150);
    EXPECT_EQ(Platform->Frame().Width, 200);
    EXPECT_EQ(Platform->Frame().Height, 150);
    PaintPattern();
    EXPECT_EQ(FirstMisshownPixel(), "");
}

// Moved to a monitor of twice the DPI, the window is told a place and a size
// for it, twice the old. The player's blocks are the screen's pixels, so the
// window takes the place, keeps its client area and the game its frame, and
// tells Windows beforehand the size it will take, so that the place Windows
// suggests is for that size.
TEST_F(ScaledWindow, KeepsItsClientAreaAndBlocksOnAMonitorOfAnotherDpi)
{
    RECT before {};
    GetWindowRect(Window, &before);
    SIZE asked { 2 * (before.right - before.left), 2 * (before.bottom - before.top) };
    ASSERT_TRUE(SendMessageW(Window, WM_GETDPISCALEDSIZE, 192, reinterpret_cast<LPARAM>(&asked)));
    const RECT suggested { 60, 50, 60 + 2 * (before.right - before.left), 50 + 2 * (before.bottom - before.top) };
    SendMessageW(Window, WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&suggested));

    RECT after {};
    GetWindowRect(Window, &after);
    EXPECT_EQ(after.left, 60);
    EXPECT_EQ(after.top, 50);
    EXPECT_EQ(after.right - after.left, asked.cx) << "the window took another size than it told Windows";
    EXPECT_EQ(after.bottom - after.top, asked.cy);
    const SIZE client = ClientSize(Window);
    EXPECT_EQ(client.cx, 300);
    EXPECT_EQ(client.cy, 200);
    PlatformEvent event;
    while (Platform->WaitEvent(Platform->NowNs(), event))
        EXPECT_NE(event.Type, PlatformEvent::Kind::Resized) << "the game was given a new size";
    EXPECT_EQ(Platform->Frame().Width, 150);
    EXPECT_EQ(Platform->Frame().Height, 100);
    PaintPattern();
    EXPECT_EQ(FirstMisshownPixel(), "");
}

struct PointerCase {
    const char* Name;
    int32_t ScreenX, ScreenY; // in the client area
    int32_t GameX, GameY;
};

// Real presses, from the system's input, with the pointer on exact screen
// pixels. The window is put above any other, so that each press is its own.
TEST_F(ScaledWindow, TakesEachPressOnTheGamePixelUnderThePointer)
{
    const PointerCase cases[] {
        { "the first screen pixel", 0, 0, 0, 0 },
        { "the last screen pixel of a block", 3, 5, 1, 2 },
        { "the first of the next block", 4, 6, 2, 3 },
        { "the last screen pixel", 299, 199, 149, 99 },
    };
    SetWindowPos(Window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(Window);
    for (const PointerCase& point : cases) {
        POINT screen { point.ScreenX, point.ScreenY };
        ClientToScreen(Window, &screen);
        ASSERT_TRUE(SetCursorPos(screen.x, screen.y));
        INPUT press[2] {};
        press[0].type = press[1].type = INPUT_MOUSE;
        press[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        press[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
        ASSERT_EQ(SendInput(2, press, sizeof(INPUT)), 2u);
        const PlatformEvent event = NextEvent(*Platform, PlatformEvent::Kind::MouseDown);
        ASSERT_EQ(event.Type, PlatformEvent::Kind::MouseDown) << "no press came on " << point.Name;
        EXPECT_EQ(event.Button, TMouseButton::mbLeft) << point.Name;
        EXPECT_EQ(event.X, point.GameX) << point.Name;
        EXPECT_EQ(event.Y, point.GameY) << point.Name;
    }
}

TEST(Win32BackendAtScale, MovesTheWindowIntoTheWorkAreaWhereItsScaledPlaceWouldRunOffIt)
{
    if (!GetEnvironmentVariableW(L"DISPLAY", nullptr, 0))
        GTEST_SKIP() << "no X server for Wine to show the window on";
    MONITORINFO monitor {};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint({ 0, 0 }, MONITOR_DEFAULTTOPRIMARY), &monitor));
    const RECT& work = monitor.rcWork;
    // Asked for where twice its place runs off the work area to the right
    // and below.
    std::unique_ptr<Backend> offside = CreatePlatformBackend({ .Scale = Scale });
    offside->OpenWindow({ .Caption = "Quillow offside test", .Left = (work.right - 100) / Scale,
        .Top = (work.bottom - 100) / Scale, .ClientWidth = 150, .ClientHeight = 100, .Icon = {} });
    HWND window = OwnWindow(L"Quillow offside test");
    ASSERT_NE(window, nullptr);
    RECT outer {};
    GetWindowRect(window, &outer);
    EXPECT_EQ(outer.right, work.right) << "the outer frame is not moved in just so far as to fit";
    EXPECT_EQ(outer.bottom, work.bottom);
    EXPECT_EQ(ClientSize(window).cx, 300);
}

// ---- While the window menu is open ----

// A form of 400 x 300 whose timer moves a black box one step to the right on
// each tick, through ten places along the bottom, far from where the window
// menu opens: the picture shows whether the clock goes on.
class MenuForm final : public TForm {
public:
    static constexpr int32_t Steps = 10, StepPx = 18, FirstLeft = 200, BoxTop = 270, BoxSide = 10;

    MenuForm()
    {
        Caption = "Quillow menu test";
        Left = 100;
        Top = 100;
        ClientWidth = 400;
        ClientHeight = 300;
        auto black = std::make_shared<TBitmap>();
        std::vector<unsigned char> rgba(std::size_t(BoxSide * BoxSide * 4), 0);
        for (std::size_t i = 3; i < rgba.size(); i += 4)
            rgba[i] = 0xFF;
        black->LoadFromRgba(BoxSide, BoxSide, std::move(rgba));
        TImage* box = CreateImage("Image1");
        box->Left = FirstLeft;
        box->Top = BoxTop;
        box->Width = box->Height = BoxSide;
        box->Picture.Assign(std::move(black));
        TTimer* timer = CreateTimer("Timer1");
        timer->Interval = 100;
        timer->OnTimer = [this, box](TObject*) { box->Left = FirstLeft + StepPx * (++m_ticks % Steps); };
    }

private:
    int m_ticks { 0 };
};

// The place of the box the window shows, 0 to 9, or -1 when it shows none.
int BoxPlaceShown(HWND window)
{
    const std::vector<uint32_t> shown = ReadClientArea(window, 400, 300);
    if (shown.empty())
        return -1;
    const std::size_t row = std::size_t(MenuForm::BoxTop + MenuForm::BoxSide / 2) * 400;
    for (int place = 0; place < MenuForm::Steps; ++place) {
        const int32_t middle = MenuForm::FirstLeft + MenuForm::StepPx * place + MenuForm::BoxSide / 2;
        if (shown[row + std::size_t(middle)] == 0)
            return place;
    }
    return -1;
}

bool MenuOpen(DWORD thread)
{
    GUITHREADINFO info {};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(thread, &info) && (info.flags & GUI_INMENUMODE);
}

void PressKeys(std::initializer_list<std::pair<WORD, bool>> keys)
{
    std::vector<INPUT> inputs;
    for (const auto& [key, down] : keys) {
        INPUT input {};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
        input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
        inputs.push_back(input);
    }
    SendInput(UINT(inputs.size()), inputs.data(), sizeof(INPUT));
}

// Alt+Space opens the window menu, as a player opens it, and Windows holds
// the loop until it closes. The ticks must go on meanwhile, as the picture
// shows them: the box must take several steps while the menu stays open.
TEST(Win32Backend, TheClockGoesOnWhileTheWindowMenuIsOpen)
{
    if (!GetEnvironmentVariableW(L"DISPLAY", nullptr, 0))
        GTEST_SKIP() << "no X server for Wine to show the window on";
    FormShown<MenuForm> shown(L"Quillow menu test");
    TApplication& app = shown.App;
    HWND window = shown.Window;
    ASSERT_NE(window, nullptr);
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(window);
    SetFocus(window);

    // The player, on another thread, since this one is held in the menu's
    // loop while the menu is open. Each wait is for what the window shows,
    // up to a time that allows for a machine at full load.
    const DWORD gameThread = GetCurrentThreadId();
    std::atomic<bool> done { false };
    bool opened = false;
    int stepsWhileOpen = 0;
    bool stayedOpen = false;
    bool closed = false;
    std::thread player([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        const auto waitFor = [&](auto seen) {
            while (!seen() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return seen();
        };
        if (waitFor([&] { return BoxPlaceShown(window) >= 0; })) {
            PressKeys({ { VK_MENU, true }, { VK_SPACE, true }, { VK_SPACE, false }, { VK_MENU, false } });
            opened = waitFor([&] { return MenuOpen(gameThread); });
        }
        if (opened) {
            // Counted as the box's moves seen, each one step or more.
            int last = BoxPlaceShown(window);
            waitFor([&] {
                if (!MenuOpen(gameThread))
                    return true;
                const int place = BoxPlaceShown(window);
                if (place >= 0 && place != last) {
                    ++stepsWhileOpen;
                    last = place;
                }
                return stepsWhileOpen >= 3;
            });
            stayedOpen = MenuOpen(gameThread);
        }
        // Escape closes the menu; once more leaves the menu mode it leaves.
        closed = waitFor([&] {
            if (MenuOpen(gameThread))
                PressKeys({ { VK_ESCAPE, true }, { VK_ESCAPE, false } });
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return !MenuOpen(gameThread);
        });
        done = true;
    });

    bool open = true;
    for (bool last = false; open && !last;) {
        last = done;
        open = app.HandleMessage();
    }
    player.join();

    ASSERT_TRUE(open) << "the window closed";
    ASSERT_TRUE(opened) << "Alt+Space opened no window menu";
    EXPECT_TRUE(stayedOpen) << "the window menu closed by itself";
    EXPECT_GE(stepsWhileOpen, 3) << "the box moved " << stepsWhileOpen << " times while the menu was open";
    EXPECT_TRUE(closed) << "the window menu never closed";
}

} // namespace
