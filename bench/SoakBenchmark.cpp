// The real program kept alive for a long time, from outside, as a player
// would: its picture is read back after every tick, the world is worked out
// from it, and the autopilot says when to press the space bar. Now and then
// the window is resized. At the start and at the end it prints what the
// kernel says of the game (memory, descriptors, threads, CPU) and how late the
// ticks showed, so that a leak or a slow drift shows as a difference.
//
//     soak [--platform x11|wayland] [--seconds N] [--resize-every S]
//
// On X11 the game runs on an X server of its own; on Wayland under weston,
// itself on an X server of its own. Not a test: it prints figures, and exits
// with 1 only when it could not keep the game going.

#include <Autopilot.h>
#include <ChildProcess.h>
#include <GamePictures.h>
#include <GameView.h>
#include <PrivateXServer.h>
#include <ProcessAccounts.h>
#include <Programs.h>
#include <Weston.h>
#include <CompositorView.h>
#include <XServer.h>

#include <World.h>

#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// The window's sizes the soak goes through, in game pixels: none so narrow
// that a pair coming back at the right edge is inside the autopilot's
// horizon at once, nor so tall or short that the pipes' painted rows miss the
// rows the world is read from.
constexpr std::array<std::pair<int32_t, int32_t>, 6> Sizes { { { 552, 466 }, { 640, 520 }, { 600, 440 }, { 700, 500 }, { 520, 480 }, { 580, 540 } } };

// weston's output, on the X server's 1280 x 1024 screen: room for the window
// at every size above, wherever weston places it.
constexpr std::pair<int32_t, int32_t> WestonOutput { 1200, 960 };

bool Background(uint32_t pixel) { return RedOf(pixel) > 230 && GreenOf(pixel) > 230 && BlueOf(pixel) > 230; }

bool PaintedAt(const Bitmap& picture, int32_t x, int32_t y)
{
    return x >= 0 && y >= 0 && x < picture.Width && y < picture.Height && !Background(picture.At(x, y));
}

// The world as the game holds it, followed from its start: the pipes move by
// the rules, which need no input, and what only the picture can tell (the
// bird's height, the openings drawn) is read from it.
class FollowedWorld {
public:
    FollowedWorld()
    {
        const Outcome start = Predict({}, 0);
        m_bird = start.Bird;
        for (int slot = 1; slot <= PipeSlots::Count; ++slot)
            m_pipes[slot] = start.Pipes[slot];
        Bind(m_world, m_bird, m_pipes);
        m_world.Openings = &m_openings;
    }

    World& Get() { return m_world; }
    PlayArea Area { 552, 466 };

    // How many ticks the picture is past the world as followed: the pipes'
    // painted left edges, moved by 10 pixels a tick, say it. Nothing when
    // no count from 0 to 20 matches where they are.
    std::optional<int> TicksShown(const Bitmap& picture) const
    {
        for (int ticks = 0; ticks <= 20; ++ticks) {
            World moved = m_world;
            Body bird = m_bird;
            std::array<Body, 5> pipes = m_pipes;
            Bind(moved, bird, pipes);
            NoOpenings none;
            moved.Openings = &none;
            std::array<bool, 3> unknown = m_unknownOpening;
            for (int i = 0; i < ticks; ++i) {
                const std::array<int32_t, 3> lefts { 0, pipes[1].Left, pipes[2].Left };
                (void)Tick(moved, Area);
                for (int pair = 1; pair <= PipeSlots::PairCount; ++pair)
                    unknown[pair] = unknown[pair] || pipes[pair].Left > lefts[pair];
            }
            if (PipesMatch(picture, pipes, unknown))
                return ticks;
        }
        return std::nullopt;
    }

    // Steps the followed world by the ticks shown, with the bird's height and
    // the openings of the pairs that came back as the picture has them.
    void Advance(const Bitmap& picture, int ticks)
    {
        const int32_t before = m_bird.Top;
        const int32_t velocity = m_world.Velocity;
        for (int i = 0; i < ticks; ++i) {
            const std::array<int32_t, 3> lefts { 0, m_pipes[1].Left, m_pipes[2].Left };
            (void)Tick(m_world, Area);
            for (int pair = 1; pair <= PipeSlots::PairCount; ++pair)
                if (m_pipes[pair].Left > lefts[pair])
                    m_unknownOpening[pair] = true;
        }
        if (const auto top = BirdPictureTop(picture, BirdSprite())) {
            m_bird.Top = *top - BirdPictureOffset;
            // One tick: the rise says the velocity (a hop or not); over more,
            // a hop between them cannot be told apart, and none is assumed.
            const int32_t rise = before - m_bird.Top;
            if (ticks == 1 && (4 - rise) % 3 == 0)
                m_world.Velocity = (4 - rise) / 3;
            else
                m_world.Velocity = velocity + ticks;
        }
        ReadOpenings(picture);
    }

