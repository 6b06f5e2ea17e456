#pragma once

// What every platform shares of the player's choices: the scale from game
// pixels to screen pixels (from --scale, QUILLOW_SCALE or the desktop), the
// largest frame the game holds, and the rule that fits the window, its size
// and its place, into the usable area of the screen. Written once here, so the
// backends and the command line cannot come to disagree.

#include "Graphics.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The smallest and largest whole scale the player may ask for.
constexpr int MinScale = 1;
constexpr int MaxScale = 8;

// The largest client area, on each side, that the game holds a frame for:
// 1 GiB of frame. A window that large was asked for by a program or a span of
// many monitors, not by a player; given a larger one, a backend makes it this
// size and plays on, rather than end.
constexpr int32_t MaxFrameSidePx = 16384;

// What the player may choose about the platform.
struct PlatformOptions {
    // Screen pixels per game pixel; 0 lets the platform choose.
    int Scale { 0 };
};

// A scale as the player writes it: a whole number in [MinScale, MaxScale] in
// plain digits, nothing before or after. Anything else is no scale at all.
std::optional<int> ParseScale(std::string_view text);

// The scale QUILLOW_SCALE asks for, given its value (null when unset). A value
// that is set but is no scale is ignored, as GNU programs ignore a bad
// environment value, and warning then holds one line saying so.
std::optional<int> ScaleFromEnvironment(const char* value, std::string& warning);

// QUILLOW_SCALE's value, where the platform has an environment for the player
// to set it in; null when it is unset, or where there is none. Defined by each
// platform.
const char* ScaleVariable();

// The player's scale if there is one, else the desktop's, kept in range.
int ChooseScale(const PlatformOptions& options, int desktopScale);

// Where the window opens and how large it is, in screen pixels, and the scale
// it shows the game at.
struct WindowFit {
    int32_t Scale { 1 };
    Rect Place;
};

// Fits a client area of the given size, asked for at the given place (both in
// game pixels), into the usable area of its screen (in screen pixels; none
// when the platform cannot tell). The scale comes down until the whole window
// fits, then the place moves so that the window lies inside the usable area,
// or starts at its top-left corner where even scale 1 is larger. Neither side
// exceeds MaxFrameSidePx.
WindowFit FitWindow(Rect client, int32_t scale, std::optional<Rect> usable);
