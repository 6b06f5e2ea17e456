#pragma once

// The game's page in a browser as a player meets it: input as from a
// keyboard, mouse, pen or touch screen, aimed at frame pixels, and the pixels
// read back from the canvas, beside what the rules predict for them (see
// PredictedView.h). The same in every engine (BrowserPage.h).

#include "BrowserPage.h"

#include <Graphics.h>
#include <PredictedView.h>

#include <optional>
#include <string>
#include <utility>

class PageView : public PredictedView {
public:
    explicit PageView(BrowserPage& page)
        : m_page(page)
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

    void TapKey(const KeySpec& key, int modifiers = 0) { m_page.TapKey(key, modifiers); }
    // A key held down: the first press, then `repeats` automatic repeats `everyMs` apart.
    void HoldKey(const KeySpec& key, int repeats, int everyMs) { m_page.HoldKey(key, repeats, everyMs); }
    // A press and release at a point of the client area: "left", "middle",
    // "right", "back" or "forward"; a pen's tap when pen is set.
    void PressAt(int32_t x, int32_t y, const std::string& button, bool pen = false);
    void TouchAt(int32_t x, int32_t y);

    BrowserPage& Page() { return m_page; }

private:
    BrowserPage& m_page;
    std::optional<std::pair<double, double>> m_origin;
    double m_scale { 1 };
};