    // How far behind the pair ahead the next pair to come back would come,
    // in the window's width given: a width changed while one pair has come
    // back and the other has not moves the two closer or further apart, and
    // pairs too close leave the bird no way through.
    int32_t GapWithWidth(int32_t width) const
    {
        const bool firstLeads = m_pipes[1].Left < m_pipes[2].Left;
        const Body& next = m_pipes[firstLeads ? 1 : 2];
        const Body& ahead = m_pipes[firstLeads ? 2 : 1];
        const int32_t ticks = next.Left / PipeStepPx + 1;
        return width - (ahead.Left - ticks * PipeStepPx);
    }

    bool OpeningsKnown() const { return !m_unknownOpening[1] && !m_unknownOpening[2]; }

    // True while no pair can come back within the next few ticks: a resize
    // then lands before either pair is placed at the right edge.
    bool FarFromRecycling() const { return m_pipes[1].Left >= 60 && m_pipes[2].Left >= 60; }

private:
    // Where the bird's picture sits in its box: one pixel down, centred.
    static constexpr int32_t BirdPictureOffset = 1;

    struct NoOpenings final : OpeningSource {
        int32_t Next() override { return 50; }
    };

    static void Bind(World& world, Body& bird, std::array<Body, 5>& pipes)
    {
        world.Bird = &bird;
        for (int slot = 1; slot <= PipeSlots::Count; ++slot)
            world.Pipes[slot] = &pipes[slot];
    }

    // Each pipe's painted left edge where the followed world has it, on a
    // row inside it: the sprite leaves its first few columns white, so the
    // box's column 2 is background and column 8 is painted, where the bird
    // covers neither. The lower pipes are looked at 40 rows below their top,
    // the upper ones near the top of the picture, which they always reach.
    // A lower pipe whose opening is not known yet is left out: only its left
    // edge is known, not the rows it covers.
    bool PipesMatch(const Bitmap& picture, const std::array<Body, 5>& pipes, const std::array<bool, 3>& unknown) const
    {
        int matched = 0;
        for (int slot = 1; slot <= PipeSlots::Count; ++slot) {
            const Body& pipe = pipes[slot];
            const bool lower = slot <= PipeSlots::PairCount;
            const int32_t y = lower ? pipe.Top + 40 : std::max(pipe.Top + 40, 4);
            const int32_t left = pipe.Left;
            if (left + 2 < 0 || left + 8 >= picture.Width || y < 0 || y >= picture.Height)
                continue; // off the picture: says nothing
            if ((lower && unknown[slot]) || (!lower && y >= pipe.Top + 200))
                continue;
            const bool underBird = left + 8 >= m_bird.Left - 2 && left + 2 < m_bird.Left + m_bird.Width + 2
                && y >= m_bird.Top - 12 && y < m_bird.Top + m_bird.Height + 12;
            if (underBird)
                continue;
            if (!PaintedAt(picture, left + 8, y) || PaintedAt(picture, left + 2, y))
                return false;
            ++matched;
        }
        return matched > 0;
    }

    // A pair that came back has a new opening: the lower pipe's painted top
    // edge, read once the pair is far enough in to be seen, gives its Top,
    // and the upper pipe follows it as the rules place it.
    void ReadOpenings(const Bitmap& picture)
    {
        for (int pair = 1; pair <= PipeSlots::PairCount; ++pair) {
            Body& lower = m_pipes[pair];
            Body& upper = m_pipes[pair + 2];
            const int32_t x = lower.Left + 12;
            if (!m_unknownOpening[pair] || x >= picture.Width)
                continue;
            for (int32_t y = Area.Height / 2 - 4; y <= Area.Height / 2 + 104 && y < picture.Height; ++y) {
                if (PaintedAt(picture, x, y) && PaintedAt(picture, x, y + 1) && PaintedAt(picture, x, y + 2)) {
                    lower.Top = y;
                    upper.Top = lower.Top - OpeningGapPx - lower.Height;
                    m_unknownOpening[pair] = false;
                    break;
                }
            }
        }
    }

    Body m_bird;
    std::array<Body, 5> m_pipes {};
    World m_world;
    NoOpenings m_openings;
    std::array<bool, 3> m_unknownOpening { false, false, false };
};

struct Sample {
    long RssKb { 0 };
    long Descriptors { 0 };
    long Threads { 0 };
    int64_t CpuNs { 0 };
    Clock::time_point At;
};

