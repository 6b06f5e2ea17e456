#include "Prediction.h"

#include "HeadlessGame.h"
#include "ScriptedOpenings.h"

#include <Unit1.h>

#include <algorithm>

namespace {

// The form built from its layout, set up as at start-up; its boxes are the
// bodies the rules move. Building it decodes and scales the sprites, so one
// form serves every prediction and every painting, each putting its boxes
// where it needs them.
TForm1& PaintedForm()
{
    static TForm1 form;
    static const bool created = (form.FormCreate(&form), true);
    (void)created;
    return form;
}

} // namespace

Outcome Predict(const Script& script, int maxTicks)
{
    TForm1& form = PaintedForm();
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
    GameWorld.Openings = nullptr;

    outcome.Bird = BodyOf(*form.Image1);
    for (int slot = 1; slot <= 4; ++slot)
        outcome.Pipes[slot] = BodyOf(*GameWorld.Pipes[slot]);
    // The window shows its final size, whenever the resize came.
    form.ClientWidth = script.Area.Width;
    form.ClientHeight = script.Area.Height;
    outcome.Frame = FreshPaint(form);
    return outcome;
}

Bitmap PaintAt(const Outcome& outcome, int32_t width, int32_t height)
{
    TForm1& form = PaintedForm();
    TImage* boxes[] = { nullptr, form.Image2, form.Image4, form.Image3, form.Image5 };
    for (int slot = 1; slot <= 4; ++slot) {
        boxes[slot]->Left = outcome.Pipes[slot].Left;
        boxes[slot]->Top = outcome.Pipes[slot].Top;
    }
    form.Image1->Left = outcome.Bird.Left;
    form.Image1->Top = outcome.Bird.Top;
    form.ClientWidth = width;
    form.ClientHeight = height;
    return FreshPaint(form);
}
