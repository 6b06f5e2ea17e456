/*
 * Starts a headless browser, talks to it over two pipes and turns test input into protocol
 * commands. Call writes a command under a fresh id and sleeps on m_arrived; the thread running
 * Read splits the reply stream, files replies by id in m_results, queues events in m_events and
 * wakes the sleepers. m_mutex guards those two containers, the id counter and m_closed. Tab adds
 * its session id to commands, and ChromiumPage builds keys, pointer moves, touches and screenshots
 * on a Tab. The reader starts after the pipes are ready and is joined before they are closed.
 */
#include "Chromium.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A descriptor moved above the ones the browser is given, and closed in any
// program this process starts later.
int Lifted(int descriptor)
{
    // pipe() hands out the lowest free numbers, which may be 3 and 4, the very ones the browser's
    // ends must become. Asking for 10 or higher keeps one end from being overwritten while the
    // other is put in place.
    const int lifted = fcntl(descriptor, F_DUPFD_CLOEXEC, 10);
    close(descriptor);
    return lifted;
}

} // namespace

std::string Chromium::Program()
{
    const char* program = std::getenv("CHROMIUM");
    return program && *program ? program : "chromium";
}

Chromium::Chromium(const Options& options)
{
    // A browser that went away must show as an error reply, not kill the test.
    signal(SIGPIPE, SIG_IGN);

    std::string profile = (std::filesystem::temp_directory_path() / "quillow-chromium-XXXXXX").string();
    if (!mkdtemp(profile.data()))
        throw EDevToolsError("cannot make a profile folder for the browser");
    m_profile = profile;

    int commands[2];
    int replies[2];
    if (pipe(commands) != 0 || pipe(replies) != 0)
        throw EDevToolsError("cannot make the pipes to the browser");
    const int childCommands = Lifted(commands[0]);
    m_commands = Lifted(commands[1]);
    m_replies = Lifted(replies[0]);
    const int childReplies = Lifted(replies[1]);

    std::vector<std::string> arguments { Program(), "--headless=new", "--remote-debugging-pipe", "--no-first-run",
        "--no-default-browser-check", "--disable-background-networking", "--disable-gpu",
        "--force-color-profile=srgb", "--user-data-dir=" + m_profile,
        "--window-size=" + std::to_string(options.WindowWidth) + "," + std::to_string(options.WindowHeight) };
    // Chromium's sandbox refuses to run as root.
    if (geteuid() == 0)
        arguments.insert(arguments.begin() + 1, "--no-sandbox");
    arguments.push_back("about:blank");
    try {
        // The browser's chatter about D-Bus and the like is of no use to a test.
        m_browser = std::make_unique<Child>(Child::Options {
            .Arguments = arguments, .Descriptors = { { 3, childCommands }, { 4, childReplies } }, .Quiet = true });
    } catch (const std::runtime_error&) {
        // The destructor does not run for a constructor that throws, so the pipe ends and the
        // folder are released here.
        close(childCommands);
        close(childReplies);
        close(m_commands);
        close(m_replies);
        std::filesystem::remove_all(m_profile);
        throw EDevToolsError("cannot start " + Program());
    }
    // The browser has its own copies now. Were the reply pipe's write end left open here, read()
    // would never report the end of the stream after the browser died.
    close(childCommands);
    close(childReplies);
    // Started from the body, when the mutex, the condition and the containers exist: they are
    // declared after m_reader and so are built later than it.
    m_reader = std::thread([this] { Read(); });
}

