#pragma once

// The game as a compositor in a window on an X server (weston, KWin) shows
// it: its client area found on the compositor's output, and pointed at
// through the compositor's window, which gives the compositor its seat. The
// compositor draws its output into that window, so the X server reads it back
// in a few milliseconds, fast enough to follow the ticks; under weston,
// weston-screenshooter, which reads the output inside weston, takes a quarter
// of a second, and serves to check that both agree.

#include <GameView.h>
#include <Weston.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>

class CompositorView final : public GameView {
public:
    // The compositor's window on the X server, showing the game in blocks of
    // scale x scale output pixels, with a panel of `panel` output pixels'
    // height at the top of its output (weston's), or none. `weston` reads
    // the output inside weston; nothing for another compositor.
    CompositorView(XServer& x, unsigned long compositorWindow, Weston* weston, int32_t scale, int32_t panel);

    // Waits until weston's output shows a picture of the game that `isGame`
    // accepts (by default a frame of a game without input, running or at its
    // end), and takes its place; false when none did within the timeout. The
    // client area's top-left corner is white then, in the first white block
    // of 8 x 8 game pixels in reading order: the shell's background, its
    // panel and the title bar hold none.
    bool Find(std::chrono::milliseconds timeout, std::function<bool(const Bitmap&)> isGame = {});

    // The client area's size in game pixels, once the window has changed size.
    void SetClientSize(int32_t width, int32_t height);

    // From now on Find measures the client area's size too, as far as it is
    // not black from its top-left corner rightwards and downwards: the
    // compositor's background and the window's margin are black, and the
    // game's top row and left column never are.
    void MeasureClientSize() { m_measure = true; }

    Bitmap Grab() override;

    // The same, as weston-screenshooter reads it (under weston only).
    Bitmap Screenshot();

    std::pair<int32_t, int32_t> ScreenPoint(int32_t x, int32_t y) override;

    // Puts the pointer on the output's top-left corner, weston's panel, which
    // no window covers, since the compositor draws the pointer into its
    // output. It stays over the compositor's window, so that the X server
    // gives the compositor the keys.
    void RestPointer();

    // Moves the window as a user does, dragged with the Super key held (on
    // weston, and on KWin as the tests configure it), so
    // that its client area's top-left corner goes to the given point of the
    // output (in game pixels), and finds it there at rest. False when it did
    // not get there.
    bool MoveTo(int32_t left, int32_t top);

    // Drags the window by the given game pixels in the same way, without
    // waiting for it: where it lands depends on the compositor's rounding.
    void MoveBy(int32_t dx, int32_t dy) { Drag(20, 200, dx, dy, 1); }

    // Drags the window's bottom-right corner by the given game pixels as
    // the compositor lets a user do (Super and the right button), which it
    // passes on to the game as a new size.
    void ResizeBy(int32_t dx, int32_t dy);

    // Where the close button of libdecor's title bar is, in game pixels: the
    // rightmost of its buttons, in the bar of 24 surface units above the
    // client area (`density` output pixels per unit, in 120ths). weston
    // places a new window anywhere below the top of its panel, so the title
    // bar may be under the panel; then the window is moved down first.
    std::pair<int32_t, int32_t> CloseButton(int32_t density = 120);

    // What the last look for the game saw, for a failure's message.
    const std::string& LastLook() const { return m_lastLook; }

    // The client area on weston's output, in its pixels.
    const Rect& Area() const { return m_area; }

private:
    // From a game pixel of the client area, by game pixels.
    void Drag(int32_t fromX, int32_t fromY, int32_t dx, int32_t dy, unsigned int button);

    Weston* m_weston;
    int32_t m_panel;
    bool m_measure { false };
    std::string m_lastLook;
    Rect m_area;
};
