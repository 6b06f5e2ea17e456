#include "GameView.h"

std::optional<GameView> GameView::Open(XServer& x, std::chrono::milliseconds timeout)
{
    const unsigned long window = x.WaitForWindow("Quillow", timeout);
    if (!window)
        return std::nullopt;
    GameView view(x, window);
    view.PointAt(20, 200);
    return view;
}

void GameView::PointAt(int32_t x, int32_t y)
{
    const WindowGeometry geometry = X.Geometry(Window);
    X.MovePointer(geometry.X + x, geometry.Y + y);
}

void GameView::PressAt(int32_t x, int32_t y, unsigned int button)
{
    PointAt(x, y);
    X.Click(button);
}