Chromium::~Chromium()
{
    try {
        Call("Browser.close", nlohmann::json::object(), {}, 2s);
    } catch (const EDevToolsError&) {
        // It may have gone already; it is killed below if not.
    }
    // Killed if it has not gone within the time (by Child, going away).
    m_browser->WaitForExit(5s);
    m_browser.reset();
    {
        // Stops a reader that has not met the end of the stream itself; it looks at the flag
        // between polls of 50 ms. The pipes are closed after the join, or it could poll a number
        // already given to another file.
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_reader.join();
    close(m_commands);
    close(m_replies);
    std::error_code ignored;
    std::filesystem::remove_all(m_profile, ignored);
}

void Chromium::Read()
{
    // Bytes after the last NUL wait here for the rest of their message, as a read can stop
    // anywhere. With {A}, NUL, {B}, NUL, {C in hand, the inner loop takes two messages and leaves
    // {C.
    std::string pending;
    char buffer[65536];
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_closed)
                return;
        }
        pollfd ready { m_replies, POLLIN, 0 };
        if (poll(&ready, 1, 50) <= 0)
            continue;
        const ssize_t length = read(m_replies, buffer, sizeof buffer);
        if (length <= 0) {
            if (length < 0 && errno == EINTR)
                continue;
            // Waking the waiters lets a pending Call fail at once instead of sitting out its
            // timeout.
            std::lock_guard lock(m_mutex);
            m_closed = true;
            m_arrived.notify_all();
            return;
        }
        pending.append(buffer, std::size_t(length));
        std::size_t end;
        while ((end = pending.find('\0')) != std::string::npos) {
            // Bad JSON yields a discarded value here, not an exception, which would terminate the
            // test program if it left this thread.
            nlohmann::json message = nlohmann::json::parse(pending.substr(0, end), nullptr, false);
            pending.erase(0, end + 1);
            if (message.is_discarded())
                continue;
            std::lock_guard lock(m_mutex);
            if (message.contains("id")) {
                // The id first: the right side of an assignment is evaluated before the left.
                const int64_t id = message["id"].get<int64_t>();
                m_results[id] = std::move(message);
            } else {
                m_events.push_back(std::move(message));
            }
            m_arrived.notify_all();
        }
    }
}

nlohmann::json Chromium::Call(const std::string& method, const nlohmann::json& params, const std::string& sessionId,
    std::chrono::milliseconds timeout)
{
    int64_t id = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            throw EDevToolsError("the browser has gone (" + method + ")");
        // The id pairs a reply with its command. The lock is released before the write: a pipe can
        // fill up, and the reader needs the mutex to keep emptying the other one.
        id = m_nextId++;
    }
    nlohmann::json command { { "id", id }, { "method", method }, { "params", params } };
    if (!sessionId.empty())
        command["sessionId"] = sessionId;
    const std::string text = command.dump() + '\0';
    for (std::size_t written = 0; written < text.size();) {
        const ssize_t length = write(m_commands, text.data() + written, text.size() - written);
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            throw EDevToolsError("the browser has gone (" + method + ")");
        written += std::size_t(length);
    }

    std::unique_lock lock(m_mutex);
    if (!m_arrived.wait_for(lock, timeout, [&] { return m_results.count(id) > 0 || m_closed; }))
        throw EDevToolsError("no reply to " + method);
    // The wait also ends when the stream closes. A reply that came before that is still returned;
    // its absence means that none will come.
    const auto found = m_results.find(id);
    if (found == m_results.end())
        throw EDevToolsError("the browser has gone (" + method + ")");
    nlohmann::json reply = std::move(found->second);
    m_results.erase(found);
    if (reply.contains("error"))
        throw EDevToolsError(method + ": " + reply["error"].value("message", reply["error"].dump()));
    return reply.value("result", nlohmann::json::object());
}

std::optional<nlohmann::json> Chromium::WaitForEvent(const std::string& method, const std::string& sessionId,
    std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    std::optional<nlohmann::json> found;
    // The predicate does the work: it runs before any sleeping and again at each wake-up, under
    // the lock, and takes the oldest match out of the queue. A timeout and a closed stream both
    // leave found empty.
    m_arrived.wait_for(lock, timeout, [&] {
        for (auto event = m_events.begin(); event != m_events.end(); ++event) {
            if (event->value("method", "") == method && event->value("sessionId", "") == sessionId) {
                found = std::move(*event);
                m_events.erase(event);
                return true;
            }
        }
        return m_closed;
    });
    return found;
}

void Chromium::ClearEvents()
{
    std::lock_guard lock(m_mutex);
    m_events.clear();
}

