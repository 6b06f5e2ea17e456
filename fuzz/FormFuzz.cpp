// The game's whole form on the headless backend, with any input, any window
// sizes and any passing of time: after every turn of the loop the window
// shows exactly what a fresh paint of the world shows, at the frame's size,
// and once the game has ended nothing moves any more.

#include "FuzzCheck.h"

#include <HeadlessGame.h>
#include <PlayerChoices.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

namespace {

// Frames of at most this many pixels: every turn is compared whole.
constexpr int64_t LargestFramePixels = 1 << 16;

PlatformEvent AnyResize(FuzzedDataProvider& input)
{
    int32_t width = input.ConsumeIntegral<int32_t>();
    int32_t height = input.ConsumeIntegral<int32_t>();
    // Any size, with one side at nothing or past the largest frame, as
    // long as the frame stays small enough to compare on every turn.
    const int64_t pixels = int64_t(std::clamp(width, 0, MaxFrameSidePx)) * std::clamp(height, 0, MaxFrameSidePx);
    if (pixels > LargestFramePixels) {
        width %= 256;
        height %= 256;
    }
    return ResizeEvent(width, height);
}

TMouseButton AnyButton(FuzzedDataProvider& input)
{
    constexpr std::array buttons { TMouseButton::mbLeft, TMouseButton::mbRight, TMouseButton::mbMiddle,
        TMouseButton::mbExtra1, TMouseButton::mbExtra2 };
    return buttons[input.ConsumeIntegralInRange<std::size_t>(0, buttons.size() - 1)];
}

struct Positions {
    std::array<Rect, 5> Boxes {}; // Image1 to Image5

    explicit Positions(const TForm1& form)
        : Boxes { form.Image1->BoundsRect(), form.Image2->BoundsRect(), form.Image3->BoundsRect(),
            form.Image4->BoundsRect(), form.Image5->BoundsRect() }
    {
    }
    bool operator==(const Positions&) const = default;
};

void CheckShownIsFresh(const HeadlessGame& game)
{
    const Bitmap& shown = game.Backend->Shown();
    const Bitmap fresh = FreshPaint(*Form1);
    FUZZ_CHECK(shown.Width == fresh.Width && shown.Height == fresh.Height);
    FUZZ_CHECK(shown.Pixels == fresh.Pixels);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    HeadlessGame game;
    CheckShownIsFresh(game);
    std::optional<Positions> atEnd;
    for (int turn = 0; turn < 400 && input.remaining_bytes() > 0; ++turn) {
        bool goingOn = true;
        switch (input.ConsumeIntegralInRange<int>(0, 7)) {
        case 0:
            goingOn = game.Send(KeyEvent(input.ConsumeIntegral<uint16_t>(),
                { input.ConsumeBool(), input.ConsumeBool(), input.ConsumeBool() }));
            break;
        case 1: {
            // Mostly on the frame, now and then anywhere.
            const bool anywhere = input.ConsumeBool();
            const int32_t x = anywhere ? input.ConsumeIntegral<int32_t>() : input.ConsumeIntegralInRange<int32_t>(0, Form1->ClientWidth);
            const int32_t y = anywhere ? input.ConsumeIntegral<int32_t>() : input.ConsumeIntegralInRange<int32_t>(0, Form1->ClientHeight);
            goingOn = game.Send(PressEvent(x, y, AnyButton(input)));
            break;
        }
        case 2:
            goingOn = game.Send(AnyResize(input));
            break;
        case 3:
            goingOn = game.Send({ PlatformEvent::Kind::Exposed });
            break;
        case 4:
            // Time passes, up to a stall of seconds, before the next turn.
            game.Backend->AdvanceMs(input.ConsumeIntegralInRange<int64_t>(0, 5000));
            goingOn = game.App.HandleMessage();
            break;
        case 5:
            goingOn = game.Send({ PlatformEvent::Kind::Quit });
            FUZZ_CHECK(!goingOn);
            break;
        default:
            // The next tick; with the clock stopped and nothing queued, the
            // headless window counts as closed.
            goingOn = game.App.HandleMessage();
            break;
        }
        CheckShownIsFresh(game);
        if (atEnd)
            FUZZ_CHECK(Positions(*Form1) == *atEnd);
        else if (!Form1->Timer1->Enabled)
            atEnd.emplace(*Form1);
        if (!goingOn)
            break;
    }
    return 0;
}
