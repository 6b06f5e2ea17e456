// The real program on a dense screen, where the desktop asks for a scale
// through Xft.dpi, and where the scale comes from. Each test runs on an X
// server of its own, so it shares neither a screen nor the X resources with
// any other test. As in GameTest.cpp, input goes in through XTest and every
// expected picture is worked out from the rules.

#include <ChildProcess.h>
#include <GameView.h>
#include <PrivateXServer.h>
#include <Programs.h>

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <chrono>
#include <ostream>

using namespace std::chrono_literals;

namespace {

constexpr int32_t ClientWidth = 552;
constexpr int32_t ClientHeight = 466;

// Xft.dpi 192 is twice the 96 dpi of an ordinary screen: a scale of 2.
class DenseScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Room for the window at twice its place, even when resized to
        // 1600 x 1400: the X server reads back only what is on its screen.
        Server = std::make_unique<PrivateXServer>(2400, 1800);
        ASSERT_TRUE(Server->Started()) << "Xvfb did not start";
        ASSERT_TRUE(Server->MergeResources("Xft.dpi: 192\n")) << "xrdb could not set Xft.dpi";
        if (auto connected = XServer::ConnectTo(Server->Display()))
            X.emplace(std::move(*connected));
        ASSERT_TRUE(X) << "cannot connect to the private X server with XTest";
        // No Wayland compositor hosts this session, and the player chose no
        // scale: the desktop's Xft.dpi decides.
        Game.emplace(Child::Options { .Arguments = GameCommand({ "env", "-u", "WAYLAND_DISPLAY", "-u", "QUILLOW_SCALE" }),
            .Environment = { { "DISPLAY", Server->Display() } } });
        if (auto view = GameView::Open(*X, 20s, 2))
            View.emplace(std::move(*view));
        ASSERT_TRUE(View) << "the game's window did not appear";
    }

    void TearDown() override
    {
        if (Game && Game->Running() && View)
            X->Close(View->Window);
        if (Game)
            Game->WaitForExit(2s);
    }

    Bitmap WaitForFrozenFrame()
    {
        auto frozen = View->WaitForFrozenFrame(30s);
        if (!frozen)
            ADD_FAILURE() << "the picture never came to rest in 2 x 2 blocks";
        return frozen ? std::move(*frozen) : Bitmap {};
    }

    std::unique_ptr<PrivateXServer> Server;
    std::optional<XServer> X;
    std::optional<Child> Game;
    std::optional<GameView> View;
};

TEST_F(DenseScreen, TheWindowIsTwiceAsLargeAtTwiceItsPlaceInBlocksOfTwoByTwo)
{
    const WindowGeometry geometry = X->Geometry(View->Window);
    EXPECT_EQ(geometry.X, 2 * 278);
    EXPECT_EQ(geometry.Y, 2 * 182);
    EXPECT_EQ(geometry.Width, 2 * ClientWidth);
    EXPECT_EQ(geometry.Height, 2 * ClientHeight);
    // Grab() reads 2 x 2 blocks of one colour, or nothing: a frame of the
    // game in game pixels shows that every pixel is such a block.
    EXPECT_GE(View->WaitForTick({}, 0, 20s), 0) << "no frame of the game showed in 2 x 2 blocks";
}

struct DensePress {
    const char* Name;
    int32_t X, Y; // in game pixels, from tick 2 on
    bool Hops;
};

void PrintTo(const DensePress& c, std::ostream* out) { *out << c.Name; }

class DenseScreenPress : public DenseScreen, public ::testing::WithParamInterface<DensePress> { };

// A press is on the game pixel under it: on the bird (which has no handler)
// it does nothing, beside it on the background it hops. Were the pointer's
// screen pixels taken as game pixels, the press on the bird would fall on the
// background far below and to the right, and hop.
TEST_P(DenseScreenPress, LandsOnTheGamePixelUnderThePointer)
{
    const int shown = View->WaitForTick({}, 2, 20s);
    ASSERT_GE(shown, 2);
    View->PressAt(GetParam().X, GetParam().Y, 1);
    const Bitmap frozen = WaitForFrozenFrame();
    if (View->MatchEnd(frozen, { Script {} })) {
        EXPECT_FALSE(GetParam().Hops) << "the press did not hop";
        return;
    }
    // A busy machine may deliver the press some ticks late.
    std::optional<int> hopBefore;
    for (int tick = shown + 1; !hopBefore && tick <= 20; ++tick)
        if (View->MatchEnd(frozen, { Script { .HopBefore = { tick } } }))
            hopBefore = tick;
    ASSERT_TRUE(hopBefore) << "the frozen frame is no end the rules allow with at most one hop after tick " << shown;
    // A hop from a press aimed at the bird is right only if the press came
    // so late that the bird had left the point.
    const Body bird = View->Prediction({}, *hopBefore - 1).Bird;
    const bool onBird = Rect { bird.Left, bird.Top, bird.Width, bird.Height }.Contains(GetParam().X, GetParam().Y);
    EXPECT_TRUE(GetParam().Hops || !onBird) << "a press on the bird hopped, before tick " << *hopBefore;
}