Sample Measure(int pid)
{
    Sample sample;
    sample.At = Clock::now();
    sample.RssKb = StatusKb(pid, "VmRSS");
    sample.Threads = StatusKb(pid, "Threads");
    sample.CpuNs = CpuNs(pid);
    std::error_code error;
    for (auto entry = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error);
         !error && entry != std::filesystem::directory_iterator(); entry.increment(error))
        ++sample.Descriptors;
    return sample;
}

// How late ticks showed, over a stretch of them: each one's time against a
// 100 ms grid through the earliest of them, in milliseconds. (It includes how
// long the picture took to read, a few milliseconds, the same at both ends.)
struct Lateness {
    double MeanMs { 0 };
    double P99Ms { 0 };
};

Lateness LatenessOf(const std::vector<std::pair<long, Clock::time_point>>& ticks)
{
    if (ticks.size() < 2)
        return {};
    std::vector<double> offsets;
    for (const auto& [tick, at] : ticks)
        offsets.push_back(std::chrono::duration<double, std::milli>(at - ticks.front().second).count()
            - double(tick - ticks.front().first) * 100.0);
    const double earliest = *std::min_element(offsets.begin(), offsets.end());
    for (double& offset : offsets)
        offset -= earliest;
    std::sort(offsets.begin(), offsets.end());
    Lateness result;
    for (const double offset : offsets)
        result.MeanMs += offset / double(offsets.size());
    result.P99Ms = offsets[std::min(offsets.size() - 1, std::size_t(double(offsets.size()) * 0.99))];
    return result;
}

void Print(const char* when, const Sample& sample, const Sample& previous, const Lateness& lateness)
{
    const double seconds = std::chrono::duration<double>(sample.At - previous.At).count();
    const double cpu = seconds > 0 ? double(sample.CpuNs - previous.CpuNs) / 1e9 / seconds * 100 : 0;
    std::printf("soak: %-5s rss_kb=%ld fds=%ld threads=%ld cpu_percent=%.2f tick_late_mean_ms=%.1f tick_late_p99_ms=%.1f\n",
        when, sample.RssKb, sample.Descriptors, sample.Threads, cpu, lateness.MeanMs, lateness.P99Ms);
}

} // namespace

