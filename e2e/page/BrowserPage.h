#pragma once

// One page of a browser under test, whichever engine it is: Chromium over the
// DevTools protocol, Firefox over WebDriver BiDi, WebKit over WebDriver. The
// tests and PageView ask for what a player does and sees through this, so
// that the cases alike in every engine are written once.

#include <Graphics.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <stdexcept>
#include <string>

// A command the browser refused, or a browser that went away or never came.
class EBrowserError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Modifier bits, as DevTools numbers them.
enum KeyModifier : int { ModifierAlt = 1, ModifierCtrl = 2, ModifierMeta = 4, ModifierShift = 8 };

struct KeySpec {
    const char* Key; // KeyboardEvent.key
    const char* Code; // KeyboardEvent.code
    int KeyCode; // the Windows virtual key
    const char* Text; // what it types, or ""
    const char* WebDriverKey; // the key as WebDriver's actions name it (UTF-8)
};

namespace Keys {
inline constexpr KeySpec Space { " ", "Space", 32, " ", " " };
inline constexpr KeySpec A { "a", "KeyA", 65, "a", "a" };
inline constexpr KeySpec W { "w", "KeyW", 87, "w", "w" };
inline constexpr KeySpec Enter { "Enter", "Enter", 13, "\r", "\xee\x80\x87" };
inline constexpr KeySpec Escape { "Escape", "Escape", 27, "", "\xee\x80\x8c" };
inline constexpr KeySpec ArrowUp { "ArrowUp", "ArrowUp", 38, "", "\xee\x80\x93" };
inline constexpr KeySpec ArrowDown { "ArrowDown", "ArrowDown", 40, "", "\xee\x80\x95" };
inline constexpr KeySpec ArrowLeft { "ArrowLeft", "ArrowLeft", 37, "", "\xee\x80\x92" };
inline constexpr KeySpec PageDown { "PageDown", "PageDown", 34, "", "\xee\x80\x8f" };
inline constexpr KeySpec End { "End", "End", 35, "", "\xee\x80\x90" };
inline constexpr KeySpec Backspace { "Backspace", "Backspace", 8, "", "\xee\x80\x83" };
inline constexpr KeySpec Tab { "Tab", "Tab", 9, "", "\xee\x80\x84" };
} // namespace Keys

class BrowserPage {
public:
    virtual ~BrowserPage() = default;

    // "chromium", "firefox" or "webkit".
    virtual std::string Engine() const = 0;

    // Loads the address and waits for its load event.
    virtual void Navigate(const std::string& url) = 0;
    // Runs JavaScript in the page and returns its value as JSON, a promise's
    // once it settles. Throws EBrowserError when the script throws.
    virtual nlohmann::json Evaluate(const std::string& expression) = 0;

    // Input as from a keyboard, mouse, pen or touch screen, at a point of the
    // viewport in CSS pixels. Buttons are "left", "middle", "right", "back"
    // and "forward".
    virtual void TapKey(const KeySpec& key, int modifiers) = 0;
    // The key held: the first press, then `repeats` more `everyMs` apart.
    virtual void HoldKey(const KeySpec& key, int repeats, int everyMs) = 0;
    virtual void PressAt(double x, double y, const std::string& button, bool pen) = 0;
    virtual void TouchAt(double x, double y) = 0;
    // The left button pressed at one point, moved in `steps` even steps to
    // another, and released there.
    virtual void Drag(double fromX, double fromY, double toX, double toY, int steps) = 0;

    // What the screen shows of the viewport's area, in CSS pixels at a
    // pixel ratio of 1.
    virtual Bitmap Screenshot(double x, double y, double width, double height) = 0;

    // Another tab of the same browser in front of this one, hiding it, and
    // this one in front again.
    virtual void HideBehindAnotherTab() = 0;
    virtual void BringToFront() = 0;

    // The viewport's size in CSS pixels and its device pixel ratio, as a
    // desktop window's or (mobile) a phone's, which zooms out over a page
    // wider than itself and knows touch. False where the engine cannot make
    // a window that size.
    virtual bool SetViewport(int width, int height, double pixelRatio, bool mobile) = 0;

    // Which of the above the engine can do for a test.
    enum class Can { Pen, Touch, MobileViewport, HideTab };
    virtual bool Supports(Can what) const = 0;
};

// The engine QUILLOW_BROWSER names (chromium when unset), started afresh with
// one page. Throws EBrowserError when it cannot be started.
std::unique_ptr<BrowserPage> StartBrowser();
std::string BrowserName();

// A picture from a PNG, or from a data: address or base64 text holding one;
// empty when it does not decode.
Bitmap DecodePng(std::string_view base64);
