#pragma once

// The game's window on the X server as a player sees it, beside what the
// rules predict for it: the waits and matches the end-to-end and reliability
// tests make on the screen.

#include "Prediction.h"
#include "XServer.h"

#include <chrono>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

class GameView {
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

    // The window at rest: the same picture for longer than several ticks.
    // Nothing when it never came to rest within the timeout.
    std::optional<Bitmap> WaitForFrozenFrame(std::chrono::milliseconds timeout);

    // The tick from `from` to `to` of the script's game that the picture
    // shows, or -1.
    int TickShown(const Bitmap& picture, const Script& script, int from, int to);

    // Waits until the window shows the script's game at a tick of at least
    // `from`; returns that tick, or -1 after the timeout.
    int WaitForTick(const Script& script, int from, std::chrono::milliseconds timeout);

    // The one script among those given (with any opening for pair 1) whose
    // end the picture shows.
    std::optional<Outcome> MatchEnd(const Bitmap& picture, std::vector<Script> candidates);

    // The script's game after `ticks` ticks. Predictions are cheap but not
    // free, and polling asks for the same ones often, so they are kept.
    const Outcome& Prediction(const Script& script, int ticks);

    XServer& X;
    unsigned long Window;

private:
    std::vector<std::tuple<Script, int, Outcome>> m_predictions;
};
