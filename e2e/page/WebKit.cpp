/*
 * Runs a WebKit browser for the tests through its WebDriver program. The constructor brings up an
 * X server, the driver on a free loopback port and then a session, each needing the one before;
 * the destructor takes them down in reverse. After that, page operations go through Call, which
 * sends one HTTP command to the session and unwraps the reply's value, or throws EBrowserError.
 * Input is built by W3CActions, and page state is read with Evaluate.
 */
#include "WebKit.h"

#include "Loopback.h"
#include "W3CActions.h"

#include <cstdlib>
#include <filesystem>
#include <thread>

using namespace std::chrono_literals;

namespace {

// The MiniBrowser of this machine's WebKitGTK, under its multiarch folder.
std::string MiniBrowser()
{
    // With the error code, a /usr/lib that cannot be opened gives an empty loop instead of a
    // filesystem exception, and the throw below reports it.
    std::error_code error;
    for (const auto& folder : std::filesystem::directory_iterator("/usr/lib", error)) {
        const std::filesystem::path program = folder.path() / "webkit2gtk-4.1" / "MiniBrowser";
        if (std::filesystem::exists(program, error))
            return program.string();
    }
    throw EBrowserError("no WebKitGTK MiniBrowser under /usr/lib/*/webkit2gtk-4.1");
}

} // namespace

std::string WebKitPage::Program()
{
    // A variable that is set but empty counts as unset.
    const char* program = std::getenv("WEBKIT_WEBDRIVER");
    return program && *program ? program : "WebKitWebDriver";
}

WebKitPage::WebKitPage()
{
    // Looked up first, so a machine without the browser fails before anything has been started.
    const std::string browser = MiniBrowser();
    m_display = std::make_unique<PrivateXServer>(1280, 1024);
    if (!m_display->Started())
        throw EBrowserError("no X server for WebKit (Xvfb)");
    m_port = FreeLoopbackPort();
    try {
        m_driver = std::make_unique<Child>(Child::Options {
            .Arguments = { Program(), "--port=" + std::to_string(m_port) },
            .Environment = { { "DISPLAY", m_display->Display() }, { "WAYLAND_DISPLAY", "" } },
            .Quiet = true });
    } catch (const std::runtime_error&) {
        throw EBrowserError("cannot start " + Program());
    }
    // Ready once it answers; a loaded machine may take long over a first start.
    const auto until = std::chrono::steady_clock::now() + 60s;
    // A request that fails while the driver is still starting is expected: it is swallowed and
    // tried again after 20 ms.
    for (;;) {
        try {
            if (HttpJson(m_port, "GET", "/status", nullptr, 5s).Status == 200)
                break;
        } catch (const EBrowserError&) {
            // A driver that has already exited ends the wait at once instead of using up the
            // minute.
            if (!m_driver->Running() || std::chrono::steady_clock::now() > until)
                throw EBrowserError(Program() + " never answered");
            std::this_thread::sleep_for(20ms);
        }
    }
    const nlohmann::json capabilities { { "alwaysMatch",
        { { "browserName", "MiniBrowser" },
            { "webkitgtk:browserOptions", { { "binary", browser }, { "args", { "--automation" } } } } } } };
    // Sent with HttpJson directly, because Call puts m_session into the path and there is no
    // session id until this reply arrives.
    const HttpReply reply = HttpJson(m_port, "POST", "/session", { { "capabilities", capabilities } }, 60s);
    if (reply.Status != 200 || !reply.Body.contains("value") || !reply.Body["value"].contains("sessionId"))
        throw EBrowserError("WebKit gives no session: " + reply.Body.dump());
    m_session = reply.Body["value"]["sessionId"].get<std::string>();
    // The window fills the X screen created above, which is also 1280 by 1024.
    Call("POST", "/window/rect", { { "x", 0 }, { "y", 0 }, { "width", 1280 }, { "height", 1024 } });
}

WebKitPage::~WebKitPage()
{
    // The session is ended while the driver still runs to take the request. A failure here must
    // not leave the destructor, where it would end the program.
    try {
        if (!m_session.empty())
            HttpJson(m_port, "DELETE", "/session/" + m_session, nullptr, 10s);
    } catch (const EBrowserError&) {
        // The driver goes below, and the browser with it.
    }
    // The driver goes before the display, because the browser it runs is drawing on that X server.
    m_driver.reset();
    m_display.reset();
}

nlohmann::json WebKitPage::Call(const std::string& method, const std::string& path, const nlohmann::json& body,
    std::chrono::milliseconds timeout)
{
    // WebDriver wants a JSON object as the body of every POST, so a command without parameters
    // sends {}. Other methods keep the null body.
    const HttpReply reply = HttpJson(m_port, method, "/session/" + m_session + path,
        body.is_null() && method == "POST" ? nlohmann::json::object() : body, timeout);
    const nlohmann::json value = reply.Body.is_object() ? reply.Body.value("value", nlohmann::json()) : nlohmann::json();
    // The driver's own message is preferred; without one the whole value is dumped, and a value
    // that is no object gives the whole reply. A failed GET of /window/rect with the message
    // "gone" reads "GET /window/rect: gone".
    if (reply.Status != 200)
        throw EBrowserError(method + " " + path + ": " + (value.is_object() ? value.value("message", value.dump()) : reply.Body.dump()));
    return value;
}

