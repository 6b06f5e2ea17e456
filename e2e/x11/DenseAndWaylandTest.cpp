// The real program on the desktops players have beside a plain X server: a
// dense screen, where the desktop asks for a scale through Xft.dpi, and a
// Wayland compositor (weston) with no X server for the game at all. Each test
// runs on display servers of its own, so it shares neither a screen nor the
// X resources with any other test. As in GameTest.cpp, input goes in through
// XTest and every expected picture is worked out from the rules.

#include <ChildProcess.h>
#include <GameView.h>
#include <PrivateXServer.h>
#include <Programs.h>
#include <Weston.h>

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <chrono>
#include <functional>
#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr int32_t ClientWidth = 552;
constexpr int32_t ClientHeight = 466;

// The ends the rules allow for a game with one hop before one of the ticks
// from `first` to `last`.
std::vector<Script> OneHopBetween(int first, int last)
{
    std::vector<Script> scripts;
    for (int tick = first; tick <= last; ++tick)
        scripts.push_back({ .HopBefore = { tick } });
    return scripts;
}

// ---- A dense screen on X11 ----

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
    const Bitmap frozen = WaitForFrozenFrame();
    ASSERT_EQ(frozen.Width, 800);
    ASSERT_EQ(frozen.Height, 700);
    // As in a plain 800 x 700 window: pair 1 comes back at x 800 on tick 19,
    // and the bird falls until its bottom edge passes 700.
    const auto end = View->MatchEnd(frozen, { Script { .Area = { 800, 700 } } });
    ASSERT_TRUE(end) << "the frozen frame is no end the rules allow in a 800 x 700 play area";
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

// ---- Wayland ----

// The game as weston shows it: its client area found on weston's output, and
// pointed at through weston's window on the X server, which gives weston its
// seat. weston draws its output into that window, so the X server reads it
// back in a few milliseconds, fast enough to follow the ticks;
// weston-screenshooter, which reads the output inside weston, takes a quarter
// of a second, and serves to check that both agree.
class WestonGameView final : public GameView {
public:
    WestonGameView(XServer& x, unsigned long westonWindow, Weston& weston, int32_t scale)
        : GameView(x, westonWindow, scale)
        , m_weston(weston)
    {
    }

