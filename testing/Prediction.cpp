#include "Prediction.h"

#include <Compositor.h>
#include <Unit1.h>

#include <algorithm>
#include <deque>

namespace {

class ScriptedOpenings final : public OpeningSource {
public:
    explicit ScriptedOpenings(const std::vector<int32_t>& values)
        : m_values(values.begin(), values.end())
    {
    }
    int32_t Next() override
    {
        if (m_values.empty())
            return 0;
        int32_t value = m_values.front();
        m_values.pop_front();
        return value;
    }

private:
    std::deque<int32_t> m_values;
};

} // namespace

Outcome Predict(const Script& script, int maxTicks)
{
    // The form built from its layout, set up as at start-up; its boxes are the
    // bodies the rules move. Building it decodes and scales the sprites, so
    // one form serves every prediction, put back to its layout each time.
    static TForm1 form;
    static const bool created = (form.FormCreate(&form), true);
    (void)created;
    for (const ImageLayout<TForm1>& entry : Form1Layout.Images) {
        (form.*entry.Field)->Left = entry.Left;
        (form.*entry.Field)->Top = entry.Top;
    }
    form.ClientWidth = Form1Layout.ClientWidth;
    form.ClientHeight = Form1Layout.ClientHeight;
    GameWorld.Velocity = HopVelocity;
    ScriptedOpenings openings(script.Openings);
    GameWorld.Openings = &openings;

    Outcome outcome;
    PlayArea area { form.ClientWidth, form.ClientHeight };
    for (int tick = 1; tick <= maxTicks && !outcome.Stopped; ++tick) {
        if (tick >= script.ResizedBefore)
            area = script.Area;
        if (std::find(script.HopBefore.begin(), script.HopBefore.end(), tick) != script.HopBefore.end())
            Hop(GameWorld);
        outcome.Stopped = Tick(GameWorld, area) == TickOutcome::StopClock;
        outcome.Ticks = tick;
    }
    // The window shows its final size, whenever the resize came.
    area = script.Area;

    outcome.Bird = *form.Image1;
    for (int slot = 1; slot <= 4; ++slot)
        outcome.Pipes[slot] = *GameWorld.Pipes[slot];

    form.ClientWidth = area.Width;
    form.ClientHeight = area.Height;
    outcome.Frame = { area.Width, area.Height, std::vector<uint32_t>(std::size_t(area.Width) * std::size_t(area.Height)) };
    PaintForm(form, { outcome.Frame.Pixels.data(), area.Width, area.Height, area.Width });
    GameWorld.Openings = nullptr;
    return outcome;
}
