#include "Application.h"
#include "BackendHeadless.h"
#include "PlayerChoices.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

constexpr int64_t Ms = 1'000'000;

// What the test form's handlers saw.
struct Seen {
    std::vector<int64_t> TimerAtNs;
    std::vector<std::string> Presses;
    std::vector<uint16_t> Keys;
    int Created { 0 };
};
Seen* g_seen = nullptr;
HeadlessBackend* g_backend = nullptr;

std::shared_ptr<const TGraphic> Flat(int32_t width, int32_t height)
{
    auto graphic = std::make_shared<TBitmap>();
    graphic->LoadFromRgba(width, height, std::vector<unsigned char>(std::size_t(width * height * 4), 0));
    return graphic;
}

// A form of 200 x 100 with two overlapping boxes, a handler-less box on top of
// them, and a 100 ms timer.
class TestForm final : public TForm {
public:
    TImage* Lower;
    TImage* Upper;
    TImage* Deaf;
    TTimer* Clock;

    TestForm()
    {
        ClientWidth = 200;
        ClientHeight = 100;
        OnCreate = [](TObject*) { ++g_seen->Created; };
        OnKeyDown = [](TObject*, uint16_t& key, TShiftState) { g_seen->Keys.push_back(key); };
        OnMouseDown = [](TObject*, TMouseButton, TShiftState, int32_t x, int32_t y) {
            g_seen->Presses.push_back("form " + std::to_string(x) + "," + std::to_string(y));
        };
        Lower = Box("lower", 10, 10);
        Upper = Box("upper", 30, 10);
        Deaf = Box("deaf", 60, 60);
        Deaf->OnMouseDown = nullptr;
        Clock = CreateTimer("clock");
        Clock->Interval = 100;
        Clock->OnTimer = [](TObject*) { g_seen->TimerAtNs.push_back(g_backend->NowNs()); };
    }

private:
    TImage* Box(const char* name, int32_t left, int32_t top)
    {
        TImage* image = CreateImage(name);
        image->Left = left;
        image->Top = top;
        image->Width = 40;
        image->Height = 30;
        image->Picture.Assign(Flat(40, 30));
        image->OnMouseDown = [name = std::string(name)](TObject*, TMouseButton, TShiftState, int32_t x, int32_t y) {
            g_seen->Presses.push_back(name + " " + std::to_string(x) + "," + std::to_string(y));
        };
        return image;
    }
};

struct EventLoop : ::testing::Test {
    Seen Log;
    TApplication App;
    HeadlessBackend* Backend { nullptr };
    TestForm* Form { nullptr };

    EventLoop()
    {
        g_seen = &Log;
        auto backend = std::make_unique<HeadlessBackend>();
        backend->AdvanceMs(5000); // the clock does not start at zero
        Backend = g_backend = backend.get();
        App.Initialize(std::move(backend));
        App.CreateForm(Form);
    }

    void Press(int32_t x, int32_t y, TMouseButton button = TMouseButton::mbLeft)
    {
        PlatformEvent event { PlatformEvent::Kind::MouseDown };
        event.Button = button;
        event.X = x;
        event.Y = y;
        Backend->Queue(event);
        ASSERT_TRUE(App.HandleMessage());
    }
};

TEST_F(EventLoop, OnCreateRunsOnceAndTheWindowOpensWithTheFormSettings)
{
    EXPECT_EQ(Log.Created, 1);
    EXPECT_EQ(Backend->Settings().ClientWidth, 200);
    EXPECT_EQ(Backend->Settings().ClientHeight, 100);
    EXPECT_EQ(Backend->PresentCount(), 1);
}

TEST_F(EventLoop, TheTimerFiresOnAGridOfWholeIntervalsFromCreation)
{
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(App.HandleMessage());
    EXPECT_EQ(Log.TimerAtNs, (std::vector<int64_t> { 5100 * Ms, 5200 * Ms, 5300 * Ms, 5400 * Ms, 5500 * Ms }));
}

TEST(EventLoopStart, TheFirstTickComesAnIntervalAfterTheFirstFrameHoweverLongTheWindowTookToOpen)
{
    Seen log;
    g_seen = &log;
    TApplication app;
    auto backend = std::make_unique<HeadlessBackend>();
    HeadlessBackend& clock = *backend;
    g_backend = backend.get();
    clock.SetOpeningMs(80);
    app.Initialize(std::move(backend));
    TestForm* form = nullptr;
    app.CreateForm(form);
    ASSERT_EQ(clock.PresentCount(), 1);
    ASSERT_EQ(clock.NowNs(), 80 * Ms);
    ASSERT_TRUE(app.HandleMessage());
    ASSERT_TRUE(app.HandleMessage());
    EXPECT_EQ(log.TimerAtNs, (std::vector<int64_t> { 180 * Ms, 280 * Ms }));
    g_seen = nullptr;
    g_backend = nullptr;
}

