#include "PredictedView.h"

#include <thread>

using namespace std::chrono_literals;

std::optional<Bitmap> PredictedView::WaitForFrozenFrame(std::chrono::milliseconds timeout)
{
    Bitmap last = Grab();
    auto sameSince = std::chrono::steady_clock::now();
    const auto until = sameSince + timeout;
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(20ms);
        Bitmap now = Grab();
        // A picture that cannot be read is not at rest.
        if (now.Pixels.empty() || now.Pixels != last.Pixels || now.Width != last.Width) {
            last = std::move(now);
            sameSince = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - sameSince > 700ms) {
            return last;
        }
    }
    return std::nullopt;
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
    std::vector<Script> histories { Script {} };
    for (int tick = shown + 1; tick <= shown + 6; ++tick)
        histories.push_back({ .HopBefore = { tick } });
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        const Bitmap picture = Grab();
        // A hop may end the game early: past its end, a prediction shows the end.
        for (const Script& history : histories)
            for (int tick = shown + 7; tick <= shown + 40; ++tick) {
                const Bitmap& predicted = Prediction(history, tick).Frame;
                if (picture.Width == predicted.Width && picture.Pixels == predicted.Pixels)
                    return history.HopBefore.empty() ? PressSeen {} : PressSeen { history.HopBefore.front() };
            }
        std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
}
