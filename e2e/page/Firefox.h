#pragma once

// Firefox (Debian's firefox-esr), headless, driven over WebDriver BiDi, its
// own remote protocol: JSON commands and replies over a WebSocket to the
// port it names in its profile folder.

#include "BrowserPage.h"
#include "Loopback.h"

#include <ChildProcess.h>

#include <chrono>
#include <memory>
#include <string>

class FirefoxPage final : public BrowserPage {
public:
    // Starts the browser with a fresh profile. Throws EBrowserError when it
    // cannot be started.
    FirefoxPage();
    FirefoxPage(const FirefoxPage&) = delete;
    FirefoxPage& operator=(const FirefoxPage&) = delete;
    ~FirefoxPage() override;

    std::string Engine() const override { return "firefox"; }
    void Navigate(const std::string& url) override;
    nlohmann::json Evaluate(const std::string& expression) override;
    void TapKey(const KeySpec& key, int modifiers) override;
    void HoldKey(const KeySpec& key, int repeats, int everyMs) override;
    void PressAt(double x, double y, const std::string& button, bool pen) override;
    void TouchAt(double x, double y) override;
    void Drag(double fromX, double fromY, double toX, double toY, int steps) override;
    Bitmap Screenshot(double x, double y, double width, double height) override;
    void HideBehindAnotherTab() override;
    void BringToFront() override;
    bool SetViewport(int width, int height, double pixelRatio, bool mobile) override;
    // Firefox's BiDi has no pen, and its desktop viewport no phone's zoom.
    bool Supports(Can what) const override { return what == Can::Touch || what == Can::HideTab; }

    // The browser's program: FIREFOX names another one.
    static std::string Program();

    // Runs JavaScript before any of the page's own, in every page loaded from now on.
    void AddScriptBeforeLoad(const std::string& source);
    // The browser's own process, above those of its pages.
    int Pid() const { return m_browser->Pid(); }

    // One command and its result; throws EBrowserError on an error reply.
    nlohmann::json Call(const std::string& method, const nlohmann::json& params,
        std::chrono::milliseconds timeout = std::chrono::seconds(30));

private:
    void Perform(const nlohmann::json& actions);

    std::string m_profile;
    std::unique_ptr<Child> m_browser;
    std::unique_ptr<WebSocket> m_socket;
    int64_t m_nextId { 1 };
    std::string m_context;
    std::string m_other;
};