TEST_F(EventLoop, AStallGivesOneEventAndSkipsTheMissedDeadlines)
{
    ASSERT_TRUE(App.HandleMessage()); // 5100
    Backend->AdvanceMs(350); // now 5450: deadlines 5200, 5300 and 5400 have passed
    Backend->Queue({ PlatformEvent::Kind::Exposed });
    ASSERT_TRUE(App.HandleMessage());
    ASSERT_TRUE(App.HandleMessage());
    // The grid starts again from the late event, a whole interval on.
    EXPECT_EQ(Log.TimerAtNs, (std::vector<int64_t> { 5100 * Ms, 5450 * Ms, 5550 * Ms }));
}

TEST_F(EventLoop, ADisabledTimerDeliversNothingAndALateEventDoesNotRevive)
{
    ASSERT_TRUE(App.HandleMessage());
    Form->Clock->Enabled = false;
    Backend->AdvanceMs(1000);
    Backend->Queue({ PlatformEvent::Kind::Exposed });
    ASSERT_TRUE(App.HandleMessage());
    // Nothing queued and no timer armed: the loop has nothing left to wait for.
    EXPECT_FALSE(App.HandleMessage());
    EXPECT_EQ(Log.TimerAtNs.size(), 1u);
}

TEST_F(EventLoop, ReenablingATimerStartsAFreshInterval)
{
    Form->Clock->Enabled = false;
    Backend->Queue({ PlatformEvent::Kind::Exposed });
    ASSERT_TRUE(App.HandleMessage());
    Backend->AdvanceMs(1234);
    Form->Clock->Enabled = true;
    ASSERT_TRUE(App.HandleMessage());
    EXPECT_EQ(Log.TimerAtNs, (std::vector<int64_t> { 6334 * Ms }));
}

TEST_F(EventLoop, APressGoesToTheTopmostBoxUnderThePointer)
{
    Press(15, 15); // lower only
    Press(35, 15); // lower and upper overlap: upper is on top
    Press(5, 5); // background
    Press(65, 65); // the box without a handler swallows it
    Press(69, 39, TMouseButton::mbRight); // last pixel of upper, above deaf
    Form->BringToFront(*Form->Lower);
    Press(35, 15, TMouseButton::mbMiddle);
    EXPECT_EQ(Log.Presses,
        (std::vector<std::string> { "lower 5,5", "upper 5,5", "form 5,5", "upper 39,29", "lower 25,5" }));
}

TEST_F(EventLoop, KeysReachTheFormWithTheirCode)
{
    PlatformEvent key { PlatformEvent::Kind::KeyDown };
    key.Key = VirtualKey::Space;
    Backend->Queue(key);
    key.Key = VirtualKey::LetterA;
    key.Shift.Shift = true;
    Backend->Queue(key);
    ASSERT_TRUE(App.HandleMessage());
    ASSERT_TRUE(App.HandleMessage());
    EXPECT_EQ(Log.Keys, (std::vector<uint16_t> { 0x20, 0x41 }));
}

