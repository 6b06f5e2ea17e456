#pragma once

// The game as weston shows it: its client area found on weston's output, and
// pointed at through weston's window on the X server, which gives weston its
// seat. weston draws its output into that window, so the X server reads it
// back in a few milliseconds, fast enough to follow the ticks;
// weston-screenshooter, which reads the output inside weston, takes a quarter
// of a second, and serves to check that both agree.

#include <GameView.h>
#include <Weston.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>

class WestonView final : public GameView {
public:
    // weston's window on the X server, its output at the given scale.
    WestonView(XServer& x, unsigned long westonWindow, Weston& weston, int32_t scale);

    // Waits until weston's output shows a picture of the game that `isGame`
    // accepts (by default a frame of a game without input, running or at its
    // end), and takes its place; false when none did within the timeout. The
    // client area's top-left corner is white then, in the first white block
    // of 8 x 8 game pixels in reading order: the shell's background, its
    // panel and the title bar hold none.
    bool Find(std::chrono::milliseconds timeout, std::function<bool(const Bitmap&)> isGame = {});

    // The client area's size in game pixels, once the window has changed size.
    void SetClientSize(int32_t width, int32_t height);

    Bitmap Grab() override;

    // The same, as weston-screenshooter reads it.
    Bitmap Screenshot();

    std::pair<int32_t, int32_t> ScreenPoint(int32_t x, int32_t y) override;

    // Puts the pointer on weston's panel, which no window covers, since
    // weston draws the pointer into its output. It stays over weston's
    // window, so that the X server gives weston the keys.
    void RestPointer();

    // Moves the window as a user does, dragged with the Super key held, so
    // that its client area's top-left corner goes to the given point of the
    // output (in game pixels), and finds it there at rest. False when it did
    // not get there.
    bool MoveTo(int32_t left, int32_t top);

    // Drags the window's bottom-right corner by the given game pixels as
    // weston lets a user do (Super and the right button), which weston
    // passes on to the game as a new size.
    void ResizeBy(int32_t dx, int32_t dy);

    // Where the close button of libdecor's title bar is, in game pixels: the
    // rightmost of its buttons, in the bar of 24 pixels above the client area.
    // weston places a new window anywhere below the top of its panel, so the
    // title bar may be under the panel; then the window is moved down first.
    std::pair<int32_t, int32_t> CloseButton();

    // What the last look for the game saw, for a failure's message.
    const std::string& LastLook() const { return m_lastLook; }

    // The client area on weston's output, in its pixels.
    const Rect& Area() const { return m_area; }

private:
    void Drag(int32_t fromX, int32_t fromY, int32_t dx, int32_t dy, unsigned int button);

    Weston& m_weston;
    std::string m_lastLook;
    Rect m_area;
};
