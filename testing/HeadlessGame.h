#pragma once

// Form1 created from its layout on the headless backend, as the program
// creates it, with the input and the time the caller gives it. The unit tests
// of the game and the frame benchmarks run the whole window this way.

#include <Application.h>
#include <BackendHeadless.h>
#include <Unit1.h>

#include <cstdint>

// The events a player and a window manager cause, as a backend reports them.
PlatformEvent KeyEvent(uint16_t key, TShiftState shift = {});
PlatformEvent PressEvent(int32_t x, int32_t y, TMouseButton button);
PlatformEvent ResizeEvent(int32_t width, int32_t height);

// The form painted afresh at its client size: what a full repaint of the
// window shows for the world as it is.
Bitmap FreshPaint(const TForm& form);

class HeadlessGame {
public:
    HeadlessGame();
    HeadlessGame(const HeadlessGame&) = delete;
    HeadlessGame& operator=(const HeadlessGame&) = delete;

    // Queues the event and runs one turn of the loop; false when the loop
    // would end there.
    [[nodiscard]] bool Send(const PlatformEvent& event);

    // Runs the loop until the clock has ticked n more times or stopped, and
    // returns the ticks run. Every tick moves every pipe, so a pipe that moved
    // tells a tick happened.
    int RunTicks(int n);

    TApplication App;
    HeadlessBackend* Backend { nullptr };
};
