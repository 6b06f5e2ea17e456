/*
 * Drives the game's form without a screen: events are built here, queued on the backend and
 * handled by the application one turn at a time. The constructor gives App its backend before
 * creating Form1, and Send and RunTicks then work on those.
 */
#include "HeadlessGame.h"

#include <Compositor.h>

#include <memory>
#include <vector>

PlatformEvent KeyEvent(uint16_t key, TShiftState shift)
{
    PlatformEvent event { PlatformEvent::Kind::KeyDown };
    event.Key = key;
    event.Shift = shift;
    return event;
}

PlatformEvent PressEvent(int32_t x, int32_t y, TMouseButton button)
{
    PlatformEvent event { PlatformEvent::Kind::MouseDown };
    event.X = x;
    event.Y = y;
    event.Button = button;
    return event;
}

PlatformEvent ResizeEvent(int32_t width, int32_t height)
{
    // A resize carries the new width in X and the new height in Y.
    PlatformEvent event { PlatformEvent::Kind::Resized };
    event.X = width;
    event.Y = height;
    return event;
}

Bitmap FreshPaint(const TForm& form)
{
    const int32_t width = form.ClientWidth;
    const int32_t height = form.ClientHeight;
    Bitmap frame { width, height, std::vector<uint32_t>(std::size_t(width) * std::size_t(height)) };
    PaintForm(form, { frame.Pixels.data(), width, height, width });
    return frame;
}

HeadlessGame::HeadlessGame()
{
    auto backend = std::make_unique<HeadlessBackend>();
    // Taken before the move, which leaves the unique_ptr empty; this pointer does not own the
    // backend.
    Backend = backend.get();
    App.Initialize(std::move(backend));
    App.CreateForm(Form1);
}

bool HeadlessGame::Send(const PlatformEvent& event)
{
    Backend->Queue(event);
    return App.HandleMessage();
}

int HeadlessGame::RunTicks(int n)
{
    int ticks = 0;
    while (ticks < n && Form1->Timer1->Enabled) {
        const int32_t before = Form1->Image4->Left;
        if (!App.HandleMessage())
            break;
        // A turn that leaves Image4 in place adds nothing, so one tick may take several turns.
        ticks += Form1->Image4->Left != before;
    }
    return ticks;
}