// Near the top of its first hop the bird hardly moves: its box covers y 170
// from tick 2 to tick 7, which leaves time for a slow look at the screen.
INSTANTIATE_TEST_SUITE_P(Points, DenseScreenPress,
    ::testing::Values(DensePress { "OnTheBird", 136 + 24, 170, false }, DensePress { "OnTheBackground", 20, 200, true }),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

TEST_F(DenseScreen, AWindowResizedTo1600By1400IsAPlayAreaOf800By700)
{
    ASSERT_GE(View->WaitForTick({}, 1, 20s), 1);
    X->Resize(View->Window, 1600, 1400);
    // As in a plain 800 x 700 window: pair 1 comes back at x 800 on tick 19,
    // and the bird falls until its bottom edge passes 700.
    const auto end = View->WaitForEnd({ Script { .Area = { 800, 700 } } }, 30s);
    ASSERT_TRUE(end) << "the picture came to rest at no end the rules allow in a 800 x 700 play area";
    EXPECT_EQ(end->Ticks, 25);
}

struct ScaleCase {
    const char* Name;
    int ScreenWidth, ScreenHeight;
    const char* Resources; // for xrdb, or nothing
    std::vector<std::string> Before; // words before the program: env settings
    std::vector<std::string> After; // the program's arguments
    int32_t Scale; // expected
};

void PrintTo(const ScaleCase& c, std::ostream* out) { *out << c.Name; }

class ScaleChoice : public ::testing::TestWithParam<ScaleCase> { };

// Where the scale comes from, in order, and that it never makes the window
// larger than the screen. The window's size is its own times k, and so is its
// place wherever the window fits there; where it would run off the screen, it
// moves in until it lies wholly on it.
TEST_P(ScaleChoice, SizesAndPlacesTheWindowByTheScale)
{
    const ScaleCase& c = GetParam();
    PrivateXServer server(c.ScreenWidth, c.ScreenHeight);
    ASSERT_TRUE(server.Started()) << "Xvfb did not start";
    if (*c.Resources) {
        ASSERT_TRUE(server.MergeResources(c.Resources)) << "xrdb failed";
    }
    auto x = XServer::ConnectTo(server.Display());
    ASSERT_TRUE(x) << "cannot connect to the private X server with XTest";
    std::vector<std::string> command { "env", "-u", "WAYLAND_DISPLAY", "-u", "QUILLOW_SCALE" };
    command.insert(command.end(), c.Before.begin(), c.Before.end());
    command = GameCommand(std::move(command));
    command.insert(command.end(), c.After.begin(), c.After.end());
    Child game({ .Arguments = command, .Environment = { { "DISPLAY", server.Display() } } });
    const unsigned long window = x->WaitForWindow("Quillow", 20s);
    ASSERT_NE(window, 0u) << "the game's window did not appear";
    const WindowGeometry geometry = x->Geometry(window);
    EXPECT_EQ(geometry.Width, ClientWidth * c.Scale);
    EXPECT_EQ(geometry.Height, ClientHeight * c.Scale);
    const auto expectedPlace = [](int32_t asked, int32_t size, int32_t screen) {
        return asked + size <= screen ? asked : std::max(0, screen - size);
    };
    EXPECT_EQ(geometry.X, expectedPlace(278 * c.Scale, geometry.Width, c.ScreenWidth));
    EXPECT_EQ(geometry.Y, expectedPlace(182 * c.Scale, geometry.Height, c.ScreenHeight));
    EXPECT_LE(geometry.X + geometry.Width, c.ScreenWidth);
    EXPECT_LE(geometry.Y + geometry.Height, c.ScreenHeight);
    x->Close(window);
    EXPECT_EQ(game.WaitForExit(5s), 0);
}

INSTANTIATE_TEST_SUITE_P(Sources, ScaleChoice,
    ::testing::Values(ScaleCase { "XftDpi144RoundsToTwo", 2400, 1800, "Xft.dpi: 144\n", {}, {}, 2 },
        ScaleCase { "XftDpi120RoundsToOne", 2400, 1800, "Xft.dpi: 120\n", {}, {}, 1 },
        ScaleCase { "TheOptionWinsOverXftDpi", 2400, 1800, "Xft.dpi: 192\n", {}, { "--scale", "1" }, 1 },
        ScaleCase { "QuillowScaleWinsOverXftDpi", 2400, 1800, "Xft.dpi: 192\n", { "QUILLOW_SCALE=3" }, {}, 3 },
        ScaleCase { "TheOptionWinsOverQuillowScale", 2400, 1800, "", { "QUILLOW_SCALE=3" }, { "--scale", "2" }, 2 },
        // QUILLOW_SCALE is read as --scale is; what --scale would refuse is not used.
        ScaleCase { "AQuillowScaleOutOfRangeIsNotUsed", 2400, 1800, "Xft.dpi: 192\n", { "QUILLOW_SCALE=12" }, {}, 2 },
        ScaleCase { "AQuillowScaleNotAWholeNumberIsNotUsed", 2400, 1800, "", { "QUILLOW_SCALE=2x" }, {}, 1 },
        // A compositor that hosts the session scales X11 windows itself.
        ScaleCase { "NotUnderAWaylandCompositor", 2400, 1800, "Xft.dpi: 192\n", { "WAYLAND_DISPLAY=elsewhere" }, {}, 1 },
        // 1104 x 932 would not fit a screen of 1024 x 768.
        ScaleCase { "NeverLargerThanTheScreen", 1024, 768, "Xft.dpi: 192\n", {}, {}, 1 },
        ScaleCase { "NorWhenThePlayerAsks", 1024, 768, "", { "QUILLOW_SCALE=2" }, {}, 1 },
        // A dense screen that is not large: 1104 x 932 fits 1920 x 1080, but
        // only once it has moved up from where scale 2 would put it.
        ScaleCase { "ADenseScreenThatIsNotLargeMovesItIn", 1920, 1080, "Xft.dpi: 192\n", {}, {}, 2 },
        ScaleCase { "ScaleEightComesDownAndMovesIn", 1920, 1080, "", {}, { "--scale", "8" }, 2 }),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

} // namespace
