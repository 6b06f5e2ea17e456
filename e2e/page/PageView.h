#pragma once

// The game's page in a Chromium tab as a player meets it: input through the
// DevTools protocol's Input domain (trusted events, as from a keyboard, mouse
// or touch screen) and the pixels read back from the canvas, beside what the
// rules predict for them (see PredictedView.h).

#include "Chromium.h"

#include <Graphics.h>
#include <PredictedView.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

// DevTools' modifier bits.
enum KeyModifier : int { ModifierAlt = 1, ModifierCtrl = 2, ModifierMeta = 4, ModifierShift = 8 };

struct KeySpec {
    const char* Key; // KeyboardEvent.key
    const char* Code; // KeyboardEvent.code
    int KeyCode; // the Windows virtual key
    const char* Text; // what it types, or ""
};

// A picture from a PNG data: address, such as canvas.toDataURL() gives;
// empty when it does not decode.
Bitmap DecodePng(std::string_view dataUrl);

class PageView : public PredictedView {
public:
    explicit PageView(Tab& tab)
        : m_tab(tab)
    {
    }

    // What the canvas holds now, in frame format; empty when the page has no canvas.
    Bitmap Grab() override;
    // Where the canvas's client area starts in the viewport, in CSS pixels.
    // The frame never moves, so it is asked once: a press then costs no
    // round trip before it goes in.
    std::pair<double, double> CanvasOrigin();
    // Where the middle of a frame pixel is in the viewport, through the
    // page's shrinking of a canvas too large for it.
    std::pair<double, double> ClientPoint(int32_t x, int32_t y);

    void TapKey(const KeySpec& key, int modifiers = 0);
    // A key held down: the first press, then `repeats` automatic repeats `everyMs` apart.
    void HoldKey(const KeySpec& key, int repeats, int everyMs);
    // A press and release at a point of the client area: "left", "middle",
    // "right", "back" or "forward"; a pen's tap when pen is set.
    void PressAt(int32_t x, int32_t y, const std::string& button, bool pen = false);
    void TouchAt(int32_t x, int32_t y);

    Tab& Page() { return m_tab; }

private:
    Tab& m_tab;
    std::optional<std::pair<double, double>> m_origin;
    double m_scale { 1 };
};

namespace Keys {
inline constexpr KeySpec Space { " ", "Space", 32, " " };
inline constexpr KeySpec A { "a", "KeyA", 65, "a" };
inline constexpr KeySpec W { "w", "KeyW", 87, "w" };
inline constexpr KeySpec Enter { "Enter", "Enter", 13, "\r" };
inline constexpr KeySpec Escape { "Escape", "Escape", 27, "" };
inline constexpr KeySpec ArrowUp { "ArrowUp", "ArrowUp", 38, "" };
inline constexpr KeySpec ArrowDown { "ArrowDown", "ArrowDown", 40, "" };
inline constexpr KeySpec ArrowLeft { "ArrowLeft", "ArrowLeft", 37, "" };
inline constexpr KeySpec PageDown { "PageDown", "PageDown", 34, "" };
inline constexpr KeySpec End { "End", "End", 35, "" };
inline constexpr KeySpec Backspace { "Backspace", "Backspace", 8, "" };
inline constexpr KeySpec Tab { "Tab", "Tab", 9, "" };
} // namespace Keys
