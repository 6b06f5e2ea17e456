#pragma once

// A picture of the running game, wherever it is shown (a window on an X
// server, a canvas in a browser), beside what the rules predict for it: the
// waits and matches the end-to-end tests make on what a player sees.

#include "Prediction.h"

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <tuple>
#include <vector>

class PredictedView {
public:
    virtual ~PredictedView() = default;

    // How long the waits below go on for what they look for before they give
    // up. A wait returns as soon as the picture shows it, so this only bounds
    // a failure. The sanitizer build under weston at output scale 2, beside
    // three busy processes a core, took over 20 s to show the fourth tick and
    // as long again to make the predictions and match the ends of a press.
    static constexpr std::chrono::seconds Patience { 60 };

    // The picture as it is shown now.
    virtual Bitmap Grab() = 0;

    // The picture at rest: the same for longer than several ticks. Nothing
    // when it never came to rest within the timeout.
    std::optional<Bitmap> WaitForFrozenFrame(std::chrono::milliseconds timeout = std::chrono::seconds(30));

    // Waits until the picture shows the end of one of the scripts' games, with
    // any opening for pair 1, and gives that end (its Frame is the picture).
    // A pause of a busy machine is no end, however long the picture stands
    // still; a picture is matched only once it has, since a match costs a
    // hundred predictions a script. Nothing when no such end showed within the
    // timeout.
    std::optional<Outcome> WaitForEnd(const std::vector<Script>& candidates, std::chrono::milliseconds timeout = Patience);

    // The tick from `from` to `to` of the script's game that the picture
    // shows, or -1.
    int TickShown(const Bitmap& picture, const Script& script, int from, int to);

    // Waits until the picture shows the script's game at a tick of at least
    // `from`; returns that tick, or -1 after the timeout.
    int WaitForTick(const Script& script, int from, std::chrono::milliseconds timeout = Patience);

    // The one script among those given (with any opening for pair 1) whose
    // end the picture shows.
    std::optional<Outcome> MatchEnd(const Bitmap& picture, std::vector<Script> candidates);

    // The script's game after `ticks` ticks. Predictions are cheap but not
    // free, and polling asks for the same ones often, so they are kept.
    const Outcome& Prediction(const Script& script, int ticks);

    // What the picture showed after a press: the tick before which the hop
    // came (so the press landed after the tick before that one), or nothing
    // when the game went on without a hop.
    struct PressSeen {
        std::optional<int> HopBefore;
    };
    // After a press while the picture showed tick `shown`: whether the game
    // went on with a hop before one of the next ten ticks, however busy the
    // machine, or without one, as the picture shows it eleven ticks on or
    // later, when the worlds differ, or else as its end shows it. Nothing when
    // it showed neither within the timeout, counted from when the predictions
    // it compares with are made.
    std::optional<PressSeen> WaitForHopOrNot(int shown, std::chrono::milliseconds timeout = Patience);

private:
    // Grabs the picture every 20 ms until the timeout, and calls `atRest` once
    // each time it has stayed the same for longer than `quiet`; a true answer
    // ends the watch, and then so does the function's.
    bool WatchForRest(std::chrono::milliseconds timeout, std::chrono::milliseconds quiet,
        const std::function<bool(const Bitmap&)>& atRest);

    // A deque, so that a prediction stays where it is while more are made.
    std::deque<std::tuple<Script, int, Outcome>> m_predictions;
};
