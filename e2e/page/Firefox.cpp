/*
 * Runs a headless Firefox for a test and carries out page actions as WebDriver BiDi commands over
 * a WebSocket. The constructor writes the preferences, starts the process, polls the profile
 * folder for the port, opens the session and stores the first tab in m_context, in that order. The
 * page methods then go through Call, which sends one command and reads the socket itself until the
 * matching reply arrives, so there is no reader thread and calls must not overlap. Input first
 * becomes a list of actions handed to Perform.
 */
#include "Firefox.h"

#include "W3CActions.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace std::chrono_literals;

namespace {

// A player's Firefox, quiet: nothing of its own on the network, no first-run
// pages. The remote agent's own test settings are left out, so that timers
// and the rest behave as they do for a player; a background tab's timers are
// clamped to one a second at once rather than after its first 30 s, which
// the hidden-tab tests are about.
constexpr const char* Preferences = R"(
user_pref("remote.prefs.recommended", false);
user_pref("dom.timeout.throttling_delay", 0);
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.page", 0);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("browser.aboutwelcome.enabled", false);
user_pref("browser.newtabpage.enabled", false);
user_pref("browser.tabs.warnOnClose", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("datareporting.healthreport.uploadEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("app.update.disabledForTesting", true);
user_pref("app.normandy.enabled", false);
user_pref("messaging-system.rsexperimentloader.enabled", false);
user_pref("extensions.update.enabled", false);
user_pref("extensions.getAddons.cache.enabled", false);
user_pref("browser.safebrowsing.malware.enabled", false);
user_pref("browser.safebrowsing.phishing.enabled", false);
user_pref("browser.safebrowsing.downloads.enabled", false);
user_pref("network.captive-portal-service.enabled", false);
user_pref("network.connectivity-service.enabled", false);
user_pref("services.settings.server", "http://127.0.0.1:9/");
user_pref("browser.ping-centre.telemetry", false);
)";

} // namespace

std::string FirefoxPage::Program()
{
    const char* program = std::getenv("FIREFOX");
    return program && *program ? program : "firefox-esr";
}

FirefoxPage::FirefoxPage()
{
    std::string profile = (std::filesystem::temp_directory_path() / "quillow-firefox-XXXXXX").string();
    if (!mkdtemp(profile.data()))
        throw EBrowserError("cannot make a profile folder for the browser");
    m_profile = profile;
    // Firefox reads user.js as it starts, so the file must be complete by then. The temporary
    // stream closes it at the end of this statement.
    std::ofstream(m_profile + "/user.js") << Preferences;
    try {
        // Port 0: the browser picks one and names it in the profile folder.
        m_browser = std::make_unique<Child>(Child::Options { .Arguments = { Program(), "--headless", "--no-remote",
                                                                 "--profile", m_profile, "--remote-debugging-port",
                                                                 "0", "--width", "1280", "--height", "1024",
                                                                 "about:blank" },
            .Quiet = true });
    } catch (const std::runtime_error&) {
        std::filesystem::remove_all(m_profile);
        throw EBrowserError("cannot start " + Program());
    }
    // The browser writes the file once it listens; a loaded machine may take
    // long over a first start.
    const std::filesystem::path named = m_profile + "/WebDriverBiDiServer.json";
    const auto until = std::chrono::steady_clock::now() + 60s;
    nlohmann::json server;
    // The first turn starts from a null value, which has no ws_port. A file that is missing or
    // half written leaves the value null or discarded, and the next turn reads it afresh.
    while (server.is_discarded() || !server.contains("ws_port")) {
        if (!m_browser->Running() || std::chrono::steady_clock::now() > until)
            throw EBrowserError(Program() + " never said where it listens");
        std::this_thread::sleep_for(20ms);
        std::ifstream file(named);
        server = file ? nlohmann::json::parse(file, nullptr, false) : nlohmann::json();
    }
    m_socket = std::make_unique<WebSocket>(server["ws_port"].get<uint16_t>(), "/session");
    Call("session.new", { { "capabilities", nlohmann::json::object() } });
    const nlohmann::json tree = Call("browsingContext.getTree", nlohmann::json::object());
    // The tree lists the open tabs; the first is taken as the about:blank page given on the
    // command line.
    m_context = tree["contexts"][0]["context"].get<std::string>();
}

FirefoxPage::~FirefoxPage()
{
    try {
        Call("browser.close", nlohmann::json::object(), 5s);
    } catch (const EBrowserError&) {
        // Killed below if it has not gone.
    }
    m_socket.reset();
    if (m_browser)
        m_browser->WaitForExit(10s);
    // The process must be gone before its folder, or it could write into the profile while that is
    // being removed.
    m_browser.reset();
    std::error_code ignored;
    std::filesystem::remove_all(m_profile, ignored);
}

nlohmann::json FirefoxPage::Call(const std::string& method, const nlohmann::json& params,
    std::chrono::milliseconds timeout)
{
    const int64_t id = m_nextId++;
    m_socket->Send(nlohmann::json { { "id", id }, { "method", method }, { "params", params } }.dump());
    // Events come between the replies; none of them is asked for.
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The deadline is fixed before the loop, so a stream of events cannot stretch the wait:
        // after 4 s of them, a 30 s timeout has 26 s left.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        const std::optional<std::string> text = m_socket->Receive(std::max(left, 0ms));
        if (!text)
            throw EBrowserError("no reply to " + method);
        nlohmann::json message = nlohmann::json::parse(*text, nullptr, false);
        // Ids start at 1, so the default of -1 marks an event. A late reply to a call that timed
        // out has a lower id and is dropped here too.
        if (message.is_discarded() || message.value("id", int64_t(-1)) != id)
            continue;
        if (message.value("type", "") == "error")
            throw EBrowserError(method + ": " + message.value("error", "") + ": " + message.value("message", ""));
        return message.value("result", nlohmann::json::object());
    }
}

