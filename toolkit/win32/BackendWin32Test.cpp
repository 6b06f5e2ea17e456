// The Win32 backend with a real window, under Wine or Windows: the game's
// clock goes on while Windows holds the loop for a drag. The test starts a
// keyboard sizing loop on the window, as Alt+Space and S would, and sends the
// keys that widen the window and then end the loop. While that loop runs, one
// call of HandleMessage does not return; the ticks must still come one by
// one on their grid, and a size set during the drag must be the form's and
// the frame's before the loop ends.

#include "Application.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cwchar>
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

TEST(Win32Backend, TheClockGoesOnAndAResizeTakesEffectWhileTheWindowIsSized)
{
    if (!GetEnvironmentVariableW(L"DISPLAY", nullptr, 0))
        GTEST_SKIP() << "no X server for Wine to show the window on";
    TApplication app;
    app.Initialize();
    DragForm* form = nullptr;
    app.CreateForm(form);
    form->Clock = &app.Platform();
    HWND window = OwnWindow(L"Quillow drag test");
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

} // namespace
