// The arithmetic of scales, of fitting the window into the usable area and of
// a Wayland output's density, with any geometry a platform could report: the
// results stay in range and mean what they promise, and nothing overflows.

#include "FuzzCheck.h"

#include <Density.h>
#include <PlayerChoices.h>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace {

Rect AnyRect(FuzzedDataProvider& input)
{
    return { input.ConsumeIntegral<int32_t>(), input.ConsumeIntegral<int32_t>(), input.ConsumeIntegral<int32_t>(),
        input.ConsumeIntegral<int32_t>() };
}

// One side of the fit: the window's span [start, start + length) against the
// usable span [low, low + room), in 64 bits.
void CheckSpan(int64_t start, int64_t length, int64_t low, int64_t room)
{
    // The window's far edge is a number: Place.Right() cannot overflow.
    FUZZ_CHECK(start + length <= INT32_MAX);
    // Inside the usable span wherever it fits there with its far edge in
    // range; otherwise at the span's start (or as near as its far edge lets).
    const int64_t end = std::min(low + room, int64_t(INT32_MAX));
    if (length <= end - low)
        FUZZ_CHECK(start >= low && start + length <= end);
    else
        FUZZ_CHECK(start == std::min(low, int64_t(INT32_MAX) - length));
}

void CheckFit(FuzzedDataProvider& input)
{
    const Rect client = AnyRect(input);
    const int32_t scale = input.ConsumeIntegral<int32_t>();
    std::optional<Rect> usable;
    if (input.ConsumeBool())
        usable = AnyRect(input);
    const WindowFit fit = FitWindow(client, scale, usable);

    FUZZ_CHECK(fit.Scale >= MinScale && fit.Scale <= MaxScale);
    FUZZ_CHECK(fit.Scale <= std::max(MinScale, scale));
    FUZZ_CHECK(fit.Place.Width >= 1 && fit.Place.Width <= MaxFrameSidePx);
    FUZZ_CHECK(fit.Place.Height >= 1 && fit.Place.Height <= MaxFrameSidePx);
    const int64_t width = std::max(1, client.Width);
    const int64_t height = std::max(1, client.Height);
    FUZZ_CHECK(fit.Place.Width == std::min<int64_t>(width * fit.Scale, MaxFrameSidePx));
    FUZZ_CHECK(fit.Place.Height == std::min<int64_t>(height * fit.Scale, MaxFrameSidePx));
    if (!usable || usable->IsEmpty())
        return;
    // The largest scale, up to the one asked for, at which the window fits.
    const auto fits = [&](int64_t s) { return width * s <= usable->Width && height * s <= usable->Height; };
    if (fit.Scale > 1)
        FUZZ_CHECK(fits(fit.Scale));
    if (fit.Scale < std::clamp(scale, MinScale, MaxScale))
        FUZZ_CHECK(!fits(fit.Scale + 1));
    CheckSpan(fit.Place.Left, fit.Place.Width, usable->Left, usable->Width);
    CheckSpan(fit.Place.Top, fit.Place.Height, usable->Top, usable->Height);
}

void CheckChosenScale(FuzzedDataProvider& input)
{
    const PlatformOptions options { .Scale = input.ConsumeIntegral<int>() };
    const int desktop = input.ConsumeIntegral<int>();
    const int scale = ChooseScale(options, desktop);
    FUZZ_CHECK(scale >= MinScale && scale <= MaxScale);
    if (options.Scale >= MinScale && options.Scale <= MaxScale)
        FUZZ_CHECK(scale == options.Scale);
}

// Densities as the Wayland backend keeps them (from 1 to MaxScale, in 120ths);
// lengths as any configure event or buffer could give them.
void CheckDensity(FuzzedDataProvider& input)
{
    const int32_t density = input.ConsumeIntegralInRange<int32_t>(Density::Denominator, MaxScale * Density::Denominator);
    const int32_t whole = Density::NearestWholeScale(density);
    FUZZ_CHECK(whole >= 1 && whole <= MaxScale);
    FUZZ_CHECK(2 * std::abs(whole * Density::Denominator - density) <= Density::Denominator);

    // The units that hold a buffer of the pixels: they do, and two fewer
    // would not. (One fewer sometimes would: the buffer's size is rounded,
    // and at 121, 60 units make a buffer of 61 pixels, so the 61 units that
    // UnitsHolding gives for 61 pixels are one more than needed.)
    const int32_t pixels = input.ConsumeIntegralInRange<int32_t>(0, MaxFrameSidePx * MaxScale);
    const int32_t units = Density::UnitsHolding(pixels, density);
    FUZZ_CHECK(units >= 0);
    FUZZ_CHECK(Density::BufferPixels(units, density) >= pixels);
    if (units > 1)
        FUZZ_CHECK(Density::BufferPixels(units - 2, density) < pixels);
    // Any length in units whose buffer is a number: the buffer grows with it.
    constexpr int32_t Longest = INT32_MAX / MaxScale - 1;
    const int32_t anyUnits = input.ConsumeIntegralInRange<int32_t>(-Longest, Longest);
    FUZZ_CHECK(Density::BufferPixels(anyUnits, density) <= Density::BufferPixels(anyUnits + 1, density));

    // A point of the surface, anywhere wl_fixed_t can put it, lands on a game
    // pixel of the frame, and a point further right on one no further left.
    const int32_t scale = input.ConsumeIntegralInRange<int32_t>(MinScale, MaxScale);
    const int32_t side = input.ConsumeIntegralInRange<int32_t>(1, MaxFrameSidePx);
    const double at = input.ConsumeIntegral<int32_t>() / 256.0;
    const double further = at + input.ConsumeIntegralInRange<uint32_t>(0, UINT32_MAX) / 256.0;
    const int32_t pixel = Density::GamePixelAt(at, density, scale, side);
    FUZZ_CHECK(pixel >= 0 && pixel < side);
    if (further <= INT32_MAX / 256.0)
        FUZZ_CHECK(Density::GamePixelAt(further, density, scale, side) >= pixel);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    CheckFit(input);
    CheckChosenScale(input);
    CheckDensity(input);
    return 0;
}
