/*
 * Locates the game in a grab of the compositor's window by its white corner, and converts between
 * game pixels, output pixels and points on the X screen. Find stores the place in m_area, which
 * grabbing, pointing and dragging all read, so it has to succeed before they are used and again
 * after the window has moved. MoveTo and CloseButton do that themselves after their drags;
 * ResizeBy only drags.
 */
#include "CompositorView.h"

#include <X11/keysym.h>

#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr int32_t TitleBar = 24; // libdecor's, in surface units

// Gives the top-left corner of the first fully white square in reading order, or nothing when the
// picture is smaller than the square.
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

// Until it is found or measured otherwise, the client area counts as 552 x 466 game pixels, which
// is 1104 x 932 output pixels at scale 2.
CompositorView::CompositorView(XServer& x, unsigned long compositorWindow, Weston* weston, int32_t scale, int32_t panel)
    : GameView(x, compositorWindow, scale)
    , m_weston(weston)
    , m_panel(panel)
    , m_area { 0, 0, 552 * scale, 466 * scale }
{
}

bool CompositorView::Find(std::chrono::milliseconds timeout, std::function<bool(const Bitmap&)> isGame)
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
            // The place is stored before isGame is asked, because the checks passed in by MoveTo
            // and CloseButton read m_area. A rejected look therefore still leaves its corner
            // there.
            m_area.Left = corner->first;
            m_area.Top = corner->second;
            if (m_measure) {
                int32_t right = m_area.Left, bottom = m_area.Top;
                while (right < shot.Width && shot.At(right, m_area.Top) != 0)
                    ++right;
                while (bottom < shot.Height && shot.At(m_area.Left, bottom) != 0)
                    ++bottom;
                // Rounded down to whole game pixels: at scale 2, 1105 output pixels become 1104.
                m_area.Width = (right - m_area.Left) / Scale * Scale;
                m_area.Height = (bottom - m_area.Top) / Scale * Scale;
            }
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

void CompositorView::SetClientSize(int32_t width, int32_t height)
{
    m_area.Width = width * Scale;
    m_area.Height = height * Scale;
}

Bitmap CompositorView::Grab()
{
    // The grab holds the client area alone, so the game starts at 0, 0 in it and not at m_area's
    // corner.
    const Bitmap area = X.Grab(Window, m_area);
    return GamePixels(area, { 0, 0, area.Width, area.Height }, Scale);
}

Bitmap CompositorView::Screenshot() { return m_weston ? GamePixels(m_weston->Screenshot(), m_area, Scale) : Bitmap {}; }

std::pair<int32_t, int32_t> CompositorView::ScreenPoint(int32_t x, int32_t y)
{
    const WindowGeometry geometry = X.Geometry(Window);
    // Aims at the middle of the game pixel's block: at scale 2, x = 10 lies 21 output pixels right
    // of the client area's edge.
    return { geometry.X + m_area.Left + x * Scale + Scale / 2, geometry.Y + m_area.Top + y * Scale + Scale / 2 };
}

void CompositorView::RestPointer()
{
    const WindowGeometry geometry = X.Geometry(Window);
    X.MovePointer(geometry.X + 2, geometry.Y + 2);
}

void CompositorView::Drag(int32_t fromX, int32_t fromY, int32_t dx, int32_t dy, unsigned int button)
{
    const auto [x, y] = ScreenPoint(fromX, fromY);
    X.MovePointer(x, y);
    // Super goes down before the button and up after it, so the compositor sees the whole drag
    // with the key held.
    X.HoldKey(XK_Super_L, true);
    X.HoldButton(button, true);
    // Moves in eight steps and ends exactly on the full distance: 10 game pixels at scale 2 pass
    // through 2, 5, 7, 10, 12, 15, 17 and 20 output pixels.
    for (int step = 1; step <= 8; ++step)
        X.MovePointer(x + dx * Scale * step / 8, y + dy * Scale * step / 8);
    X.HoldButton(button, false);
    X.HoldKey(XK_Super_L, false);
    RestPointer();
}

bool CompositorView::MoveTo(int32_t left, int32_t top)
{
    const Rect before = m_area;
    // m_area is in output pixels and the target in game pixels, so the distance is taken in game
    // pixels, as Drag expects.
    const int32_t dx = left - before.Left / Scale;
    const int32_t dy = top - before.Top / Scale;
    if (dx == 0 && dy == 0)
        return true;
    // On the background beside the bird, which a press there would not
    // reach: the compositor takes the press for the move.
    Drag(20, 200, dx, dy, 1);
    // An empty picture means that the area is not yet drawn in whole blocks or is partly off the
    // output, so the search goes on.
    const auto moved = [&](const Bitmap& picture) {
        return m_area.Left == left * Scale && m_area.Top == top * Scale && !picture.Pixels.empty();
    };
    return Find(10s, moved);
}

void CompositorView::ResizeBy(int32_t dx, int32_t dy)
{
    // weston and KWin resize by the edges nearest the press: in the bottom-right
    // third of the window, its bottom-right corner.
    Drag(m_area.Width / Scale - 20, m_area.Height / Scale - 20, dx, dy, 3);
}

// The result is relative to the client area, so y is negative for a point in the bar above it. At
// density 120, scale 2 and a width of 1104 output pixels, it is 544, -6. When the window is not
// found lower down in time, it is -1, -1.
std::pair<int32_t, int32_t> CompositorView::CloseButton(int32_t density)
{
    // At density 180, for example, the bar is 24 * 180 / 120 = 36 output pixels high.
    const int32_t titleBar = TitleBar * density / 120; // in output pixels
    if (m_area.Top < m_panel + titleBar) {
        const Rect before = m_area;
        // The 8 extra game pixels make up for the division rounding down and leave a gap below the
        // panel.
        const int32_t down = (m_panel + titleBar - m_area.Top) / Scale + 8;
        Drag(20, 200, 0, down, 1);
        // The game has come to rest by now.
        const auto movedAtRest
            = [&](const Bitmap& picture) { return m_area.Top > before.Top && MatchEnd(picture, { Script {} }); };
        if (!Find(10s, movedAtRest))
            return { -1, -1 };
    }
    // 16 units left of the window's right edge, half-way down the bar.
    return { (m_area.Width - 16 * density / 120) / Scale, -(titleBar / 2) / Scale };
}
