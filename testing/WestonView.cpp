/*
 * Looks for the game's white top-left corner in grabs of weston's window and keeps the client area
 * in m_area, in output pixels, which are game pixels times Scale. Grabs, pointer positions and
 * drags are all worked out from m_area, so Find has to succeed before they mean anything. A drag
 * does not itself update m_area: MoveTo and CloseButton call Find again afterwards, while a resize
 * needs SetClientSize from the caller.
 */
#include "WestonView.h"

#include <X11/keysym.h>

#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr int32_t TitleBar = 24; // libdecor's, in surface units
constexpr int32_t Panel = 32; // weston's, at the top of its output

// Tries each position in reading order and leaves a block at its first pixel that is not white. A
// shot smaller than the block, or an empty one, gives nothing.
std::optional<std::pair<int32_t, int32_t>> FirstWhiteBlock(const Bitmap& shot, int32_t side)
{
    for (int32_t y = 0; y + side <= shot.Height; ++y) {
        for (int32_t x = 0; x + side <= shot.Width; ++x) {
            bool white = true;
            for (int32_t dy = 0; white && dy < side; ++dy)
                for (int32_t dx = 0; white && dx < side; ++dx)
                    white = shot.At(x + dx, y + dy) == 0xFFFFFF;
            if (white)
                return std::pair { x, y };
        }
    }
    return std::nullopt;
}

} // namespace

WestonView::WestonView(XServer& x, unsigned long westonWindow, Weston& weston, int32_t scale)
    : GameView(x, westonWindow, scale)
    , m_weston(weston)
    , m_area { 0, 0, 552 * scale, 466 * scale }
{
}

bool WestonView::Find(std::chrono::milliseconds timeout, std::function<bool(const Bitmap&)> isGame)
{
    if (!isGame)
        isGame = [this](const Bitmap& picture) {
            return TickShown(picture, {}, 0, LongestGameTicks) >= 0 || MatchEnd(picture, { Script {} });
        };
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        const Bitmap shot = X.Grab(Window);
        const auto corner = FirstWhiteBlock(shot, 8 * Scale);
        m_lastLook = std::to_string(shot.Width) + " x " + std::to_string(shot.Height) + " output, ";
        if (corner) {
            // Stored before isGame is asked, since the conditions passed by MoveTo and CloseButton
            // read the new place from m_area. After a failed Find it therefore holds the last
            // corner seen, accepted or not. The size is left as it was.
            m_area.Left = corner->first;
            m_area.Top = corner->second;
            const Bitmap picture = GamePixels(shot, m_area, Scale);
            if (isGame(picture))
                return true;
            m_lastLook += "white corner at " + std::to_string(corner->first) + ", " + std::to_string(corner->second)
                + (picture.Pixels.empty() ? ", not in blocks of one colour or not all on the output"
                                          : ", no frame the rules allow");
        } else {
            m_lastLook += "no white corner";
        }
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

void WestonView::SetClientSize(int32_t width, int32_t height)
{
    m_area.Width = width * Scale;
    m_area.Height = height * Scale;
}

Bitmap WestonView::Grab()
{
    // Only the client area is read from the X server, so the picture's own origin is its corner.
    // Screenshot gets the whole output and has to pass m_area instead.
    const Bitmap area = X.Grab(Window, m_area);
    return GamePixels(area, { 0, 0, area.Width, area.Height }, Scale);
}

Bitmap WestonView::Screenshot() { return GamePixels(m_weston.Screenshot(), m_area, Scale); }

std::pair<int32_t, int32_t> WestonView::ScreenPoint(int32_t x, int32_t y)
{
    const WindowGeometry geometry = X.Geometry(Window);
    // Half a Scale more aims at the middle of the game pixel's block: at scale 2, with Left 100, x
    // = 20 gives 100 + 40 + 1 = 141 from the window's left edge.
    return { geometry.X + m_area.Left + x * Scale + Scale / 2, geometry.Y + m_area.Top + y * Scale + Scale / 2 };
}

void WestonView::RestPointer()
{
    const WindowGeometry geometry = X.Geometry(Window);
    X.MovePointer(geometry.X + 2, geometry.Y + 2);
}

void WestonView::Drag(int32_t fromX, int32_t fromY, int32_t dx, int32_t dy, unsigned int button)
{
    const auto [x, y] = ScreenPoint(fromX, fromY);
    X.MovePointer(x, y);
    // Super goes down before the button and comes up after it, so that weston, not the game, takes
    // the press and the release.
    X.HoldKey(XK_Super_L, true);
    X.HoldButton(button, true);
    // Multiplied before dividing, so that the last step lands exactly on the target: dx = 10 at
    // scale 2 gives 2, 5, 7, 10, 12, 15, 17, 20.
    for (int step = 1; step <= 8; ++step)
        X.MovePointer(x + dx * Scale * step / 8, y + dy * Scale * step / 8);
    X.HoldButton(button, false);
    X.HoldKey(XK_Super_L, false);
    RestPointer();
}

bool WestonView::MoveTo(int32_t left, int32_t top)
{
    const Rect before = m_area;
    const int32_t dx = left - before.Left / Scale;
    const int32_t dy = top - before.Top / Scale;
    if (dx == 0 && dy == 0)
        return true;
    // On the background beside the bird, which a press there would not
    // reach: weston takes the press for the move.
    Drag(20, 200, dx, dy, 1);
    // Find may see the window still on its way, so only the exact target is accepted, with a
    // picture that could be read there.
    const auto moved = [&](const Bitmap& picture) {
        return m_area.Left == left * Scale && m_area.Top == top * Scale && !picture.Pixels.empty();
    };
    return Find(10s, moved);
}

// m_area keeps the old size until SetClientSize is called, and Grab goes on reading the old
// rectangle until then.
void WestonView::ResizeBy(int32_t dx, int32_t dy)
{
    // weston resizes by the edges nearest the press: in the bottom-right
    // third of the window, its bottom-right corner.
    Drag(m_area.Width / Scale - 20, m_area.Height / Scale - 20, dx, dy, 3);
}

std::pair<int32_t, int32_t> WestonView::CloseButton()
{
    // At scale 2 the limit is 112 output pixels. A Top of 60 is moved down by 64 - 30 = 34 game
    // pixels to 128, which leaves the title bar 8 game pixels clear of the panel.
    if (m_area.Top < (Panel + TitleBar) * Scale) {
        const Rect before = m_area;
        const int32_t down = Panel + TitleBar + 8 - m_area.Top / Scale;
        Drag(20, 200, 0, down, 1);
        // The game has come to rest by now.
        const auto movedAtRest
            = [&](const Bitmap& picture) { return m_area.Top > before.Top && MatchEnd(picture, { Script {} }); };
        if (!Find(10s, movedAtRest))
            return { -1, -1 };
    }
    // Counted from the client area's corner, as ScreenPoint expects, so y is negative in the title
    // bar: a width of 552 gives 536, -12. The failure value above is -1, -1.
    return { m_area.Width / Scale - 16, -TitleBar / 2 };
}