int main(int argc, char** argv)
{
    std::string platform = "x11";
    double seconds = 60;
    double resizeEvery = 10;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--platform") == 0)
            platform = argv[i + 1];
        else if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::atof(argv[i + 1]);
        else if (std::strcmp(argv[i], "--resize-every") == 0)
            resizeEvery = std::atof(argv[i + 1]);
    }
    if (platform != "x11" && platform != "wayland") {
        std::fprintf(stderr, "usage: soak [--platform x11|wayland] [--seconds N] [--resize-every S]\n");
        return 2;
    }

    PrivateXServer server(1280, 1024);
    if (!server.Started()) {
        std::fprintf(stderr, "soak: Xvfb did not start\n");
        return 1;
    }
    std::optional<XServer> x = XServer::ConnectTo(server.Display());
    if (!x) {
        std::fprintf(stderr, "soak: cannot connect to the X server %s\n", server.Display().c_str());
        return 1;
    }
    std::unique_ptr<Weston> weston;
    std::unique_ptr<GameView> view;
    std::unique_ptr<Child> game;
    if (platform == "x11") {
        game = std::make_unique<Child>(Child::Options { .Arguments = GameCommand({ "env", "-u", "WAYLAND_DISPLAY" }),
            .Environment = { { "DISPLAY", server.Display() }, { "SDL_VIDEODRIVER", "x11" } },
            .Quiet = true });
        if (auto opened = GameView::Open(*x, 30s))
            view = std::make_unique<GameView>(std::move(*opened));
    } else {
        weston = Weston::Start(server.Display(), WestonOutput.first, WestonOutput.second, 1);
        const unsigned long westonWindow = weston ? x->WaitForWindow(Weston::WindowCaption, 10s) : 0;
        if (westonWindow) {
            // As the end-to-end tests do: the pointer leaves weston's window
            // and comes back, so that weston's pointer follows the X one.
            const WindowGeometry geometry = x->Geometry(westonWindow);
            x->MovePointer(geometry.X + geometry.Width + 16, geometry.Y + geometry.Height + 16);
            auto westonView = std::make_unique<CompositorView>(*x, westonWindow, weston.get(), 1, 32);
            westonView->RestPointer();
            Child::Options options = weston->Client(GameCommand());
            options.Quiet = true;
            game = std::make_unique<Child>(options);
            if (westonView->Find(60s))
                view = std::move(westonView);
        }
    }
    if (!view) {
        std::fprintf(stderr, "soak: the game's window never showed on %s\n", platform.c_str());
        return 1;
    }

    FollowedWorld world;
    long tick = 0;
    long resizes = 0;
    std::size_t nextSize = 1;
    std::vector<std::pair<long, Clock::time_point>> tickTimes;
    // The figures over the first stretch after the game has settled (20 s in)
    // and over the last one: a minute each, or a sixth of a shorter run.
    const double stretch = std::min(60.0, (seconds - 20) / 3);
    const auto started = Clock::now();
    const auto settled = started + 20s;
    const auto until = started + std::chrono::duration<double>(seconds);
    const auto early = settled + std::chrono::duration<double>(stretch);
    const auto late = until - std::chrono::duration<double>(stretch);
    std::optional<Sample> atSettled, atEarly, atLate;
    auto nextResize = started + std::chrono::duration<double>(resizeEvery);
    auto lastTick = started;

    while (Clock::now() < until) {
        const auto now = Clock::now();
        if (!atSettled && now >= settled)
            atSettled = Measure(game->Pid());
        if (!atEarly && now >= early)
            atEarly = Measure(game->Pid());
        if (!atLate && now >= late)
            atLate = Measure(game->Pid());
        if (!game->Running()) {
            std::fprintf(stderr, "soak: the game ended at tick %ld\n", tick);
            return 1;
        }
        // A picture that stands still for seconds is a game that has ended:
        // the autopilot lost the bird.
        if (now - lastTick > 10s) {
            std::fprintf(stderr, "soak: no tick showed for 10 s after tick %ld: the bird was lost\n", tick);
            return 1;
        }
        const Bitmap picture = view->Grab();
        std::optional<int> ticks;
        if (picture.Width == world.Area.Width && picture.Height == world.Area.Height)
            ticks = world.TicksShown(picture);
        // Not yet resized, mid-repaint, or no tick since the last look.
        if (!ticks || *ticks == 0) {
            std::this_thread::sleep_for(2ms);
            continue;
        }
        world.Advance(picture, *ticks);
        tick += *ticks;
        lastTick = Clock::now();
        tickTimes.emplace_back(tick, lastTick);
        if (Autopilot::ShouldHop(world.Get(), world.Area))
            view->X.TapKey(XK_space);
        // The next size whose width keeps the pairs about as far apart as
        // the game's own window does (272 pixels), so that the autopilot
        // always has a way through.
        std::optional<std::pair<int32_t, int32_t>> size;
        if (lastTick >= nextResize && world.FarFromRecycling() && world.OpeningsKnown()) {
            const auto* onWeston = dynamic_cast<const CompositorView*>(view.get());
            for (std::size_t i = 0; i < Sizes.size() && !size; ++i, ++nextSize) {
                const auto [width, height] = Sizes[nextSize % Sizes.size()];
                const int32_t gap = world.GapWithWidth(width);
                // Under weston, the whole client area stays on its output.
                const bool shown = !onWeston
                    || (onWeston->Area().Left + width <= WestonOutput.first && onWeston->Area().Top + height <= WestonOutput.second);
                if (gap >= 240 && gap <= 320 && shown && std::pair { width, height } != std::pair { world.Area.Width, world.Area.Height })
                    size = Sizes[nextSize % Sizes.size()];
            }
        }
        if (size) {
            const auto [width, height] = *size;
            if (auto* onWeston = dynamic_cast<CompositorView*>(view.get())) {
                onWeston->ResizeBy(width - world.Area.Width, height - world.Area.Height);
                onWeston->SetClientSize(width, height);
            } else {
                view->X.Resize(view->Window, width, height);
            }
            world.Area = { width, height };
            ++resizes;
            nextResize = Clock::now() + std::chrono::duration<double>(resizeEvery);
        }
    }
    const Sample atEnd = Measure(game->Pid());
    if (!atSettled || !atEarly || !atLate) {
        std::fprintf(stderr, "soak: too short to measure: give it more than 30 seconds\n");
        return 1;
    }
    std::vector<std::pair<long, Clock::time_point>> earlyTicks, lateTicks;
    for (const auto& entry : tickTimes) {
        if (entry.second >= settled && entry.second < early)
            earlyTicks.push_back(entry);
        if (entry.second >= late)
            lateTicks.push_back(entry);
    }
    std::printf("soak: %s, %.0f s, %ld ticks, %ld resizes\n", platform.c_str(), seconds, tick, resizes);
    Print("start", *atEarly, *atSettled, LatenessOf(earlyTicks));
    Print("end", atEnd, *atLate, LatenessOf(lateTicks));
    return 0;
}
