// The real page in a real browser, Chromium, Firefox or WebKit as
// QUILLOW_BROWSER says: input goes in through the engine's own remote
// protocol as from a keyboard, mouse, pen or touch screen, and the pixels come
// back from the canvas. Every expected picture is worked out from the rules
// (see Prediction.h), never recorded. The suites named Chromium* use what
// only Chromium's protocol can do, and run in Chromium only.

#include "Chromium.h"
#include "PageServer.h"
#include "PageView.h"

#include <GamePictures.h>
#include <Layout.h>
#include <Unit1.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <thread>

#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// The page the web preset built, or the one QUILLOW_WEB_PAGE names.
std::filesystem::path PagePath()
{
    const char* page = std::getenv("QUILLOW_WEB_PAGE");
    return page && *page ? page : QUILLOW_WEB_PAGE;
}

// Run before any of the page's own scripts, in every page the host serves:
// notes each uncaught exception and each line that says the program aborted,
// and, before each frame the browser paints, whether the page's line of
// failure is laid out to be seen.
constexpr const char* Watcher = R"(
window.uncaught = [];
addEventListener("error", (e) => uncaught.push(String(e.message)));
addEventListener("unhandledrejection", (e) => uncaught.push(String(e.reason)));
for (const name of ["log", "warn", "error"]) {
    const original = console[name];
    console[name] = function(...args) {
        const text = args.map(String).join(" ");
        if (text.includes("Aborted"))
            uncaught.push("console: " + text);
        return original.apply(this, args);
    };
}
window.errorLineShown = false;
(function look() {
    const line = document.getElementById("error");
    if (line && line.getClientRects().length && getComputedStyle(line).visibility !== "hidden")
        window.errorLineShown = true;
    requestAnimationFrame(look);
})();
)";

// The cache the page's service worker keeps, once it has taken the page
// over: its names, and how many files the first holds.
constexpr const char* KeptFiles = R"(navigator.serviceWorker.ready.then(async () => {
    while (!navigator.serviceWorker.controller)
        await new Promise((resolve) => navigator.serviceWorker.addEventListener("controllerchange", resolve, { once: true }));
    const names = await caches.keys();
    return [names, names.length ? (await (await caches.open(names[0])).keys()).length : 0];
}))";

class WebPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // scripts/check asks for the browser tests: there they must not skip.
        const bool required = std::getenv("QUILLOW_WEB_REQUIRED") != nullptr;
        if (!std::filesystem::exists(PagePath())) {
            if (required)
                FAIL() << "no page at " << PagePath() << ": build the web preset first";
            GTEST_SKIP() << "no page at " << PagePath() << ": build the web preset first";
        }
        try {
            m_page = StartBrowser();
        } catch (const EBrowserError& error) {
            m_page.reset();
            if (required)
                FAIL() << "no browser (" << BrowserName() << "): " << error.what();
            GTEST_SKIP() << "no browser (" << BrowserName() << "): " << error.what();
        }
        ServeWith({});
        View.emplace(*m_page);
    }

    void TearDown() override
    {
        View.reset();
        m_page.reset();
        m_server.reset();
    }

    // Loads the game over http, as from any static host.
    void OpenGame() { Page().Navigate(GameUrl()); }
    // From now on the host sends these headers with every file, takes the
    // time given over a file, and serves the page with the watcher and the
    // script given first.
    void ServeWith(PageServer::Headers headers, PageServer::Delays delays = {}, const std::string& first = {})
    {
        m_server.emplace(PagePath().parent_path(), std::move(headers), std::move(delays), Watcher + first);
    }
    // From now on the host serves the files of another folder.
    void ServeFolder(const std::filesystem::path& folder)
    {
        m_server.emplace(folder, PageServer::Headers {}, PageServer::Delays {}, Watcher);
    }
    // The host goes away, and with it the network the page came from.
    void StopServing() { m_server.reset(); }
    std::vector<std::string> Requests() const { return m_server->Requests(); }
    std::string GameUrl() const { return m_server->Url(PagePath().filename().string()); }

    BrowserPage& Page() { return *m_page; }
    nlohmann::json Evaluate(const std::string& expression) { return m_page->Evaluate(expression); }
    // Leaves the test out where the engine cannot do what it needs.
    bool Lacks(BrowserPage::Can what) const { return !m_page->Supports(what); }

    // A viewport smaller than the page, so that a key that scrolls would show.
    void ShrinkViewport() { ASSERT_TRUE(Page().SetViewport(500, 200, 1, false)); }
    // Where the page is: its address and how far it has scrolled.
    nlohmann::json Place() { return Evaluate("[location.href, window.scrollX, window.scrollY, history.length]"); }

    // The page's line of failure once it shows one: its text, how many there
    // are, whether a canvas is to be seen, and the line's left, top and
    // height. Null when none shows within the timeout.
    nlohmann::json WaitForErrorLine()
    {
        const auto until = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < until) {
            nlohmann::json shown = Evaluate(R"((() => {
                const line = document.getElementById("error");
                // The page's own line stands until its script has run, which
                // a page complete has done, where it may run at all.
                if (!line || line.hidden || document.readyState !== "complete" || !line.getClientRects().length)
                    return null;
                const rect = line.getBoundingClientRect();
                const canvas = document.getElementById("canvas");
                return [line.textContent, document.querySelectorAll("#error").length,
                    !!canvas && canvas.getBoundingClientRect().width > 0, rect.left, rect.top, rect.height];
            })())");
            if (!shown.is_null())
                return shown;
            std::this_thread::sleep_for(20ms);
        }
        return nullptr;
    }

    // Each exception that went uncaught on the page, and each line that says
    // the program aborted, since the page was loaded (by the watcher).
    std::vector<std::string> UncaughtErrors() { return Evaluate("window.uncaught || []").get<std::vector<std::string>>(); }

    std::optional<PageView> View;

