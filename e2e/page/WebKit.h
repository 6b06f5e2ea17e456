#pragma once

// WebKit (Debian's WebKitGTK): WebKitWebDriver, W3C WebDriver over HTTP,
// running WebKitGTK's MiniBrowser on an X server of the test's own.

#include "BrowserPage.h"

#include <ChildProcess.h>
#include <PrivateXServer.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

class WebKitPage final : public BrowserPage {
public:
    // Starts the X server, the driver and a session. Throws EBrowserError
    // when any of them cannot be started.
    WebKitPage();
    WebKitPage(const WebKitPage&) = delete;
    WebKitPage& operator=(const WebKitPage&) = delete;
    ~WebKitPage() override;

    std::string Engine() const override { return "webkit"; }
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
    // WebKitGTK's driver has neither pen nor touch (a touch comes as the
    // mouse), and no phone's viewport.
    bool Supports(Can what) const override { return what == Can::HideTab; }

    // The driver's program: WEBKIT_WEBDRIVER names another one.
    static std::string Program();

    // One command of the session; throws EBrowserError on an error reply.
    nlohmann::json Call(const std::string& method, const std::string& path, const nlohmann::json& body = nullptr,
        std::chrono::milliseconds timeout = std::chrono::seconds(60));

private:
    std::unique_ptr<PrivateXServer> m_display;
    std::unique_ptr<Child> m_driver;
    uint16_t m_port { 0 };
    std::string m_session;
};