    // Waits until weston's output shows a picture of the game that `isGame`
    // accepts (by default a frame of a game without input, running or at its
    // end), and takes its place; false when none did within the timeout. The client area's
    // top-left corner is white then, in the first white block of 8 x 8 game
    // pixels in reading order: the shell's background, its panel and the
    // title bar hold none.
    bool Find(std::chrono::milliseconds timeout, std::function<bool(const Bitmap&)> isGame = {})
    {
        if (!isGame)
            isGame = [this](const Bitmap& picture) {
                return TickShown(picture, {}, 0, LongestGameTicks) >= 0 || MatchEnd(picture, { Script {} });
            };
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < until) {
            const Bitmap shot = X.Grab(Window);
            const auto corner = FirstWhiteBlock(shot, 8 * Scale);
            m_lastLook = std::to_string(shot.Width) + " x " + std::to_string(shot.Height) + " output, ";
            if (corner) {
                m_output = { 0, 0, shot.Width, shot.Height };
                m_area = { corner->first, corner->second, ClientWidth * Scale, ClientHeight * Scale };
                const Bitmap picture = GamePixels(shot, m_area, Scale);
                if (isGame(picture))
                    return true;
                m_lastLook += "white corner at " + std::to_string(corner->first) + ", " + std::to_string(corner->second)
                    + (picture.Pixels.empty() ? ", not in blocks of one colour or not all on the output" : ", no frame the rules allow");
            } else {
                m_lastLook += "no white corner";
            }
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

    Bitmap Grab() override
    {
        const Bitmap area = X.Grab(Window, m_area);
        return GamePixels(area, { 0, 0, area.Width, area.Height }, Scale);
    }

    // The same, as weston-screenshooter reads it.
    Bitmap Screenshot() { return GamePixels(m_weston.Screenshot(), m_area, Scale); }

    std::pair<int32_t, int32_t> ScreenPoint(int32_t x, int32_t y) override
    {
        const WindowGeometry geometry = X.Geometry(Window);
        return { geometry.X + m_area.Left + x * Scale + Scale / 2, geometry.Y + m_area.Top + y * Scale + Scale / 2 };
    }

    // Puts the pointer on weston's panel, which no window covers, since
    // weston draws the pointer into its output. It stays over weston's window, so that
    // the X server gives weston the keys.
    void RestPointer()
    {
        const WindowGeometry geometry = X.Geometry(Window);
        X.MovePointer(geometry.X + 2, geometry.Y + 2);
    }

    // Where the close button of libdecor's title bar is, in game pixels: the
    // rightmost of its buttons, in the bar of 24 pixels above the client area.
    // weston places a new window anywhere below the top of its panel, so
    // the title bar may be under the panel, 32 pixels high; then the window
    // is moved down first, as a user does: dragged with the Super key held.
    std::pair<int32_t, int32_t> CloseButton()
    {
        constexpr int32_t Bar = 24, Panel = 32;
        if (m_area.Top < (Panel + Bar) * Scale) {
            const int32_t down = (Panel + Bar) * Scale - m_area.Top + 8 * Scale;
            const auto [x, y] = ScreenPoint(20, 200);
            X.MovePointer(x, y);
            X.HoldKey(XK_Super_L, true);
            X.HoldButton(1, true);
            for (int step = 1; step <= 8; ++step)
                X.MovePointer(x, y + down * step / 8);
            X.HoldButton(1, false);
            X.HoldKey(XK_Super_L, false);
            RestPointer();
            const Rect before = m_area;
            // The game has come to rest by now.
            const auto movedAtRest = [&](const Bitmap& picture) {
                return m_area.Top > before.Top && MatchEnd(picture, { Script {} });
            };
            if (!Find(10s, movedAtRest))
                ADD_FAILURE() << "the window did not move down from under weston's panel";
        }
        return { ClientWidth - 16, -Bar / 2 };
    }

private:
    static std::optional<std::pair<int32_t, int32_t>> FirstWhiteBlock(const Bitmap& shot, int32_t side)
    {
        for (int32_t y = 0; y + side <= shot.Height; ++y) {
            for (int32_t x = 0; x + side <= shot.Width; ++x) {
                bool white = true;
                for (int32_t dy = 0; white && dy < side; ++dy)
                    for (int32_t dx = 0; white && dx < side; ++dx)
                        white = shot.At(x + dx, y + dy) == 0xFFFFFF;
                if (white)
                    return std::pair { x, y };
            }
        }
        return std::nullopt;
    }

public:
    // What the last look for the game saw, for a failure's message.
    const std::string& LastLook() const { return m_lastLook; }

private:
    Weston& m_weston;
    std::string m_lastLook;
    Rect m_output;
    Rect m_area;
};

struct WaylandSession {
    const char* Name;
    int32_t Scale; // weston's output scale
};

class Wayland : public ::testing::Test {
protected:
    // weston's output scale.
    virtual int32_t OutputScale() const { return 1; }

    void SetUp() override
    {
        const int32_t scale = OutputScale();
        Server = std::make_unique<PrivateXServer>(1024 * scale + 64, 768 * scale + 64);
        ASSERT_TRUE(Server->Started()) << "Xvfb did not start";
        if (auto connected = XServer::ConnectTo(Server->Display()))
            X.emplace(std::move(*connected));
        ASSERT_TRUE(X) << "cannot connect to the private X server with XTest";
        Compositor = Weston::Start(Server->Display(), 1024, 768, scale);
        ASSERT_TRUE(Compositor) << "weston did not start (scripts/setup installs it)";
        const unsigned long westonWindow = X->WaitForWindow("Weston Compositor - screen0", 10s);
        ASSERT_NE(westonWindow, 0u) << "weston's window is not on the X server";
        // weston follows the X pointer by its relative motion, from where the
        // pointer entered its window. Xvfb starts the pointer in the middle
        // of the screen, where weston's window then opened around it; leaving
        // the window lets the next motion enter it afresh, so weston's
        // pointer and the X pointer agree from then on.
        const WindowGeometry geometry = X->Geometry(westonWindow);
        X->MovePointer(geometry.X + geometry.Width + 16, geometry.Y + geometry.Height + 16);
        View.emplace(*X, westonWindow, *Compositor, scale);
        View->RestPointer();
    }

    // Starts the game with the environment given over the compositor's.
    void StartGame(const std::map<std::string, std::optional<std::string>>& environment = {})
    {
        Game.emplace(Compositor->Client(GameCommand(), environment));
    }

    void StartGameAndFindIt()
    {
        StartGame();
        ASSERT_TRUE(View->Find(20s)) << "weston never showed the game; last seen: " << View->LastLook();
        // weston gives keys to the game's window, which it activated when it
        // opened, whatever is under the pointer.
    }