private:
    std::optional<PageServer> m_server;
    std::unique_ptr<BrowserPage> m_page;
};

// What only Chromium's own protocol does: JavaScript switched off, its
// installability check.
class ChromiumOnly : public WebPage {
protected:
    ChromiumPage& Chromium() { return dynamic_cast<ChromiumPage&>(Page()); }
};

// The icon's pixels, drawn from the page's icon link.
constexpr const char* IconScript = R"(
new Promise((resolve, reject) => {
    const link = document.querySelector("link[rel~=icon]");
    if (!link) { resolve(null); return; }
    const image = new Image();
    image.onload = () => {
        const canvas = document.createElement("canvas");
        canvas.width = image.width;
        canvas.height = image.height;
        const context = canvas.getContext("2d");
        context.drawImage(image, 0, 0);
        const bytes = context.getImageData(0, 0, image.width, image.height).data;
        const pixels = [];
        for (let i = 0; i < bytes.length; i += 4)
            pixels.push(((bytes[i + 3] << 24) | (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2]) >>> 0);
        resolve([image.width, image.height, pixels]);
    };
    image.onerror = () => reject(new Error("the icon does not load"));
    image.src = link.href;
})
)";

TEST_F(WebPage, ThePageOpensWithItsTitleIconSizeFocusAndFirstFrame)
{
    OpenGame();
    // One of the first frames, depending on how fast this test looked.
    const int tick = View->WaitForTick({}, 0);
    EXPECT_GE(tick, 0);
    EXPECT_LE(tick, 3);

    EXPECT_EQ(Evaluate("document.title"), "Quillow");
    // The canvas takes the focus once the first frame is shown.
    Evaluate(R"(new Promise((resolve) => {
        const canvas = document.getElementById("canvas");
        const until = performance.now() + 10000;
        const look = () => document.activeElement === canvas || performance.now() > until ? resolve(0) : setTimeout(look, 10);
        look();
    }))");
    const nlohmann::json canvas = Evaluate(R"((() => {
        const canvas = document.getElementById("canvas");
        const rect = canvas.getBoundingClientRect();
        return [canvas.width, canvas.height, rect.width, rect.height, getComputedStyle(canvas).imageRendering,
            document.activeElement === canvas];
    })())");
    EXPECT_EQ(canvas[0], 552);
    EXPECT_EQ(canvas[1], 466);
    EXPECT_EQ(canvas[2], 552); // one frame pixel per CSS pixel
    EXPECT_EQ(canvas[3], 466);
    EXPECT_EQ(canvas[4], "pixelated");
    EXPECT_EQ(canvas[5], true) << "the canvas does not have the focus";

    const nlohmann::json icon = Evaluate(IconScript);
    ASSERT_TRUE(icon.is_array()) << "the page has no icon";
    PictureLoader loader;
    const Bitmap bird = loader.Load(Form1Layout.Icon)->PixelsWithAlpha();
    EXPECT_EQ(icon[0], bird.Width);
    EXPECT_EQ(icon[1], bird.Height);
    // The icon's words are 0xAARRGGBB. A canvas keeps its colours multiplied
    // by their alpha, so a partly transparent pixel may come back a little off.
    const auto shown = icon[2].get<std::vector<uint32_t>>();
    ASSERT_EQ(shown.size(), bird.Pixels.size());
    int wrong = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const uint32_t alpha = bird.Pixels[i] >> 24;
        const int tolerance = alpha == 0 ? 255 : int(255 / alpha) + 1;
        bool same = (shown[i] >> 24) == alpha;
        for (int shift = 0; shift < 24 && same; shift += 8)
            same = std::abs(int(shown[i] >> shift & 0xFF) - int(bird.Pixels[i] >> shift & 0xFF)) <= tolerance;
        wrong += same ? 0 : 1;
    }
    EXPECT_EQ(wrong, 0) << "the icon is not the bird";
}

TEST_F(WebPage, WithNoInputThePictureFreezesAfterTickTwenty)
{
    OpenGame();
    const auto started = std::chrono::steady_clock::now();
    const auto frozen = View->WaitForFrozenFrame();
    ASSERT_TRUE(frozen) << "the picture never stopped moving";
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);

    EXPECT_EQ(BirdPictureTop(*frozen, BirdSprite()), 443);
    const auto end = View->MatchEnd(*frozen, { Script {} });
    ASSERT_TRUE(end) << "the frozen frame is no end the rules allow without input";
    EXPECT_EQ(end->Ticks, 20);
    EXPECT_EQ(end->Bird.Top, 442);
    EXPECT_EQ(end->Pipes[1].Left, 542);

    // And it stays that way.
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(View->Grab().Pixels, frozen->Pixels);
}