Tab::Tab(Chromium& browser)
    : m_browser(browser)
{
    m_target = m_browser.Call("Target.createTarget", { { "url", "about:blank" } })["targetId"].get<std::string>();
    m_session = m_browser.Call("Target.attachToTarget", { { "targetId", m_target }, { "flatten", true } })["sessionId"]
                    .get<std::string>();
    // Without this the page sends no Page events, and Navigate would wait in vain for the load.
    Call("Page.enable");
    Call("Runtime.enable");
}

void Tab::Navigate(const std::string& url)
{
    // A load event left from an earlier page would end the wait below at once. This also drops the
    // events of other tabs, as the queue is shared.
    m_browser.ClearEvents();
    const nlohmann::json result = Call("Page.navigate", { { "url", url } });
    if (result.contains("errorText"))
        throw EDevToolsError("cannot load " + url + ": " + result["errorText"].get<std::string>());
    // A loaded machine may take long over a browser's first page.
    if (!m_browser.WaitForEvent("Page.loadEventFired", m_session, 60s))
        throw EDevToolsError("the page at " + url + " never finished loading");
}

nlohmann::json Tab::Evaluate(const std::string& expression)
{
    const nlohmann::json result = Call("Runtime.evaluate",
        { { "expression", expression }, { "returnByValue", true }, { "awaitPromise", true } });
    // A script that throws still gets a normal reply. Its text is generic, while the description
    // names the error.
    if (result.contains("exceptionDetails")) {
        const nlohmann::json& details = result["exceptionDetails"];
        std::string text = details.value("text", "an exception");
        if (details.contains("exception") && details["exception"].contains("description"))
            text = details["exception"]["description"].get<std::string>();
        throw EDevToolsError("the page's script failed: " + text);
    }
    // undefined has no JSON value, so the field is absent and the caller gets null.
    return result["result"].value("value", nlohmann::json());
}

void Tab::AddScriptBeforeLoad(const std::string& source)
{
    Call("Page.addScriptToEvaluateOnNewDocument", { { "source", source } });
}

void Tab::Activate()
{
    m_browser.Call("Target.activateTarget", { { "targetId", m_target } });
}

namespace {

// The button's bit in the mask of held buttons, as in MouseEvent.buttons: right is 2 and middle 4,
// unlike the numbering of MouseEvent.button.
int Buttons(const std::string& button)
{
    if (button == "left")
        return 1;
    if (button == "right")
        return 2;
    if (button == "middle")
        return 4;
    if (button == "back")
        return 8;
    return 16;
}

} // namespace

ChromiumPage::ChromiumPage()
    : m_browser(std::make_unique<Chromium>(Chromium::Options {}))
    , m_tab(std::make_unique<Tab>(*m_browser))
{
}

void ChromiumPage::TapKey(const KeySpec& key, int modifiers)
{
    // A key with text inserts it through keyDown; rawKeyDown presses a key that types nothing.
    const bool types = *key.Text != '\0';
    nlohmann::json press { { "type", types ? "keyDown" : "rawKeyDown" }, { "key", key.Key }, { "code", key.Code },
        { "windowsVirtualKeyCode", key.KeyCode }, { "nativeVirtualKeyCode", key.KeyCode },
        { "modifiers", modifiers } };
    if (types)
        press["text"] = key.Text;
    m_tab->Call("Input.dispatchKeyEvent", press);
    m_tab->Call("Input.dispatchKeyEvent",
        { { "type", "keyUp" }, { "key", key.Key }, { "code", key.Code }, { "windowsVirtualKeyCode", key.KeyCode },
            { "nativeVirtualKeyCode", key.KeyCode }, { "modifiers", modifiers } });
}