    Bitmap WaitForFrozenFrame()
    {
        auto frozen = View->WaitForFrozenFrame(30s);
        if (!frozen)
            ADD_FAILURE() << "the picture never came to rest";
        return frozen ? std::move(*frozen) : Bitmap {};
    }

    // Children first: the game before the compositor before the X server.
    void TearDown() override
    {
        Game.reset();
        View.reset();
        Compositor.reset();
    }

    std::unique_ptr<PrivateXServer> Server;
    std::optional<XServer> X;
    std::unique_ptr<Weston> Compositor;
    std::optional<WestonGameView> View;
    std::optional<Child> Game;
};

class WaylandGame : public Wayland, public ::testing::WithParamInterface<WaylandSession> {
protected:
    int32_t OutputScale() const override { return GetParam().Scale; }
};

// With only WAYLAND_DISPLAY set, the game opens, ends where the rules say,
// and closes from the title bar at once, with exit code 0. At weston's scale
// 2 every game pixel is a 2 x 2 block of the output: the game drew its frame
// at the buffer's scale, rather than leaving weston to enlarge it.
TEST_P(WaylandGame, StartsFreezesAndClosesFromItsTitleBar)
{
    StartGameAndFindIt();
    const Bitmap frozen = WaitForFrozenFrame();
    const auto end = View->MatchEnd(frozen, { Script {} });
    ASSERT_TRUE(end) << "the frozen frame is no end the rules allow without input";
    EXPECT_EQ(end->Ticks, 20);
    EXPECT_TRUE(View->Screenshot().Pixels == frozen.Pixels) << "weston-screenshooter reads another picture";
    EXPECT_TRUE(Game->Running());

    const auto [x, y] = View->CloseButton();
    View->PressAt(x, y, 1);
    const auto code = Game->WaitForExit(5s);
    ASSERT_TRUE(code) << "still running 5 s after its close button was pressed";
    EXPECT_EQ(*code, 0);
}

TEST_P(WaylandGame, TheSpaceBarHopsThroughTheCompositor)
{
    StartGameAndFindIt();
    // By tick 14 pair 1 has passed the bird: a hop then keeps it in the air
    // past tick 20. The picture goes through weston before it is read, so
    // the hop may land a tick later than on a plain X server.
    const int shown = View->WaitForTick({}, 14, 20s);
    ASSERT_GE(shown, 14);
    X->TapKey(XK_space);
    const Bitmap frozen = WaitForFrozenFrame();
    const auto end = View->MatchEnd(frozen, OneHopBetween(shown + 1, shown + 5));
    ASSERT_TRUE(end) << "the frozen frame is no end the rules allow with one hop after tick " << shown;
    EXPECT_GT(end->Ticks, 20);
}

INSTANTIATE_TEST_SUITE_P(Outputs, WaylandGame,
    ::testing::Values(WaylandSession { "AtScale1", 1 }, WaylandSession { "AtScale2", 2 }),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

struct DriverCase {
    const char* Name;
    // Set over the compositor's environment, which has no DISPLAY.
    std::map<std::string, std::optional<std::string>> Environment;
    bool OnWayland; // else as a window of the X server
};

class WaylandDriver : public Wayland, public ::testing::WithParamInterface<DriverCase> { };

// Which display server the game shows on, when the session names both or
// names one the game cannot open. "DISPLAY" stands for the private X server.
TEST_P(WaylandDriver, ShowsTheGameWhereTheSessionSays)
{
    auto environment = GetParam().Environment;
    if (auto display = environment.find("DISPLAY"); display != environment.end() && display->second == "DISPLAY")
        display->second = Server->Display();
    StartGame(environment);
    if (GetParam().OnWayland) {
        EXPECT_TRUE(View->Find(20s)) << "weston never showed the game; last seen: " << View->LastLook();
        EXPECT_EQ(X->FindWindow("Quillow"), 0u) << "the game opened a window on the X server instead";
    } else {
        EXPECT_NE(X->WaitForWindow("Quillow", 20s), 0u) << "the game's window did not appear on the X server";
    }
    EXPECT_TRUE(Game->Running());
}

INSTANTIATE_TEST_SUITE_P(Sessions, WaylandDriver,
    ::testing::Values(DriverCase { "BothNamedX11First", { { "DISPLAY", "DISPLAY" } }, false },
        // No X server answers at display 65000.
        DriverCase { "AnXDisplayThatCannotBeOpened", { { "DISPLAY", ":65000" } }, true },
        DriverCase { "WaylandChosenByTheVideoDriver", { { "DISPLAY", "DISPLAY" }, { "SDL_VIDEODRIVER", "wayland" } }, true }),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

} // namespace
