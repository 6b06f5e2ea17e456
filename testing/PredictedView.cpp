#include "PredictedView.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <thread>
#include <utility>

using namespace std::chrono_literals;

bool PredictedView::WatchForRest(std::chrono::milliseconds timeout, std::chrono::milliseconds quiet,
    const std::function<bool(const Bitmap&)>& atRest)
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    Bitmap last = Grab();
    auto sameSince = std::chrono::steady_clock::now();
    bool asked = false;
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(20ms);
        Bitmap now = Grab();
        // A picture that cannot be read is not at rest.
        if (now.Pixels.empty() || now.Pixels != last.Pixels || now.Width != last.Width) {
            last = std::move(now);
            sameSince = std::chrono::steady_clock::now();
            asked = false;
        } else if (!asked && std::chrono::steady_clock::now() - sameSince > quiet) {
            asked = true;
            if (atRest(last))
                return true;
        }
    }
    return false;
}

std::optional<Bitmap> PredictedView::WaitForFrozenFrame(std::chrono::milliseconds timeout)
{
    std::optional<Bitmap> frozen;
    WatchForRest(timeout, 700ms, [&](const Bitmap& picture) {
        frozen = picture;
        return true;
    });
    return frozen;
}

std::optional<Outcome> PredictedView::WaitForEnd(const std::vector<Script>& candidates, std::chrono::milliseconds timeout)
{
    std::optional<Outcome> end;
    // Three ticks without a change: the end, or a pause.
    WatchForRest(timeout, 300ms, [&](const Bitmap& picture) {
        end = MatchEnd(picture, candidates);
        return end.has_value();
    });
    return end;
}

const Outcome& PredictedView::Prediction(const Script& script, int ticks)
{
    for (const auto& [key, ticksRun, outcome] : m_predictions)
        if (ticksRun == ticks && key == script)
            return outcome;
    m_predictions.emplace_back(script, ticks, Predict(script, ticks));
    return std::get<2>(m_predictions.back());
}

int PredictedView::TickShown(const Bitmap& picture, const Script& script, int from, int to)
{
    for (int tick = from; tick <= to; ++tick) {
        // Past the stop, the game shows the stop's frame on every tick.
        const Outcome& outcome = Prediction(script, tick);
        if (outcome.Ticks < from)
            break;
        if (picture.Width == outcome.Frame.Width && picture.Pixels == outcome.Frame.Pixels)
            return outcome.Ticks;
        if (outcome.Stopped)
            break;
    }
    return -1;
}

int PredictedView::WaitForTick(const Script& script, int from, std::chrono::milliseconds timeout)
{
    // The predictions are made before the first look rather than after it:
    // on a busy machine making them takes longer than the few ticks a caller
    // may have to see, and ends after a new opening no prediction knows.
    TickShown(Bitmap {}, script, from, LongestGameTicks);
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        if (const int tick = TickShown(Grab(), script, from, LongestGameTicks); tick >= 0)
            return tick;
        std::this_thread::sleep_for(5ms);
    }
    return -1;
}

std::optional<Outcome> PredictedView::MatchEnd(const Bitmap& picture, std::vector<Script> candidates)
{
    for (Script& script : candidates) {
        for (int32_t opening = 0; opening < 100; ++opening) {
            script.Openings = { opening };
            Outcome outcome = Predict(script, LongestGameTicks);
            if (outcome.Stopped && outcome.Frame.Width == picture.Width && outcome.Frame.Pixels == picture.Pixels)
                return outcome;
        }
    }
    return std::nullopt;
}

std::optional<PredictedView::PressSeen> PredictedView::WaitForHopOrNot(int shown, std::chrono::milliseconds timeout)
{
    // The press lands before one of the next ten ticks: on a machine with
    // three busy processes a core, the way from the test through the display
    // server to the game took more than half a second. (From tick 19 on only
    // an end tells the worlds apart, so the window is no wider than needed.)
    constexpr int LatestHop = 10;
    std::vector<Script> histories { Script {} };
    for (int tick = shown + 1; tick <= shown + LatestHop; ++tick)
        histories.push_back({ .HopBefore = { tick } });
    const auto seenIn = [&](std::size_t history) {
        return history == 0 ? PressSeen {} : PressSeen { histories[history].HopBefore.front() };
    };
    const auto same = [](const Bitmap& a, const Bitmap& b) { return a.Width == b.Width && a.Pixels == b.Pixels; };

    // Making the predictions can take longer than the ticks they are of (a
    // sanitizer build on a busy machine: seconds), and from tick 19 on pair 1
    // has an opening no prediction knows. So the screen is read between
    // predictions and every picture it showed is kept, to be compared with
    // each prediction whether made before or after it: a tick shown meanwhile
    // is not missed. The ticks soonest on the screen are predicted first.
    std::vector<std::pair<std::size_t, const Bitmap*>> predicted;
    std::vector<Bitmap> pictures;
    auto changed = std::chrono::steady_clock::now();
    auto lookedAt = changed;
    auto lookTook = std::chrono::steady_clock::duration {};
    const auto look = [&]() -> std::optional<std::size_t> {
        lookedAt = std::chrono::steady_clock::now();
        Bitmap picture = Grab();
        lookTook = std::chrono::steady_clock::now() - lookedAt;
        if (picture.Pixels.empty() || (!pictures.empty() && same(picture, pictures.back())))
            return std::nullopt;
        changed = lookedAt;
        // Where worlds agree, the one without a hop, then the earliest hop.
        std::optional<std::size_t> found;
        for (const auto& [history, frame] : predicted)
            if (same(picture, *frame) && (!found || history < *found))
                found = history;
        pictures.push_back(std::move(picture));
        return found;
    };

    // A hop may end the game early: past its end, a prediction shows the end.
    // Reading the screen can cost more than a prediction (a sanitizer build
    // reading a scale-2 output beside busy processes: many predictions), so
    // it takes at most half the time, and the predictions, a bounded amount
    // of work, are not held to the timeout: it bounds the wait for the screen.
    for (int tick = shown + LatestHop + 1; tick <= shown + 40; ++tick) {
        for (std::size_t history = 0; history < histories.size(); ++history) {
            if (std::chrono::steady_clock::now() - lookedAt >= std::max<std::chrono::steady_clock::duration>(20ms, 2 * lookTook))
                if (const auto found = look())
                    return seenIn(*found);
            const Bitmap& frame = Prediction(histories[history], tick).Frame;
            predicted.emplace_back(history, &frame);
            for (const Bitmap& picture : pictures)
                if (same(picture, frame))
                    return seenIn(history);
        }
    }
    // Every prediction is made: the screen is read until it shows one, or
    // comes to rest at an end, which tells with any opening for pair 1.
    const auto until = std::chrono::steady_clock::now() + timeout;
    bool endTried = false;
    while (std::chrono::steady_clock::now() < until) {
        if (const auto found = look())
            return seenIn(*found);
        if (!pictures.empty() && lookedAt - changed > 700ms && !endTried) {
            endTried = true;
            for (std::size_t history = 0; history < histories.size(); ++history)
                if (MatchEnd(pictures.back(), { histories[history] }))
                    return seenIn(history);
        }
        if (changed == lookedAt)
            endTried = false;
        std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
}
