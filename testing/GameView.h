#pragma once

// The game's window on the X server as a player sees it, beside what the
// rules predict for it (see PredictedView.h): where the end-to-end and
// reliability tests point, press and look.

#include "PredictedView.h"
#include "XServer.h"

#include <chrono>
#include <optional>
#include <string>

// A picture in game pixels: the area of a screen picture where the game is
// shown at the given scale, each scale x scale block as one pixel. Empty when
// the area is not all in the picture, or a block is not of one colour, as a
// blurred or misplaced picture would not be.
Bitmap GamePixels(const Bitmap& screen, const Rect& area, int32_t scale);

class GameView : public PredictedView {
public:
    // The game's window, shown at scale screen pixels per game pixel.
    GameView(XServer& x, unsigned long window, int32_t scale = 1)
        : X(x)
        , Window(window)
        , Scale(scale)
    {
    }

    // Waits for the game's window and puts the pointer on its background,
    // since keys go to the window under the pointer when no window manager
    // runs. Nothing when no window appeared within the timeout.
    static std::optional<GameView> Open(XServer& x, std::chrono::milliseconds timeout, int32_t scale = 1);

    // Where the middle of a game pixel of the client area is on the X screen.
    virtual std::pair<int32_t, int32_t> ScreenPoint(int32_t x, int32_t y);

    // Moves the pointer to a point of the client area, and presses a button
    // there (1 left, 2 middle, 3 right).
    void PointAt(int32_t x, int32_t y);
    void PressAt(int32_t x, int32_t y, unsigned int button);

    // The window's picture, read back from the X server, in game pixels (see
    // GamePixels).
    Bitmap Grab() override;

    XServer& X;
    unsigned long Window;
    int32_t Scale;
};
