#include <HeadlessGame.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <vector>

namespace {

constexpr uint32_t White = PixelFromRgb(0xFF, 0xFF, 0xFF);

// Form1 created from its layout on a headless backend, as the program does it.
struct Game : ::testing::Test, HeadlessGame {
    void Key(uint16_t key, TShiftState shift = {}) { ASSERT_TRUE(Send(KeyEvent(key, shift))); }

    // The frame as it should look for the world as it is now.
    Bitmap Expected() const { return FreshPaint(*Form1); }
};

TEST_F(Game, TheLayoutGivesTheWindowAndItsBoxes)
{
    EXPECT_EQ(Form1->Caption, "Quillow");
    EXPECT_EQ(Backend->Settings().Caption, "Quillow");
    EXPECT_EQ(Backend->Settings().Left, 278);
    EXPECT_EQ(Backend->Settings().Top, 182);
    EXPECT_EQ(Backend->Settings().ClientWidth, 552);
    EXPECT_EQ(Backend->Settings().ClientHeight, 466);
    EXPECT_EQ(Form1->Color, clWhite);

    struct Expect {
        TImage* Box;
        const char* Name;
        Rect Bounds;
        bool Center, Proportional, Clickable;
    };
    const Expect boxes[] = {
        { Form1->Image1, "Image1", { 136, 192, 49, 36 }, true, false, false },
        { Form1->Image2, "Image2", { 184, 272, 90, 266 }, false, true, true },
        { Form1->Image3, "Image3", { 184, -160, 90, 290 }, false, true, true },
        { Form1->Image4, "Image4", { 456, 272, 91, 264 }, false, true, true },
        { Form1->Image5, "Image5", { 448, -168, 91, 295 }, false, true, true },
    };
    for (const Expect& box : boxes) {
        SCOPED_TRACE(box.Name);
        EXPECT_EQ(box.Box->Name, box.Name);
        EXPECT_EQ(box.Box->BoundsRect(), box.Bounds);
        EXPECT_EQ(box.Box->Center, box.Center);
        EXPECT_EQ(box.Box->Proportional, box.Proportional);
        EXPECT_EQ(bool(box.Box->OnMouseDown), box.Clickable);
        EXPECT_FALSE(box.Box->Stretch);
    }
    EXPECT_EQ(Form1->Image1->Picture.Graphic()->ClassName(), std::string("TGIFImage"));
    EXPECT_EQ(Form1->Image1->Picture.Width(), 50);
    EXPECT_EQ(Form1->Image1->Picture.Height(), 34);
    // One decoded pipe serves all four boxes.
    EXPECT_EQ(Form1->Image2->Picture.Graphic()->ClassName(), std::string("TJpegImage"));
    EXPECT_EQ(Form1->Image2->Picture.Width(), 112);
    EXPECT_EQ(Form1->Image2->Picture.Height(), 547);
    EXPECT_EQ(Form1->Image5->Picture.Graphic(), Form1->Image2->Picture.Graphic());

    // The window's icon is the desktop entry's: the bird on a transparent
    // square, so a title bar shows no white box around it. The window gets it
    // with its alpha.
    ASSERT_NE(Form1->Icon.Graphic(), nullptr);
    EXPECT_EQ(Form1->Icon.Graphic()->ClassName(), std::string("TPngImage"));
    const Bitmap& icon = Backend->Settings().Icon;
    EXPECT_EQ(icon.Width, 64);
    EXPECT_EQ(icon.Height, 64);
    EXPECT_EQ(icon.Pixels, Form1->Icon.Graphic()->PixelsWithAlpha().Pixels);
    const auto alphaCount = [&](uint32_t alpha) {
        return std::count_if(icon.Pixels.begin(), icon.Pixels.end(), [&](uint32_t p) { return p >> 24 == alpha; });
    };
    EXPECT_EQ(icon.At(0, 0) >> 24, 0u);
    EXPECT_EQ(icon.At(63, 63) >> 24, 0u);
    EXPECT_GT(alphaCount(0), 64 * 64 / 4);
    EXPECT_GT(alphaCount(255), 64 * 64 / 4);

    EXPECT_EQ(Form1->Timer1->Interval, 100u);
    EXPECT_TRUE(Form1->Timer1->Enabled);
}

TEST_F(Game, FormCreateSetsUpTheWorldAndRaisesTheBird)
{
    EXPECT_TRUE(Form1->DoubleBuffered);
    EXPECT_TRUE(Form1->KeyPreview);
    EXPECT_EQ(GameWorld.Velocity, -5);
    EXPECT_EQ(GameWorld.Bird, Form1->Image1);
    EXPECT_EQ(GameWorld.Pipes[1], Form1->Image2);
    EXPECT_EQ(GameWorld.Pipes[2], Form1->Image4);
    EXPECT_EQ(GameWorld.Pipes[3], Form1->Image3);
    EXPECT_EQ(GameWorld.Pipes[4], Form1->Image5);
    EXPECT_EQ(Form1->StackingOrder(),
        (std::vector<TImage*> { Form1->Image2, Form1->Image3, Form1->Image4, Form1->Image5, Form1->Image1 }));
}

TEST_F(Game, AFormGoingAwayClearsOnlyItsOwnReferencesFromTheWorld)
{
    // A second form that never set the world up, as a test paints with.
    std::make_unique<TForm1>().reset();
    EXPECT_EQ(GameWorld.Bird, Form1->Image1);
    EXPECT_EQ(GameWorld.Pipes[1], Form1->Image2);
    EXPECT_EQ(GameWorld.Pipes[4], Form1->Image5);
    EXPECT_EQ(Form1, App.MainForm());

    // A form that did set it up takes its references with it.
    auto other = std::make_unique<TForm1>();
    other->FormCreate(other.get());
    ASSERT_EQ(GameWorld.Bird, other->Image1);
    other.reset();
    EXPECT_EQ(GameWorld.Bird, nullptr);
    for (int slot = 1; slot <= PipeSlots::Count; ++slot)
        EXPECT_EQ(GameWorld.Pipes[slot], nullptr) << slot;
    EXPECT_EQ(Form1, App.MainForm());
}

TEST_F(Game, TheFirstFrameShowsTheSpritesFittedIntoTheirBoxes)
{
    const Bitmap& shown = Backend->Shown();
    const Bitmap& bird = Form1->Image1->Picture.Graphic()->Pixels();

    // The bird, one row down in its box, its last column cut off.
    for (int32_t x = 136; x < 185; ++x) {
        EXPECT_EQ(shown.At(x, 192), White) << x;
        EXPECT_EQ(shown.At(x, 227), White) << x;
    }
    for (int32_t y = 0; y < 34; ++y)
        for (int32_t x = 0; x < 49; ++x)
            ASSERT_EQ(shown.At(136 + x, 193 + y), bird.At(x, y)) << x << "," << y;

    // The lower pipe of pair 1: drawn 54 wide, the other 36 columns of its box
    // left white. Its middle is green and not white.
    const uint32_t shaft = shown.At(184 + 27, 400);
    EXPECT_GT(GreenOf(shaft), RedOf(shaft) + 40);
    for (int32_t y = 272; y < 466; y += 7)
        for (int32_t x = 184 + 54; x < 184 + 90; ++x)
            ASSERT_EQ(shown.At(x, y), White) << x << "," << y;

    // Everything else agrees with a fresh paint of the world.
    EXPECT_EQ(shown.Pixels, Expected().Pixels);
}

TEST_F(Game, WithNoInputTheGameFreezesAfterTickTwenty)
{
    EXPECT_EQ(RunTicks(100), 20);
    EXPECT_FALSE(Form1->Timer1->Enabled);
    EXPECT_EQ(Form1->Image1->Top, 442);
    EXPECT_EQ(Form1->Image4->Left, 456 - 200);
    EXPECT_EQ(Form1->Image5->Left, 448 - 200);
    EXPECT_EQ(Form1->Image2->Left, 542);
    EXPECT_EQ(Form1->Image3->Left, 542);
    EXPECT_EQ(Backend->Shown().Pixels, Expected().Pixels);

    // Frozen: a press still sets the velocity, but nothing moves and no timer
    // event comes; with nothing left to happen the headless loop ends.
    const int presents = Backend->PresentCount();
    GameWorld.Velocity = 30;
    Key(VirtualKey::Space);
    EXPECT_EQ(GameWorld.Velocity, -5);
    EXPECT_FALSE(App.HandleMessage());
    EXPECT_EQ(Form1->Image1->Top, 442);
    EXPECT_EQ(Backend->PresentCount(), presents);
}

TEST_F(Game, EachTimerEventIsOneTickAndAStallIsNotCaughtUp)
{
    ASSERT_EQ(RunTicks(2), 2);
    EXPECT_EQ(Form1->Image1->Top, 163);
    Backend->AdvanceMs(1000);
    ASSERT_EQ(RunTicks(1), 1);
    EXPECT_EQ(Form1->Image1->Top, 153);
}

struct InputCase {
    const char* Name;
    PlatformEvent Event;
    bool Hops;
};

void PrintTo(const InputCase& c, std::ostream* out) { *out << c.Name; }

class Input : public Game, public ::testing::WithParamInterface<InputCase> { };

TEST_P(Input, HopsOrNot)
{
    ASSERT_EQ(RunTicks(3), 3);
    ASSERT_EQ(GameWorld.Velocity, -2);
    ASSERT_TRUE(Send(GetParam().Event));
    EXPECT_EQ(GameWorld.Velocity, GetParam().Hops ? -5 : -2);
}

INSTANTIATE_TEST_SUITE_P(KeysAndButtons, Input,
    ::testing::Values(
        InputCase { "Space", KeyEvent(VirtualKey::Space), true },
        InputCase { "ShiftSpace", KeyEvent(VirtualKey::Space, { true, false, false }), true },
        InputCase { "CtrlAltSpace", KeyEvent(VirtualKey::Space, { false, true, true }), true },
        InputCase { "Return", KeyEvent(VirtualKey::Return), false },
        InputCase { "Up", KeyEvent(VirtualKey::Up), false },
        InputCase { "LetterW", KeyEvent(VirtualKey::LetterA + 22), false },
        InputCase { "LeftOnBackground", PressEvent(20, 20, TMouseButton::mbLeft), true },
        InputCase { "RightOnBackground", PressEvent(20, 20, TMouseButton::mbRight), true },
        InputCase { "MiddleOnBackground", PressEvent(20, 20, TMouseButton::mbMiddle), true },
        InputCase { "LeftOnLowerPipe", PressEvent(400 - 30, 400, TMouseButton::mbLeft), true },
        // The unpainted columns of a pipe's box are still the pipe's box.
        InputCase { "RightOnUnpaintedPipeColumns", PressEvent(446 - 30 + 80, 400, TMouseButton::mbRight), true },
        InputCase { "MiddleOnUpperPipe", PressEvent(448 - 30 + 10, 20, TMouseButton::mbMiddle), true },
        InputCase { "LeftOnBird", PressEvent(150, 170, TMouseButton::mbLeft), false },
        InputCase { "RightOnBirdsWhiteCorner", PressEvent(136, 153, TMouseButton::mbRight), false }),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

TEST_F(Game, AHopShowsAtTheNextTick)
{
    ASSERT_EQ(RunTicks(4), 4);
    ASSERT_EQ(Form1->Image1->Top, 146);
    Key(VirtualKey::Space);
    Key(VirtualKey::Space); // a second press before the tick changes nothing
    EXPECT_EQ(Form1->Image1->Top, 146);
    ASSERT_EQ(RunTicks(1), 1);
    EXPECT_EQ(Form1->Image1->Top, 130);
}

TEST_F(Game, AResizedWindowMovesTheFloorAndWherePipesComeBack)
{
    ASSERT_TRUE(Send(ResizeEvent(800, 700)));
    EXPECT_EQ(Backend->Shown().At(700, 600), White);

    // Without hops the bird now falls until its bottom edge passes 700.
    EXPECT_EQ(RunTicks(100), 25);
    EXPECT_EQ(Form1->Image1->Top, 692);
    EXPECT_EQ(Form1->Image2->Left, 800 - 60);
    EXPECT_GE(Form1->Image2->Top, 350 + 1);
    EXPECT_LE(Form1->Image2->Top, 350 + 100);
    EXPECT_EQ(Form1->Image3->Top, Form1->Image2->Top - 150 - 266);
    EXPECT_EQ(Backend->Shown().Pixels, Expected().Pixels);
}

struct WindowSize {
    const char* Name;
    int32_t Width, Height;
};

void PrintTo(const WindowSize& size, std::ostream* out) { *out << size.Name; }

class EveryFrame : public Game, public ::testing::WithParamInterface<WindowSize> { };

TEST_P(EveryFrame, MatchesAFreshPaintOfTheWorld)
{
    if (GetParam().Width != Form1->ClientWidth || GetParam().Height != Form1->ClientHeight) {
        ASSERT_TRUE(Send(ResizeEvent(GetParam().Width, GetParam().Height)));
    }
    // Only the areas that changed are painted and presented, so a forgotten
    // area would leave stale pixels here. In the large window the pipes come
    // back far from where they left, and most of the window never changes.
    for (int tick = 0; tick < 60 && Form1->Timer1->Enabled; ++tick) {
        if (Form1->Image1->Top > 200)
            Key(VirtualKey::Space);
        ASSERT_EQ(RunTicks(1), 1);
        ASSERT_EQ(Backend->Shown().Pixels, Expected().Pixels) << "tick " << tick;
    }
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, EveryFrame,
    ::testing::Values(WindowSize { "AsLaidOut", 552, 466 }, WindowSize { "FullHd", 1920, 1080 }),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

} // namespace