void ChromiumPage::HoldKey(const KeySpec& key, int repeats, int everyMs)
{
    // One press and then the repeats: with repeats 3 and everyMs 50, four keyDown events go out,
    // the last three marked autoRepeat, and the key stays down for at least 200 ms.
    for (int i = 0; i <= repeats; ++i) {
        nlohmann::json press { { "type", "keyDown" }, { "key", key.Key }, { "code", key.Code },
            { "windowsVirtualKeyCode", key.KeyCode }, { "nativeVirtualKeyCode", key.KeyCode }, { "text", key.Text },
            { "autoRepeat", i > 0 } };
        m_tab->Call("Input.dispatchKeyEvent", press);
        std::this_thread::sleep_for(std::chrono::milliseconds(everyMs));
    }
    m_tab->Call("Input.dispatchKeyEvent",
        { { "type", "keyUp" }, { "key", key.Key }, { "code", key.Code }, { "windowsVirtualKeyCode", key.KeyCode } });
}

void ChromiumPage::PressAt(double x, double y, const std::string& button, bool pen)
{
    nlohmann::json event { { "x", x }, { "y", y }, { "button", "none" }, { "buttons", 0 },
        { "pointerType", pen ? "pen" : "mouse" } };
    event["type"] = "mouseMoved";
    m_tab->Call("Input.dispatchMouseEvent", event);
    event["type"] = "mousePressed";
    event["button"] = button;
    event["buttons"] = Buttons(button);
    event["clickCount"] = 1;
    m_tab->Call("Input.dispatchMouseEvent", event);
    event["type"] = "mouseReleased";
    event["buttons"] = 0;
    m_tab->Call("Input.dispatchMouseEvent", event);
}

void ChromiumPage::TouchAt(double x, double y)
{
    m_tab->Call("Input.dispatchTouchEvent", { { "type", "touchStart" }, { "touchPoints", { { { "x", x }, { "y", y } } } } });
    // Touch points list the fingers still down, so the end of the touch has an empty list.
    m_tab->Call("Input.dispatchTouchEvent", { { "type", "touchEnd" }, { "touchPoints", nlohmann::json::array() } });
}

void ChromiumPage::Drag(double fromX, double fromY, double toX, double toY, int steps)
{
    m_tab->Call("Input.dispatchMouseEvent", { { "type", "mouseMoved" }, { "x", fromX }, { "y", fromY } });
    m_tab->Call("Input.dispatchMouseEvent", { { "type", "mousePressed" }, { "x", fromX }, { "y", fromY },
                                                { "button", "left" }, { "buttons", 1 }, { "clickCount", 1 } });
    // From 0 to 100 in 4 steps the moves go to 25, 50, 75 and 100, the last one at the target.
    // With 0 steps the loop is skipped, so nothing is divided by zero.
    for (int step = 1; step <= steps; ++step)
        m_tab->Call("Input.dispatchMouseEvent",
            { { "type", "mouseMoved" }, { "x", fromX + (toX - fromX) * step / steps },
                { "y", fromY + (toY - fromY) * step / steps }, { "button", "left" }, { "buttons", 1 } });
    m_tab->Call("Input.dispatchMouseEvent",
        { { "type", "mouseReleased" }, { "x", toX }, { "y", toY }, { "button", "left" }, { "buttons", 0 } });
}

Bitmap ChromiumPage::Screenshot(double x, double y, double width, double height)
{
    const nlohmann::json shot = m_tab->Call("Page.captureScreenshot",
        { { "format", "png" },
            { "clip", { { "x", x }, { "y", y }, { "width", width }, { "height", height }, { "scale", 1 } } } });
    return DecodePng(shot["data"].get<std::string>());
}

void ChromiumPage::HideBehindAnotherTab()
{
    // The first tab stays attached while hidden, so commands can still reach it through m_tab.
    m_other = std::make_unique<Tab>(*m_browser);
    m_other->Activate();
}

bool ChromiumPage::SetViewport(int width, int height, double pixelRatio, bool mobile)
{
    m_tab->Call("Emulation.setDeviceMetricsOverride",
        { { "width", width }, { "height", height }, { "deviceScaleFactor", pixelRatio }, { "mobile", mobile } });
    if (mobile)
        m_tab->Call("Emulation.setTouchEmulationEnabled", { { "enabled", true }, { "maxTouchPoints", 5 } });
    return true;
}
