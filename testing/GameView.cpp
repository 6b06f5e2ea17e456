/*
 * Finds the game's window, points and clicks in it, and reads its picture back, converting between
 * game pixels and screen pixels. PressAt goes through PointAt, and that through ScreenPoint, which
 * is virtual, so an override redirects both.
 */
#include "GameView.h"

Bitmap GamePixels(const Bitmap& screen, const Rect& area, int32_t scale)
{
    if (scale < 1 || area.IsEmpty() || area.Left < 0 || area.Top < 0 || area.Right() > screen.Width
        || area.Bottom() > screen.Height)
        return {};
    // The division drops an incomplete last block: 101 screen pixels at scale 2 give 50 game
    // pixels.
    Bitmap picture { area.Width / scale, area.Height / scale, {} };
    picture.Pixels.resize(std::size_t(picture.Width) * std::size_t(picture.Height));
    for (int32_t y = 0; y < picture.Height; ++y) {
        for (int32_t x = 0; x < picture.Width; ++x) {
            // The block's top left pixel stands for the whole block once the others are found
            // equal to it.
            const uint32_t pixel = screen.At(area.Left + x * scale, area.Top + y * scale);
            for (int32_t dy = 0; dy < scale; ++dy)
                for (int32_t dx = 0; dx < scale; ++dx)
                    if (screen.At(area.Left + x * scale + dx, area.Top + y * scale + dy) != pixel)
                        return {};
            picture.Pixels[std::size_t(y) * std::size_t(picture.Width) + std::size_t(x)] = pixel;
        }
    }
    return picture;
}

std::optional<GameView> GameView::Open(XServer& x, std::chrono::milliseconds timeout, int32_t scale)
{
    const unsigned long window = x.WaitForWindow("Quillow", timeout);
    if (!window)
        return std::nullopt;
    GameView view(x, window, scale);
    view.PointAt(20, 200);
    return view;
}

Bitmap GameView::Grab()
{
    if (Scale == 1)
        return X.Grab(Window);
    const Bitmap screen = X.Grab(Window);
    return GamePixels(screen, { 0, 0, screen.Width, screen.Height }, Scale);
}

std::pair<int32_t, int32_t> GameView::ScreenPoint(int32_t x, int32_t y)
{
    // Read on every call, so the point follows a window that has moved.
    const WindowGeometry geometry = X.Geometry(Window);
    // Half a block more reaches its middle: x 20 at scale 2 is 41 past geometry.X.
    return { geometry.X + x * Scale + Scale / 2, geometry.Y + y * Scale + Scale / 2 };
}

void GameView::PointAt(int32_t x, int32_t y)
{
    const auto [screenX, screenY] = ScreenPoint(x, y);
    X.MovePointer(screenX, screenY);
}

void GameView::PressAt(int32_t x, int32_t y, unsigned int button)
{
    PointAt(x, y);
    X.Click(button);
}
