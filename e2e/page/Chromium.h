#pragma once

// Chromium, headless, driven over the DevTools protocol through a pipe
// (--remote-debugging-pipe): commands go to the browser on its descriptor 3 and
// replies and events come back on its descriptor 4, each a JSON message ended
// by a NUL byte. No port, no websocket, nothing but the browser itself.

#include "BrowserPage.h"

#include <ChildProcess.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

// A command the browser refused, or a browser that went away.
class EDevToolsError : public EBrowserError {
public:
    using EBrowserError::EBrowserError;
};

class Chromium {
public:
    struct Options {
        int32_t WindowWidth { 1280 };
        int32_t WindowHeight { 1024 };
    };

    // Starts the browser with a fresh profile. Throws EDevToolsError when it
    // cannot be started.
    explicit Chromium(const Options& options);
    Chromium(const Chromium&) = delete;
    Chromium& operator=(const Chromium&) = delete;
    ~Chromium();

    // Sends a command (to a page when a session is given) and waits for its
    // result. Throws EDevToolsError on an error reply or after the timeout.
    nlohmann::json Call(const std::string& method, const nlohmann::json& params = nlohmann::json::object(),
        const std::string& sessionId = {}, std::chrono::milliseconds timeout = std::chrono::seconds(20));

    // The next event of that name (for that session), waiting up to the
    // timeout; events are kept from the moment they arrive, so one that came
    // before the wait still counts.
    std::optional<nlohmann::json> WaitForEvent(const std::string& method, const std::string& sessionId,
        std::chrono::milliseconds timeout);
    // Forgets the events received so far.
    void ClearEvents();

    // The browser's program: CHROMIUM names another one.
    static std::string Program();

private:
    void Read();

    std::unique_ptr<Child> m_browser;
    int m_commands { -1 };
    int m_replies { -1 };
    std::string m_profile;
    std::thread m_reader;

    std::mutex m_mutex;
    std::condition_variable m_arrived;
    int64_t m_nextId { 1 };
    std::map<int64_t, nlohmann::json> m_results;
    std::deque<nlohmann::json> m_events;
    bool m_closed { false };
};

// One tab of the browser, attached for commands.
class Tab {
public:
    // Opens a new tab, in front of the others, showing about:blank.
    explicit Tab(Chromium& browser);

    // Loads the address and waits for its load event.
    void Navigate(const std::string& url);
    // Runs JavaScript in the page and returns its value (awaiting a promise).
    // Throws EDevToolsError when the script throws.
    nlohmann::json Evaluate(const std::string& expression);
    // Runs JavaScript before any of the page's own, in every page loaded from now on.
    void AddScriptBeforeLoad(const std::string& source);
    // Brings this tab to the front, hiding the one that was there.
    void Activate();

    nlohmann::json Call(const std::string& method, const nlohmann::json& params = nlohmann::json::object())
    {
        return m_browser.Call(method, params, m_session);
    }

    Chromium& Browser() { return m_browser; }
    const std::string& Session() const { return m_session; }

private:
    Chromium& m_browser;
    std::string m_target;
    std::string m_session;
};

// The game's page in a Chromium tab, for the tests alike in every engine:
// input through the Input domain (trusted events, as from a keyboard, mouse,
// pen or touch screen), screenshots, another tab, and the device metrics of
// a desktop window or a phone.
class ChromiumPage final : public BrowserPage {
public:
    ChromiumPage();

    std::string Engine() const override { return "chromium"; }
    void Navigate(const std::string& url) override { m_tab->Navigate(url); }
    nlohmann::json Evaluate(const std::string& expression) override { return m_tab->Evaluate(expression); }
    void TapKey(const KeySpec& key, int modifiers) override;
    void HoldKey(const KeySpec& key, int repeats, int everyMs) override;
    void PressAt(double x, double y, const std::string& button, bool pen) override;
    void TouchAt(double x, double y) override;
    void Drag(double fromX, double fromY, double toX, double toY, int steps) override;
    Bitmap Screenshot(double x, double y, double width, double height) override;
    void HideBehindAnotherTab() override;
    void BringToFront() override { m_tab->Activate(); }
    bool SetViewport(int width, int height, double pixelRatio, bool mobile) override;
    bool Supports(Can) const override { return true; }

    // What only Chromium's own protocol does.
    Tab& DevTools() { return *m_tab; }
    Chromium& Browser() { return *m_browser; }

private:
    std::unique_ptr<Chromium> m_browser;
    std::unique_ptr<Tab> m_tab;
    std::unique_ptr<Tab> m_other;
};
