#pragma once

// The game's window on the X server as a player sees it, beside what the
// rules predict for it (see PredictedView.h): where the end-to-end and
// reliability tests point, press and look.

#include "PredictedView.h"
#include "XServer.h"

#include <chrono>
#include <optional>
#include <string>

class GameView : public PredictedView {
public:
    GameView(XServer& x, unsigned long window)
        : X(x)
        , Window(window)
    {
    }

    // Waits for the game's window and puts the pointer on its background,
    // since keys go to the window under the pointer when no window manager
    // runs. Nothing when no window appeared within the timeout.
    static std::optional<GameView> Open(XServer& x, std::chrono::milliseconds timeout);

    // Moves the pointer to a point of the client area, and presses a button
    // there (1 left, 2 middle, 3 right).
    void PointAt(int32_t x, int32_t y);
    void PressAt(int32_t x, int32_t y, unsigned int button);

    // The window's picture, read back from the X server.
    Bitmap Grab() override { return X.Grab(Window); }

    XServer& X;
    unsigned long Window;
};