void FirefoxPage::Navigate(const std::string& url)
{
    // With wait set to complete, the reply itself comes after the page has loaded, so no event is
    // awaited; the timeout is raised from Call's 30 s to match.
    Call("browsingContext.navigate", { { "context", m_context }, { "url", url }, { "wait", "complete" } }, 60s);
}

nlohmann::json FirefoxPage::Evaluate(const std::string& expression)
{
    // The value crosses as JSON text, as it does from the other engines.
    const nlohmann::json result = Call("script.evaluate",
        { { "expression", "(async () => JSON.stringify(await (" + expression + ")) ?? 'null')()" },
            { "target", { { "context", m_context } } }, { "awaitPromise", true }, { "resultOwnership", "none" } });
    if (result.value("type", "") == "exception")
        throw EBrowserError("the page's script failed: " + result["exceptionDetails"].value("text", "an exception"));
    return nlohmann::json::parse(result["result"].value("value", "null"));
}

void FirefoxPage::AddScriptBeforeLoad(const std::string& source)
{
    // The newline keeps a // comment at the end of the source from swallowing the closing brace.
    // As the source runs inside a function, its let, const and var names stay local to it.
    Call("script.addPreloadScript", { { "functionDeclaration", "() => {" + source + "\n}" } });
}

void FirefoxPage::Perform(const nlohmann::json& actions)
{
    Call("input.performActions", { { "context", m_context }, { "actions", actions } });
}

void FirefoxPage::TapKey(const KeySpec& key, int modifiers) { Perform(W3CActions::KeyTap(key, modifiers)); }

void FirefoxPage::HoldKey(const KeySpec& key, int repeats, int everyMs)
{
    // A key pressed while it is down comes as a repeat.
    nlohmann::json steps = nlohmann::json::array();
    // The browser itself carries out the pauses, within one command. With repeats 3 and everyMs 50
    // there are four keyDown steps and 200 ms of pauses; the whole must fit in Call's 30 s.
    for (int i = 0; i <= repeats; ++i) {
        steps.push_back({ { "type", "keyDown" }, { "value", key.WebDriverKey } });
        steps.push_back({ { "type", "pause" }, { "duration", everyMs } });
    }
    steps.push_back({ { "type", "keyUp" }, { "value", key.WebDriverKey } });
    Perform(nlohmann::json::array({ { { "type", "key" }, { "id", "keyboard" }, { "actions", steps } } }));
}

void FirefoxPage::PressAt(double x, double y, const std::string& button, bool /*pen*/)
{
    // The pen flag has no effect: it is a mouse press either way, in keeping with Supports.
    Perform(W3CActions::PointerTap(x, y, button, "mouse"));
}

void FirefoxPage::TouchAt(double x, double y) { Perform(W3CActions::PointerTap(x, y, "left", "touch")); }

void FirefoxPage::Drag(double fromX, double fromY, double toX, double toY, int steps)
{
    Perform(W3CActions::Drag(fromX, fromY, toX, toY, steps));
}

Bitmap FirefoxPage::Screenshot(double x, double y, double width, double height)
{
    const nlohmann::json shot = Call("browsingContext.captureScreenshot",
        { { "context", m_context }, { "origin", "viewport" },
            { "clip", { { "type", "box" }, { "x", x }, { "y", y }, { "width", width }, { "height", height } } } });
    return DecodePng(shot["data"].get<std::string>());
}

void FirefoxPage::HideBehindAnotherTab()
{
    m_other = Call("browsingContext.create", { { "type", "tab" } })["context"].get<std::string>();
    // Creating a tab need not bring it to the front; activating it is what hides the game's page.
    Call("browsingContext.activate", { { "context", m_other } });
}

void FirefoxPage::BringToFront() { Call("browsingContext.activate", { { "context", m_context } }); }

bool FirefoxPage::SetViewport(int width, int height, double pixelRatio, bool /*mobile*/)
{
    Call("browsingContext.setViewport", { { "context", m_context },
                                            { "viewport", { { "width", width }, { "height", height } } },
                                            { "devicePixelRatio", pixelRatio } });
    return true;
}