struct HopKeyCase {
    const char* Name;
    int Modifiers;
};

// Test cases show by name in failures, not as bytes.
void PrintTo(const HopKeyCase& testCase, std::ostream* out) { *out << testCase.Name; }

class WebHopKey : public WebPage, public ::testing::WithParamInterface<HopKeyCase> { };

TEST_P(WebHopKey, AHopChangesTheEndAsTheRulesSayAndScrollsNothing)
{
    OpenGame();
    ShrinkViewport();
    const nlohmann::json place = Place();
    // By tick 14 pair 1 has passed the bird: a hop then keeps it in the air
    // past tick 20, until pair 2 or the floor ends the game.
    const int shown = View->WaitForTick({}, 14);
    ASSERT_GE(shown, 14);
    View->TapKey(Keys::Space, GetParam().Modifiers);
    const auto frozen = View->WaitForFrozenFrame();
    ASSERT_TRUE(frozen);

    // The hop lands before one of the next few ticks, however busy the machine.
    std::vector<Script> candidates;
    for (int tick = shown + 1; tick <= shown + 4; ++tick)
        candidates.push_back({ .HopBefore = { tick } });
    const auto end = View->MatchEnd(*frozen, candidates);
    ASSERT_TRUE(end) << "the frozen frame is no end the rules allow with one hop after tick " << shown;
    EXPECT_GT(end->Ticks, 20);
    EXPECT_EQ(Place(), place) << "the space bar scrolled or navigated the page";
}

