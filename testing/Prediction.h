#pragma once

// What the screen must show, worked out from the game rules and the window's
// layout rather than recorded from a run: the world is stepped with Tick and
// painted as the window paints it.

#include <Graphics.h>
#include <World.h>

#include <vector>

// More ticks than a game without input, or with a few hops, can last.
inline constexpr int LongestGameTicks = 200;

struct Script {
    // Ticks before which the bird hops: 5 means after tick 4, before tick 5.
    std::vector<int> HopBefore {};
    // The openings drawn, in order.
    std::vector<int32_t> Openings {};
    // The window's final size, and the first tick that sees it; before it the
    // window has its first size.
    PlayArea Area { 552, 466 };
    int ResizedBefore { 1 };

    bool operator==(const Script& other) const
    {
        return HopBefore == other.HopBefore && Openings == other.Openings && Area.Width == other.Area.Width
            && Area.Height == other.Area.Height && ResizedBefore == other.ResizedBefore;
    }
};

struct Outcome {
    int Ticks { 0 }; // ticks run; the last one asked for the stop when Stopped
    bool Stopped { false };
    Body Bird;
    Body Pipes[5]; // by slot, 1 to 4
    Bitmap Frame;
};

// Runs the script for at most maxTicks ticks, or until the game stops.
Outcome Predict(const Script& script, int maxTicks);

// The world of an outcome painted at another client size, as a fresh full
// repaint of the window at that size would show it.
Bitmap PaintAt(const Outcome& outcome, int32_t width, int32_t height);
