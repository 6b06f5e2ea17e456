#include "GameView.h"

#include <thread>

using namespace std::chrono_literals;

std::optional<GameView> GameView::Open(XServer& x, std::chrono::milliseconds timeout)
{
    const unsigned long window = x.WaitForWindow("Quillow", timeout);
    if (!window)
        return std::nullopt;
    GameView view(x, window);
    view.PointAt(20, 200);
    return view;
}

void GameView::PointAt(int32_t x, int32_t y)
{
    const WindowGeometry geometry = X.Geometry(Window);
    X.MovePointer(geometry.X + x, geometry.Y + y);
}

void GameView::PressAt(int32_t x, int32_t y, unsigned int button)
{
    PointAt(x, y);
    X.Click(button);
}

std::optional<Bitmap> GameView::WaitForFrozenFrame(std::chrono::milliseconds timeout)
{
    Bitmap last = X.Grab(Window);
    auto sameSince = std::chrono::steady_clock::now();
    const auto until = sameSince + timeout;
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(20ms);
        Bitmap now = X.Grab(Window);
        if (now.Pixels != last.Pixels || now.Width != last.Width) {
            last = std::move(now);
            sameSince = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - sameSince > 700ms) {
            return last;
        }
    }
    return std::nullopt;
}

const Outcome& GameView::Prediction(const Script& script, int ticks)
{
    for (const auto& [key, ticksRun, outcome] : m_predictions)
        if (ticksRun == ticks && key == script)
            return outcome;
    m_predictions.emplace_back(script, ticks, Predict(script, ticks));
    return std::get<2>(m_predictions.back());
}

int GameView::TickShown(const Bitmap& picture, const Script& script, int from, int to)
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

int GameView::WaitForTick(const Script& script, int from, std::chrono::milliseconds timeout)
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        if (const int tick = TickShown(X.Grab(Window), script, from, LongestGameTicks); tick >= 0)
            return tick;
        std::this_thread::sleep_for(5ms);
    }
    return -1;
}

std::optional<Outcome> GameView::MatchEnd(const Bitmap& picture, std::vector<Script> candidates)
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