TEST_F(EventLoop, ARepaintShowsTheAreasAMovedBoxLeftAndEntered)
{
    const int before = Backend->PresentCount();
    Backend->Queue({ PlatformEvent::Kind::KeyDown });
    ASSERT_TRUE(App.HandleMessage());
    EXPECT_EQ(Backend->PresentCount(), before) << "nothing moved, nothing to show";

    Form->Upper->Left = 150;
    Form->Upper->Top = 80; // partly below the client area
    Backend->Queue({ PlatformEvent::Kind::KeyDown });
    ASSERT_TRUE(App.HandleMessage());
    EXPECT_EQ(Backend->LastPresented(), (std::vector<Rect> { { 150, 80, 40, 20 }, { 30, 10, 40, 30 } }));
    // The old place of the box shows the background, or the box under it.
    EXPECT_EQ(Backend->Shown().At(69, 39), PixelFromRgb(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(Backend->Shown().At(45, 20), PixelFromRgb(0, 0, 0));
    EXPECT_EQ(Backend->Shown().At(160, 90), PixelFromRgb(0, 0, 0));
}

TEST_F(EventLoop, ARepaintPaintsOnlyTheAreasThatChanged)
{
    // Marks in the frame: one where nothing moves, one where a box leaves.
    const FrameView frame = Backend->Frame();
    frame.At(150, 20) = 0x123456;
    frame.At(35, 15) = 0x123456;
    Form->Upper->Left = 34; // slides 4 to the right
    Backend->Queue({ PlatformEvent::Kind::KeyDown });
    ASSERT_TRUE(App.HandleMessage());

    EXPECT_EQ(Backend->LastPresented(), (std::vector<Rect> { { 34, 10, 40, 30 }, { 30, 10, 4, 30 } }));
    EXPECT_EQ(frame.At(150, 20), 0x123456u) << "painted where nothing changed";
    EXPECT_EQ(frame.At(35, 15), PixelFromRgb(0, 0, 0)) << "the area the box left and entered was not painted";
    EXPECT_EQ(Backend->Shown().At(150, 20), PixelFromRgb(0xFF, 0xFF, 0xFF));
}

TEST_F(EventLoop, AResizeChangesTheClientAreaAndRepaintsAll)
{
    PlatformEvent resize { PlatformEvent::Kind::Resized };
    resize.X = 300;
    resize.Y = 120;
    Backend->Queue(resize);
    ASSERT_TRUE(App.HandleMessage());
    EXPECT_EQ(Form->ClientWidth, 300);
    EXPECT_EQ(Form->ClientHeight, 120);
    EXPECT_EQ(Backend->LastPresented(), (std::vector<Rect> { { 0, 0, 300, 120 } }));
    EXPECT_EQ(Backend->Shown().At(299, 119), PixelFromRgb(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(Backend->Shown().At(15, 15), PixelFromRgb(0, 0, 0));
}

// Sizes no window manager gives, which a test or a fuzzer may: a frame with
// no pixels at all, whatever its other side, and sizes past the largest frame
// or below nothing. The frame takes the size a real backend would, and what
// is presented stays inside it.
TEST_F(EventLoop, AnySizeGivesAFrameInRangeAndPresentsNothingOutsideIt)
{
    struct Case {
        int32_t Width, Height, FrameWidth, FrameHeight;
    };
    for (const Case c : { Case { 0, 300, 0, 300 }, Case { 300, 0, 300, 0 }, Case { -5, 40, 0, 40 },
             Case { INT32_MAX, 0, MaxFrameSidePx, 0 }, Case { 0, INT32_MIN, 0, 0 }, Case { 7, 3, 7, 3 } }) {
        PlatformEvent resize { PlatformEvent::Kind::Resized };
        resize.X = c.Width;
        resize.Y = c.Height;
        Backend->Queue(resize);
        ASSERT_TRUE(App.HandleMessage()) << c.Width << " x " << c.Height;
        EXPECT_EQ(Form->ClientWidth, c.FrameWidth) << c.Width << " x " << c.Height;
        EXPECT_EQ(Backend->Shown().Width, c.FrameWidth);
        EXPECT_EQ(Backend->Shown().Height, c.FrameHeight);
    }
    // Areas far outside a 7 x 3 frame, and one covering it from INT32_MIN.
    const Rect areas[] = { { INT32_MAX - 1, 0, 100, 2 }, { 5, INT32_MAX, 2, INT32_MAX },
        { INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX }, { -10, -10, INT32_MAX, INT32_MAX } };
    Backend->Frame().At(6, 2) = 0x123456u;
    Backend->Present(areas);
    EXPECT_EQ(Backend->Shown().At(6, 2), 0x123456u);
}

// The platform's own loop (Windows while the window is dragged) calls the
// toolkit's turn at times of its choosing: on time, early, late after a
// stall, and with a resize. The ticks keep the grid the normal loop keeps,
// one per turn at most, and the resize shows before the loop ends.
TEST_F(EventLoop, ATurnFromThePlatformsOwnLoopKeepsTheClockAndTakesAResize)
{
    ASSERT_TRUE(App.HandleMessage()); // 5100, then the platform takes the loop
    std::vector<std::optional<int64_t>> next;
    next.push_back(Backend->RunLoopTurn()); // at once: nothing due
    Backend->AdvanceMs(100);
    next.push_back(Backend->RunLoopTurn()); // 5200
    Backend->AdvanceMs(99);
    next.push_back(Backend->RunLoopTurn()); // 5299: a timer a little early gives nothing
    Backend->AdvanceMs(3);
    next.push_back(Backend->RunLoopTurn()); // 5302, on the grid
    PlatformEvent resize { PlatformEvent::Kind::Resized };
    resize.X = 300;
    resize.Y = 120;
    Backend->AdvanceMs(40);
    Backend->Queue(resize);
    next.push_back(Backend->RunLoopTurn()); // 5342: the resize, no tick
    EXPECT_EQ(Form->ClientWidth, 300);
    EXPECT_EQ(Backend->LastPresented(), (std::vector<Rect> { { 0, 0, 300, 120 } }));
    EXPECT_EQ(Backend->Shown().At(299, 119), PixelFromRgb(0xFF, 0xFF, 0xFF));
    Backend->AdvanceMs(258);
    next.push_back(Backend->RunLoopTurn()); // 5600: two deadlines missed, one tick
    EXPECT_EQ(Log.TimerAtNs, (std::vector<int64_t> { 5100 * Ms, 5200 * Ms, 5302 * Ms, 5600 * Ms }));
    EXPECT_EQ(next, (std::vector<std::optional<int64_t>> { 5200 * Ms, 5300 * Ms, 5300 * Ms, 5400 * Ms, 5400 * Ms,
                        5700 * Ms }));

    // The normal loop takes over on the same grid; a stopped timer leaves
    // the platform's loop no deadline.
    ASSERT_TRUE(App.HandleMessage());
    EXPECT_EQ(Log.TimerAtNs.back(), 5700 * Ms);
    Form->Clock->Enabled = false;
    EXPECT_EQ(Backend->RunLoopTurn(), std::nullopt);
}

TEST_F(EventLoop, ClosingTheWindowEndsTheLoop)
{
    Backend->Queue({ PlatformEvent::Kind::Quit });
    EXPECT_FALSE(App.HandleMessage());
    EXPECT_FALSE(App.HandleMessage());
    EXPECT_TRUE(Log.TimerAtNs.empty());
}

} // namespace