void WebKitPage::Navigate(const std::string& url) { Call("POST", "/url", { { "url", url } }); }

// The expression is awaited, so it may give a promise, and a throw or a rejection comes back as
// "error" instead of leaving the command waiting. It is pasted between parentheses and must be a
// single expression with no closing semicolon. An undefined result has no JSON text, hence the
// 'null', which is parsed to a JSON null.
nlohmann::json WebKitPage::Evaluate(const std::string& expression)
{
    // The value crosses as JSON text, as it does from the other engines.
    const std::string script = "const done = arguments[arguments.length - 1];"
                               "(async () => JSON.stringify(await ("
        + expression
        + ")) ?? 'null')().then((value) => done({ value: value }),"
          " (error) => done({ error: String(error && error.stack || error) }));";
    const nlohmann::json result = Call("POST", "/execute/async", { { "script", script }, { "args", nlohmann::json::array() } });
    if (result.contains("error"))
        throw EBrowserError("the page's script failed: " + result["error"].get<std::string>());
    return nlohmann::json::parse(result.value("value", "null"));
}

void WebKitPage::TapKey(const KeySpec& key, int modifiers)
{
    Call("POST", "/actions", { { "actions", W3CActions::KeyTap(key, modifiers) } });
}

void WebKitPage::HoldKey(const KeySpec& key, int repeats, int everyMs)
{
    // Sends repeats + 1 whole taps, each with its own key up, and sleeps after every one. With
    // repeats 2 and everyMs 50 that is three taps and at least 150 ms.
    for (int i = 0; i <= repeats; ++i) {
        Call("POST", "/actions", { { "actions", W3CActions::KeyTap(key, 0) } });
        std::this_thread::sleep_for(std::chrono::milliseconds(everyMs));
    }
}

void WebKitPage::PressAt(double x, double y, const std::string& button, bool /*pen*/)
{
    Call("POST", "/actions", { { "actions", W3CActions::PointerTap(x, y, button, "mouse") } });
}

void WebKitPage::TouchAt(double x, double y) { PressAt(x, y, "left", false); }

void WebKitPage::Drag(double fromX, double fromY, double toX, double toY, int steps)
{
    // The whole drag travels as one command, so no other command comes between the press and the
    // release.
    Call("POST", "/actions", { { "actions", W3CActions::Drag(fromX, fromY, toX, toY, steps) } });
}

Bitmap WebKitPage::Screenshot(double x, double y, double width, double height)
{
    // The driver's picture is taken whole and the wanted part is cut out of it here. Position and
    // size lose their fractions.
    const Bitmap whole = DecodePng(Call("GET", "/screenshot").get<std::string>());
    Bitmap part { int32_t(width), int32_t(height), std::vector<uint32_t>(std::size_t(width) * std::size_t(height)) };
    for (int32_t row = 0; row < part.Height; ++row)
        for (int32_t column = 0; column < part.Width; ++column) {
            const int32_t fromX = int32_t(x) + column;
            const int32_t fromY = int32_t(y) + row;
            // Pixels beyond the right or bottom edge stay 0. In a picture 1280 wide, x = 1270 with
            // width 20 copies columns 0 to 9 and leaves 10 to 19 at 0. x and y need to be zero or
            // more.
            if (fromX < whole.Width && fromY < whole.Height)
                part.Pixels[std::size_t(row) * std::size_t(part.Width) + std::size_t(column)]
                    = whole.Pixels[std::size_t(fromY) * std::size_t(whole.Width) + std::size_t(fromX)];
        }
    return part;
}

// MiniBrowser's windows all show at once on the test's X server, so a tab in
// front of another hides nothing; a minimised window's page is hidden.
void WebKitPage::HideBehindAnotherTab() { Call("POST", "/window/minimize"); }

// Setting the window's size restores it, to the size it had.
void WebKitPage::BringToFront()
{
    const nlohmann::json rect = Call("GET", "/window/rect");
    Call("POST", "/window/rect", { { "width", rect["width"] }, { "height", rect["height"] } });
}

bool WebKitPage::SetViewport(int width, int height, double /*pixelRatio*/, bool /*mobile*/)
{
    // The window's outer size is what the driver sets: the viewport's plus
    // what the window puts around it.
    const nlohmann::json around = Evaluate("[outerWidth - innerWidth, outerHeight - innerHeight]");
    // If the window is 1280 by 1024 outside and 1280 by 960 inside, the difference is 0 and 64, so
    // a viewport of 800 by 600 asks for a window of 800 by 664.
    Call("POST", "/window/rect",
        { { "width", width + around[0].get<int>() }, { "height", height + around[1].get<int>() } });
    // The window takes its size a little later. MiniBrowser's toolbar keeps
    // it from being narrower than the toolbar.
    const nlohmann::json wanted = nlohmann::json::array({ width, height });
    const auto until = std::chrono::steady_clock::now() + 5s;
    // The page itself is asked until both numbers match exactly. A size not reached within about 5
    // seconds returns false, while a failed command still throws.
    while (Evaluate("[innerWidth, innerHeight]") != wanted) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}
