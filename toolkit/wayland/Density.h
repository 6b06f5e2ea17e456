#pragma once

// The arithmetic of a Wayland window's three sizes, kept apart from the
// protocol so that it can be checked alone: the window in surface units (the
// compositor's logical pixels), its buffer in output pixels, density / 120
// times larger, and the frame in game pixels, scale times smaller than the
// buffer. Densities are in 120ths, as wp_fractional_scale_v1 gives them: 120
// is an ordinary output, 240 one of scale 2, 180 a scale of 1.5.

#include <cstdint>

namespace Density {

inline constexpr int32_t Denominator = 120;

// Output pixels for a length in surface units, rounded half away from zero,
// as the fractional scale protocol asks.
constexpr int32_t BufferPixels(int32_t units, int32_t density)
{
    return int32_t((int64_t(units) * density + Denominator / 2) / Denominator);
}

// The fewest surface units whose buffer holds the given output pixels.
constexpr int32_t UnitsHolding(int32_t pixels, int32_t density)
{
    return int32_t((int64_t(pixels) * Denominator + density - 1) / density);
}

// The fewest surface units that are a whole number of output pixels: 1 at
// whole scales, 2 at 1.5 (3 pixels), 4 at 1.25 and 1.75 (5 and 7 pixels). A
// window of such lengths covers whole output pixels wherever the compositor
// places it, so its buffer is shown one pixel on one pixel; a window between
// them is resampled where it stands at a fractional position (KWin squeezes
// 553 columns into 552 at 1.25). Densities whose step would be coarser than
// MaxWholeStep units (a scale of 1.01 needs 120) are left at 1: the window
// would jump too far on each resize to be worth it.
inline constexpr int32_t MaxWholeStep = 8;

constexpr int32_t WholeStep(int32_t density)
{
    int32_t a = density < 1 ? 1 : density, b = Denominator;
    while (b != 0) {
        const int32_t rest = a % b;
        a = b;
        b = rest;
    }
    const int32_t step = Denominator / a;
    return step > MaxWholeStep ? 1 : step;
}

// The fewest surface units, in whole steps, whose buffer holds the given
// output pixels: the window's first size.
constexpr int32_t WholeUnitsHolding(int32_t pixels, int32_t density)
{
    const int32_t step = WholeStep(density);
    return (UnitsHolding(pixels, density) + step - 1) / step * step;
}

// The most surface units, in whole steps, within the given units, and never
// fewer than one step: the window's size when the compositor proposes one (a
// configure may be answered with a smaller size, as terminals do to keep
// whole character cells).
constexpr int32_t WholeUnitsWithin(int32_t units, int32_t density)
{
    const int32_t step = WholeStep(density);
    return units < step ? step : units / step * step;
}

// A side of the frame, in game pixels: the side wanted, but never more than
// its buffer holds in whole blocks of scale output pixels, nor less than 1.
constexpr int32_t FrameSide(int32_t wanted, int32_t bufferPixels, int32_t scale)
{
    const int32_t held = bufferPixels / (scale < 1 ? 1 : scale);
    const int32_t side = wanted < held ? wanted : held;
    return side < 1 ? 1 : side;
}

// The whole scale nearest the density, at least 1: what the game draws its
// pixels as, in blocks, where the player chose none. At 1.5, 2; at 1.25, 1.
constexpr int32_t NearestWholeScale(int32_t density)
{
    const int32_t scale = (density + Denominator / 2) / Denominator;
    return scale < 1 ? 1 : scale;
}

// The game pixel under a point of the surface, in units, kept inside a frame
// of `side` game pixels: a press in the last few pixels beyond the frame's
// last whole game pixel counts as on that pixel.
constexpr int32_t GamePixelAt(double units, int32_t density, int32_t scale, int32_t side)
{
    const double pixels = units * density / Denominator / scale;
    const int32_t pixel = pixels < 0 ? 0 : int32_t(pixels);
    return pixel < side ? pixel : side - 1;
}

} // namespace Density