INSTANTIATE_TEST_SUITE_P(Keys, WebHopKey,
    ::testing::Values(HopKeyCase { "Space", 0 }, HopKeyCase { "ShiftSpace", ModifierShift },
        HopKeyCase { "CtrlSpace", ModifierCtrl }, HopKeyCase { "AltSpace", ModifierAlt }),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

TEST_F(WebPage, HoldingTheSpaceBarHopsAgainOnEveryRepeat)
{
    // Held, the space bar repeats, every repeat hops again, and the bird
    // climbs until it meets the upper pipe of pair 2 or leaves through the top.
    OpenGame();
    const int shown = View->WaitForTick({}, 14);
    ASSERT_GE(shown, 14);
    View->HoldKey(Keys::Space, 30, 33);
    const auto frozen = View->WaitForFrozenFrame();
    ASSERT_TRUE(frozen);

    std::vector<Script> oneHop;
    for (int tick = shown + 1; tick <= shown + 4; ++tick)
        oneHop.push_back({ .HopBefore = { tick } });
    EXPECT_FALSE(View->MatchEnd(*frozen, oneHop)) << "the held key hopped only once";
    const auto pictureTop = BirdPictureTop(*frozen, BirdSprite());
    ASSERT_TRUE(pictureTop) << "the bird is not in its column";
    EXPECT_LT(*pictureTop - 1, 127);
}

TEST_F(WebPage, OtherKeysDoNothingAndNeitherScrollNorNavigate)
{
    OpenGame();
    ShrinkViewport();
    const nlohmann::json place = Place();
    ASSERT_GE(View->WaitForTick({}, 5), 5);
    for (const KeySpec& key : { Keys::A, Keys::W, Keys::Enter, Keys::Escape, Keys::ArrowUp, Keys::ArrowDown,
             Keys::PageDown, Keys::End, Keys::Backspace })
        View->TapKey(key);
    View->TapKey(Keys::ArrowLeft, ModifierAlt); // back, in most browsers
    View->TapKey(Keys::Enter, ModifierShift);
    const auto frozen = View->WaitForFrozenFrame();
    ASSERT_TRUE(frozen);
    const auto end = View->MatchEnd(*frozen, { Script {} });
    ASSERT_TRUE(end) << "a key other than the space bar changed the game";
    EXPECT_EQ(end->Ticks, 20);
    EXPECT_EQ(Place(), place) << "a key scrolled or navigated the page";

    // Tab is left to the browser, to move the focus as on any page (where
    // it goes is the engine's affair: WebKit moves it only to form fields).
    Evaluate("(window.tabPrevented = null, addEventListener('keydown', (e) => {"
             " if (e.key === 'Tab') tabPrevented = e.defaultPrevented; }), 0)");
    View->TapKey(Keys::Tab);
    EXPECT_EQ(Evaluate("tabPrevented"), false) << "the page keeps Tab from moving the focus";
}

struct PressCase {
    const char* Name;
    const char* Button; // "left", "right", "middle", "back", "forward", or "touch" or "pen" for a tap
    // Where to press, given the picture's tick and the next few ticks' world.
    std::function<std::pair<int32_t, int32_t>(const Outcome&)> Target;
    bool Hops;
};

void PrintTo(const PressCase& testCase, std::ostream* out) { *out << testCase.Name; }

class WebPress : public WebPage, public ::testing::WithParamInterface<PressCase> { };

TEST_P(WebPress, HopsOrNotAsTheBoxUnderThePointerSays)
{
    const std::string button = GetParam().Button;
    if ((button == "touch" && Lacks(BrowserPage::Can::Touch)) || (button == "pen" && Lacks(BrowserPage::Can::Pen)))
        GTEST_SKIP() << Page().Engine() << " takes no " << button << " from a test";
    OpenGame();
    // Something to go back to: the back button must not take the page there.
    Evaluate("(history.pushState(null, '', location.href + '#playing'), 0)");
    Evaluate("(window.menusShown = 0, addEventListener('contextmenu', (e) => { if (!e.defaultPrevented) ++menusShown; }), 0)");
    const nlohmann::json place = Place();
    // Start from a canvas without the focus: a press must give it back.
    Evaluate("(document.getElementById('canvas').blur(), 0)");

    View->CanvasOrigin();
    const int shown = View->WaitForTick({}, 4);
    ASSERT_GE(shown, 4);
    const auto [x, y] = GetParam().Target(View->Prediction({}, shown));
    if (button == "touch")
        View->TouchAt(x, y);
    else if (button == "pen")
        View->PressAt(x, y, "left", true);
    else
        View->PressAt(x, y, button);

    // Which of "no hop" or "a hop soon after the press" does the canvas show?
    const auto seen = View->WaitForHopOrNot(shown);
    ASSERT_TRUE(seen) << "the canvas showed no world the rules allow";
    EXPECT_TRUE(PressAnsweredRightly(*seen, GetParam().Hops, { x, y }, *View))
        << (seen->HopBefore ? "a hop before tick " + std::to_string(*seen->HopBefore) : std::string("no hop"));
    EXPECT_EQ(Place(), place) << "the press navigated the page";
    EXPECT_EQ(Evaluate("menusShown"), 0) << "the right button would open a menu";
    EXPECT_EQ(Evaluate("document.activeElement === document.getElementById('canvas')"), true)
        << "the press did not give the canvas the focus";
}

INSTANTIATE_TEST_SUITE_P(Buttons, WebPress,
    ::testing::Values(PressCase { "LeftOnBackground", "left", OnBackground, true },
        PressCase { "RightOnBackground", "right", OnBackground, true },
        PressCase { "MiddleOnBackground", "middle", OnBackground, true },
        PressCase { "BackOnBackground", "back", OnBackground, true },
        PressCase { "ForwardOnBackground", "forward", OnBackground, true },
        PressCase { "LeftOnPipe", "left", OnPipePainted, true },
        PressCase { "RightOnPipe", "right", OnUpperPipe, true },
        PressCase { "MiddleOnPipesUnpaintedColumns", "middle", OnPipeUnpainted, true },
        PressCase { "TouchOnBackground", "touch", OnBackground, true },
        PressCase { "TouchOnPipe", "touch", OnPipePainted, true },
        PressCase { "PenOnBackground", "pen", OnBackground, true },
        PressCase { "LeftOnBird", "left", OnBird, false }, PressCase { "RightOnBird", "right", OnBird, false },
        PressCase { "TouchOnBird", "touch", OnBird, false }),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

TEST_F(WebPage, ResizingTheFrameMovesTheFloorAndWherePipesComeBack)
{
    OpenGame();
    ASSERT_GE(View->WaitForTick({}, 1), 1);
    // The player drags the frame's lower right corner, where the browser
    // draws its resize handle, below the canvas, 248 by 234 pixels further.
    const nlohmann::json corner = Evaluate("(() => { const r = document.getElementById('frame').getBoundingClientRect();"
                                           " return [r.right, r.bottom]; })()");
    const double x = corner[0].get<double>() - 1 - 4;
    const double y = corner[1].get<double>() - 1 - 4;
    Page().Drag(x, y, x + 248, y + 234, 8);

    const auto frozen = View->WaitForFrozenFrame();
    ASSERT_TRUE(frozen);
    ASSERT_EQ(frozen->Width, 800);
    ASSERT_EQ(frozen->Height, 700);
    EXPECT_EQ(Evaluate("document.getElementById('canvas').getBoundingClientRect().width"), 800);

    // Pair 1 comes back at x 800 on tick 19, and the bird falls until its
    // bottom edge passes 700.
    const auto end = View->MatchEnd(*frozen, { Script { .Area = { 800, 700 } } });
    ASSERT_TRUE(end) << "the frozen frame is no end the rules allow in a 800 x 700 frame";
    EXPECT_EQ(end->Ticks, 25);
    EXPECT_EQ(end->Bird.Top, 692);
    EXPECT_EQ(end->Pipes[1].Left, 740);
}

// The tick on show when the tab goes behind another: the first frame, when
// the page has only just started its timer, or a later one.
class WebHidden : public WebPage, public ::testing::WithParamInterface<int> { };

TEST_P(WebHidden, BehindAnotherTabTheClockKeepsTimeAndThePictureComesBack)
{
    if (Lacks(BrowserPage::Can::HideTab))
        GTEST_SKIP() << Page().Engine() << " cannot hide a page from a test";
    OpenGame();
    ASSERT_GE(View->WaitForTick({}, GetParam()), GetParam());
    const auto hidden = std::chrono::steady_clock::now();
    Page().HideBehindAnotherTab();
    ASSERT_EQ(Evaluate("document.visibilityState"), "hidden") << "the game's tab is not hidden";

    // At ten steps a second the game ends about 2 s later, while the tab is
    // still hidden. A browser's hidden-tab timer of one a second would take
    // 18 s or more; 8 s tells the two apart and leaves a busy machine room.
    std::optional<Outcome> end;
    while (!end && std::chrono::steady_clock::now() < hidden + 8s) {
        std::this_thread::sleep_for(50ms);
        end = View->MatchEnd(View->Grab(), { Script {} });
    }
    EXPECT_TRUE(end && end->Ticks == 20) << "the clock slowed down while the tab was hidden";
    ASSERT_EQ(Evaluate("document.visibilityState"), "hidden") << "the game's tab did not stay hidden";

    Page().BringToFront();
    ASSERT_EQ(Evaluate("document.visibilityState"), "visible");
    const auto frozen = View->WaitForFrozenFrame();
    ASSERT_TRUE(frozen);
    const auto shown = View->MatchEnd(*frozen, { Script {} });
    ASSERT_TRUE(shown) << "the page shows no end the rules allow once visible again";
    EXPECT_EQ(shown->Ticks, 20);
}

INSTANTIATE_TEST_SUITE_P(Tabs, WebHidden, ::testing::Values(0, 2),
    [](const auto& testCase) { return "FromTick" + std::to_string(testCase.param); });

TEST_F(WebPage, OpenedFromDiskThePagePlays)
{
    Page().Navigate(FileUrl(PagePath()));
    ASSERT_EQ(Evaluate("location.protocol"), "file:");
    ASSERT_GE(View->WaitForTick({}, 0), 0);
    const int shown = View->WaitForTick({}, 14);
    ASSERT_GE(shown, 14);
    View->TapKey(Keys::Space);
    const auto frozen = View->WaitForFrozenFrame();
    ASSERT_TRUE(frozen);
    std::vector<Script> candidates;
    for (int tick = shown + 1; tick <= shown + 4; ++tick)
        candidates.push_back({ .HopBefore = { tick } });
    EXPECT_TRUE(View->MatchEnd(*frozen, candidates)) << "the frozen frame is no end the rules allow with one hop";
}

struct ErrorCase {
    const char* Name;
    const char* Sabotage; // run before the page's own scripts
    const char* Line; // what the page must say
    bool Quiet; // nothing else goes wrong: no uncaught error, no abort
};

void PrintTo(const ErrorCase& testCase, std::ostream* out) { *out << testCase.Name; }

class WebError : public WebPage, public ::testing::WithParamInterface<ErrorCase> { };

TEST_P(WebError, ShowsOneLineWhereTheGameWouldBe)
{
    ServeWith({}, {}, GetParam().Sabotage);
    OpenGame();
    const nlohmann::json shown = WaitForErrorLine();
    ASSERT_FALSE(shown.is_null()) << "the page shows no error";
    EXPECT_EQ(shown[0], GetParam().Line);
    EXPECT_EQ(shown[1], 1);
    EXPECT_EQ(shown[2], false) << "the canvas is still there";
    // Where the frame was, on one line of text.
    EXPECT_NEAR(shown[3].get<double>(), 16, 1);
    EXPECT_NEAR(shown[4].get<double>(), 16, 1);
    EXPECT_LT(shown[5].get<double>(), 30);
    if (GetParam().Quiet) {
        EXPECT_EQ(UncaughtErrors(), std::vector<std::string> {}) << "more went wrong than the line says";
    }
}

INSTANTIATE_TEST_SUITE_P(Errors, WebError,
    ::testing::Values(
        ErrorCase { "NoWebAssembly", "delete window.WebAssembly;",
            "quillow: this browser cannot run WebAssembly, which the game needs", true },
        ErrorCase { "NoDrawingContext", "HTMLCanvasElement.prototype.getContext = function() { return null; };",
            "quillow: the browser gives the canvas no 2D drawing context", false },
        ErrorCase { "ThrowWhilePlaying",
            "const put = CanvasRenderingContext2D.prototype.putImageData; let puts = 0;"
            "CanvasRenderingContext2D.prototype.putImageData = function(...args) {"
            "  if (++puts > 5) throw new Error('the canvas refused the picture');"
            "  return put.apply(this, args); };",
            "quillow: the canvas refused the picture", false }),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

// The policy a host must allow, as the README gives it.
constexpr const char* ThePagesPolicy = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'";

struct HostCase {
    const char* Name;
    const char* Policy; // the host's Content-Security-Policy
    const char* Line; // what the page must say, or nullptr where the game plays
};

void PrintTo(const HostCase& testCase, std::ostream* out) { *out << testCase.Name; }

class WebHost : public WebPage, public ::testing::WithParamInterface<HostCase> { };

TEST_P(WebHost, AStrictPolicyPlaysTheGameOrSaysWhatThePageNeeds)
{
    ServeWith({ { "Content-Security-Policy", GetParam().Policy } });
    OpenGame();
    if (GetParam().Line) {
        const nlohmann::json shown = WaitForErrorLine();
        ASSERT_FALSE(shown.is_null()) << "the page shows no line";
        EXPECT_EQ(shown[0], GetParam().Line);
        EXPECT_EQ(shown[1], 1);
        EXPECT_EQ(shown[2], false) << "a canvas shows beside the line";
        EXPECT_NEAR(shown[3].get<double>(), 16, 1) << "the page's stylesheet did not apply";
        EXPECT_NEAR(shown[4].get<double>(), 16, 1);
        EXPECT_EQ(UncaughtErrors(), std::vector<std::string> {});
        return;
    }
    // The game plays, and its clock keeps time behind another tab: the timer
    // worker, too, comes from the page's own origin.
    ASSERT_GE(View->WaitForTick({}, 0), 0) << "the game does not start under " << GetParam().Policy;
    if (!Lacks(BrowserPage::Can::HideTab)) {
        const auto hidden = std::chrono::steady_clock::now();
        Page().HideBehindAnotherTab();
        std::optional<Outcome> end;
        while (!end && std::chrono::steady_clock::now() < hidden + 8s) {
            std::this_thread::sleep_for(50ms);
            end = View->MatchEnd(View->Grab(), { Script {} });
        }
        EXPECT_TRUE(end && end->Ticks == 20) << "the clock slowed down while the tab was hidden";
    } else {
        EXPECT_TRUE(View->WaitForFrozenFrame()) << "the game does not play under " << GetParam().Policy;
    }
    EXPECT_EQ(UncaughtErrors(), std::vector<std::string> {});
    EXPECT_EQ(Evaluate("document.getElementById('error')"), nullptr);
    // The service worker, too, is a file of the page's own origin.
    EXPECT_EQ(Evaluate(KeptFiles)[1], 8) << "the page is not kept for a visit without the network";
}

INSTANTIATE_TEST_SUITE_P(Policies, WebHost,
    ::testing::Values(HostCase { "ThePagesOwn", ThePagesPolicy, nullptr },
        HostCase { "SelfOnly", "default-src 'self'",
            "quillow: the page's host does not allow WebAssembly (its Content-Security-Policy needs script-src "
            "'wasm-unsafe-eval')" },
        HostCase { "NoScript", "default-src 'self'; script-src 'none'",
            "quillow: the game needs JavaScript and WebAssembly, which this browser or the page's host does not "
            "allow" }),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

TEST_F(WebPage, AsksTheHostOnlyForFilesItHas)
{
    OpenGame();
    ASSERT_GE(View->WaitForTick({}, 0), 0);
    // The icon is named in the HTML: the browser asks for it with the rest,
    // where a page without one gets asked for /favicon.ico.
    const auto until = std::chrono::steady_clock::now() + 20s;
    auto asked = [&](const std::string& path) {
        const auto requests = Requests();
        return std::any_of(requests.begin(), requests.end(),
            [&](const std::string& request) { return request.starts_with("GET " + path + " "); });
    };
    while (!asked("/quillow.png") && !asked("/favicon.ico") && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(asked("/quillow.png")) << "the browser never asked for the page's icon";
    for (const std::string& request : Requests())
        EXPECT_TRUE(request.ends_with(" 200")) << request;
}

TEST_F(WebPage, TheCanvasIsShownWholeWithTheGripBesideIt)
{
    // What reaches the screen where the canvas is, against what the canvas
    // holds: anything the browser draws over the game (its resize grip, say)
    // shows as a difference, once the picture stands still.
    OpenGame();
    const auto frozen = View->WaitForFrozenFrame();
    ASSERT_TRUE(frozen);
    const nlohmann::json rect = Evaluate("(() => { const r = document.getElementById('canvas').getBoundingClientRect();"
                                         " return [r.left, r.top, r.width, r.height]; })()");
    const Bitmap screen = Page().Screenshot(rect[0].get<double>(), rect[1].get<double>(), rect[2].get<double>(),
        rect[3].get<double>());
    ASSERT_EQ(screen.Width, frozen->Width);
    ASSERT_EQ(screen.Height, frozen->Height);
    int differing = 0;
    for (std::size_t i = 0; i < screen.Pixels.size(); ++i)
        differing += screen.Pixels[i] != frozen->Pixels[i] ? 1 : 0;
    EXPECT_EQ(differing, 0) << "the screen shows something over the canvas";
    // And the grip is still the frame's, for the player to resize it.
    EXPECT_EQ(Evaluate("getComputedStyle(document.getElementById('frame')).resize"), "both");
}

TEST_F(WebPage, AScriptSlowToArriveShowsNoFailureMeanwhile)
{
    // The watcher looks before every frame the browser paints.
    ServeWith({}, { { "quillow.js", 2s } });
    OpenGame();
    ASSERT_GE(View->WaitForTick({}, 0), 0) << "the game does not start once its script has come";
    EXPECT_EQ(Evaluate("errorLineShown"), false) << "the page showed a failure while its script was on its way";
}

TEST_F(ChromiumOnly, WithJavaScriptOffThePageSaysWhatItNeeds)
{
    Chromium().DevTools().Call("Emulation.setScriptExecutionDisabled", { { "value", true } });
    OpenGame();
    const nlohmann::json shown = WaitForErrorLine();
    ASSERT_FALSE(shown.is_null()) << "the page shows no line";
    EXPECT_EQ(shown[0],
        "quillow: the game needs JavaScript and WebAssembly, which this browser or the page's host does not allow");
    EXPECT_EQ(shown[2], false) << "a canvas shows beside the line";
}

TEST_F(ChromiumOnly, ChromiumFindsThePageInstallable)
{
    OpenGame();
    ASSERT_GE(View->WaitForTick({}, 0), 0);
    const nlohmann::json manifest = Chromium().DevTools().Call("Page.getAppManifest");
    EXPECT_EQ(manifest.value("errors", nlohmann::json::array()), nlohmann::json::array()) << manifest.dump();
    const nlohmann::json parsed = nlohmann::json::parse(manifest.value("data", std::string("{}")));
    EXPECT_EQ(parsed.value("name", ""), "Quillow");
    EXPECT_EQ(parsed.value("display", ""), "standalone");
    std::vector<std::string> icons;
    for (const auto& icon : parsed.value("icons", nlohmann::json::array()))
        icons.push_back(icon.value("sizes", "") + " " + icon.value("purpose", "any"));
    EXPECT_EQ(icons, (std::vector<std::string> { "192x192 any", "512x512 any", "512x512 maskable" }));
    // The icons are the bird's, and as large as they say.
    const nlohmann::json sizes = Evaluate(R"(Promise.all(["quillow-192.png", "quillow-512.png", "quillow-maskable-512.png"]
        .map((name) => fetch(name).then((r) => r.blob()).then(createImageBitmap).then((b) => [b.width, b.height]))))");
    EXPECT_EQ(sizes, nlohmann::json::parse("[[192,192],[512,512],[512,512]]"));

    const nlohmann::json errors = Chromium().DevTools().Call("Page.getInstallabilityErrors");
    EXPECT_EQ(errors.value("installabilityErrors", nlohmann::json::array()), nlohmann::json::array()) << errors.dump();
}

TEST_F(WebPage, AfterOneVisitThePagePlaysWithoutTheNetwork)
{
    OpenGame();
    ASSERT_GE(View->WaitForTick({}, 0), 0);
    // Ready once the worker has kept every file and taken the page over.
    const nlohmann::json kept = Evaluate(KeptFiles);
    ASSERT_EQ(kept[0].size(), 1u) << kept.dump();
    EXPECT_TRUE(kept[0][0].get<std::string>().starts_with("quillow-")) << kept.dump();
    EXPECT_EQ(kept[1], 8) << "the worker keeps other files than the page's";

    const std::string address = GameUrl();
    StopServing();
    Page().Navigate(address);
    const auto frozen = View->WaitForFrozenFrame();
    ASSERT_TRUE(frozen) << "the page does not play offline";
    const auto end = View->MatchEnd(*frozen, { Script {} });
    ASSERT_TRUE(end) << "offline, the frozen frame is no end the rules allow";
    EXPECT_EQ(end->Ticks, 20);
}

TEST_F(WebPage, ANewReleaseReplacesTheKeptFilesWhole)
{
    // The page's files in a folder of the test's own, where a new release
    // can land: the same files with a stylesheet that differs, and so a
    // service worker with another digest in its cache's name.
    const std::filesystem::path folder = std::filesystem::temp_directory_path()
        / ("quillow-release-" + std::to_string(::getpid()) + "-" + Page().Engine());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    for (const auto& file : std::filesystem::directory_iterator(PagePath().parent_path()))
        if (file.is_regular_file() && file.path().filename().string().starts_with("quillow"))
            std::filesystem::copy_file(file.path(), folder / file.path().filename());
    struct Removal {
        std::filesystem::path Folder;
        ~Removal() { std::filesystem::remove_all(Folder); }
    } removal { folder };
    ServeFolder(folder);
    OpenGame();
    ASSERT_GE(View->WaitForTick({}, 0), 0);
    const nlohmann::json before = Evaluate(KeptFiles);
    ASSERT_EQ(before[0].size(), 1u) << before.dump();
    const std::string oldName = before[0][0].get<std::string>();

    std::ofstream(folder / "quillow.css", std::ios::app) << "/* the next release */\n";
    std::string worker;
    {
        std::ifstream in(folder / "quillow-sw.js");
        worker.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::size_t at = worker.find(oldName);
    ASSERT_NE(at, std::string::npos) << "the worker does not name its cache " << oldName;
    worker.replace(at, oldName.size(), oldName + "-next");
    std::ofstream(folder / "quillow-sw.js") << worker;

    // The next visit finds the new worker, which keeps the new files and
    // takes over; the one after plays them.
    OpenGame();
    const auto until = std::chrono::steady_clock::now() + PredictedView::Patience;
    nlohmann::json names;
    while (std::chrono::steady_clock::now() < until) {
        names = Evaluate("caches.keys()");
        if (names == nlohmann::json::array({ oldName + "-next" }))
            break;
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_EQ(names, nlohmann::json::array({ oldName + "-next" })) << "the old release's files are still kept";
    const nlohmann::json after = Evaluate(KeptFiles);
    EXPECT_EQ(after[1], before[1]) << "the new release keeps other files than the old";

    const std::string address = GameUrl();
    StopServing();
    Page().Navigate(address);
    ASSERT_GE(View->WaitForTick({}, 0), 0) << "the new release does not play offline";
    EXPECT_EQ(Evaluate("fetch('quillow.css').then((r) => r.text()).then((t) => t.includes('the next release'))"), true)
        << "the page plays the old release's files";
}

struct ViewportCase {
    const char* Name;
    int Width;
    int Height;
    double DeviceScale;
    bool Mobile; // a phone's viewport, which zooms out over a page wider than itself
};

void PrintTo(const ViewportCase& testCase, std::ostream* out)
{
    *out << testCase.Name << " (" << testCase.Width << "x" << testCase.Height << ")";
}

const ViewportCase Viewports[] = {
    { "Small", 320, 240, 1, false },
    { "PhoneHeldSideways", 740, 360, 3, true },
    { "UprightPhone", 390, 844, 3, true },
    { "NarrowUprightPhone", 360, 800, 3, true },
    { "WideUprightPhone", 412, 915, 2.625, true },
    // Upright and narrower than the game, as a desktop window: the upright
    // case that every engine's window can be made.
    { "UprightWindow", 480, 900, 1, false },
};

struct ViewportPressCase {
    ViewportCase Viewport;
    const char* Where;
    std::pair<int32_t, int32_t> (*Target)(const Outcome&);
    bool Hops;
};

void PrintTo(const ViewportPressCase& testCase, std::ostream* out)
{
    PrintTo(testCase.Viewport, out);
    *out << " " << testCase.Where;
}

std::vector<ViewportPressCase> ViewportPressCases()
{
    std::vector<ViewportPressCase> cases;
    for (const ViewportCase& viewport : Viewports) {
        cases.push_back({ viewport, "OnBird", OnBird, false });
        cases.push_back({ viewport, "OnBackground", OnBackground, true });
    }
    return cases;
}

class WebViewport : public WebPage, public ::testing::WithParamInterface<ViewportPressCase> { };

TEST_P(WebViewport, ShowsTheWholeGameShrunkWithoutScrollingAndAPressLandsWhereItIsShown)
{
    const ViewportCase& viewport = GetParam().Viewport;
    // An engine without a phone's viewport gets a desktop window as narrow,
    // and a mouse.
    const bool mobile = viewport.Mobile && !Lacks(BrowserPage::Can::MobileViewport);
    if (!Page().SetViewport(viewport.Width, viewport.Height, viewport.DeviceScale, mobile))
        GTEST_SKIP() << Page().Engine() << "'s window cannot be made " << viewport.Width << " by " << viewport.Height;
    OpenGame();
    const int shown = View->WaitForTick({}, 4);
    ASSERT_GE(shown, 4);
    // The screen's own width and height, which a phone's innerWidth is not
    // once a page is wider than the screen.
    const nlohmann::json layout = Evaluate(R"((() => {
        const canvas = document.getElementById("canvas");
        const rect = canvas.getBoundingClientRect();
        const page = document.scrollingElement;
        return [canvas.width, canvas.height, rect.left, rect.top, rect.right, rect.bottom,
            visualViewport.scale, 0,
            page.scrollWidth, page.scrollHeight, innerWidth];
    })())");
    const double screenWidth = viewport.Width;
    const double screenHeight = viewport.Height;
    // The game itself keeps its size: the same world, shrunk to be seen.
    EXPECT_EQ(layout[0], 552);
    EXPECT_EQ(layout[1], 466);
    EXPECT_GE(layout[2].get<double>(), 0);
    EXPECT_GE(layout[3].get<double>(), 0);
    EXPECT_LE(layout[4].get<double>(), screenWidth) << "the game runs off the right";
    EXPECT_LE(layout[5].get<double>(), screenHeight) << "the game runs off the bottom";
    EXPECT_NEAR(layout[6].get<double>(), 1, 0.01) << "the browser zoomed out to show the page";
    EXPECT_LE(layout[8].get<double>(), screenWidth) << "the page scrolls sideways";
    EXPECT_LE(layout[9].get<double>(), screenHeight) << "the page scrolls down";
    EXPECT_LE(layout[10].get<double>(), screenWidth) << "the page is wider than the screen";
    // Shrunk evenly, so the game's shape stays.
    const double across = (layout[4].get<double>() - layout[2].get<double>()) / 552;
    const double down = (layout[5].get<double>() - layout[3].get<double>()) / 466;
    EXPECT_NEAR(across, down, 0.01);

    // A press where the bird or the background is shown lands on it: a tap
    // on a phone, the mouse elsewhere.
    const int now = View->WaitForTick({}, shown);
    ASSERT_GE(now, shown);
    const auto [x, y] = GetParam().Target(View->Prediction({}, now));
    if (mobile)
        View->TouchAt(x, y);
    else
        View->PressAt(x, y, "left");
    const auto seen = View->WaitForHopOrNot(now);
    ASSERT_TRUE(seen) << "the canvas showed no world the rules allow";
    EXPECT_TRUE(PressAnsweredRightly(*seen, GetParam().Hops, { x, y }, *View))
        << (seen->HopBefore ? "a hop before tick " + std::to_string(*seen->HopBefore) : std::string("no hop"));
}

INSTANTIATE_TEST_SUITE_P(Viewports, WebViewport, ::testing::ValuesIn(ViewportPressCases()),
    [](const auto& testCase) { return std::string(testCase.param.Viewport.Name) + testCase.param.Where; });

} // namespace
