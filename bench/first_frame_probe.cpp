// Measures one run of a program with a window, from outside: it starts the
// program, waits for its window to show the first frame, then reads the
// kernel's accounts of the process at fixed times after that frame, and closes
// the window as a window manager would. The figures go to standard output as
// one line of name=value pairs, for scripts/measure to collect.
//
//     first_frame_probe [--size WIDTHxHEIGHT] CAPTION PROGRAM [ARGUMENT...]
//     first_frame_probe --inside [--scale N] CAPTION PROGRAM [ARGUMENT...]
//
// With --size, the window is resized right after its first frame, as a player
// would, and the probe waits until the program has painted it at that size;
// the figures from tick 3 on are then those of a window of that size.
// With --inside, the program shows its frame inside the window CAPTION, the
// output of a nested compositor (weston on the X server, for a Wayland
// client): the probe finds the frame there, and ends the program with SIGTERM,
// since it has no window of its own on the X server to close. With --scale,
// the compositor's output is of scale N and the program's frame is N times
// as large in it.
// The program is taken to tick every 100 ms from its first frame and to stop
// ticking after 2 s, as Quillow does without input and as the floor program
// does by design:
//   startup_ms      launch to the first frame on the screen
//   running_cpu     CPU time over wall time, from tick 3 to tick 18
//   running_wakeups context switches of all its threads, per second, in that time
//   frozen_cpu      the same over 5 s, from 2.5 s after the first frame
//   frozen_wakeups  context switches of all its threads in those 5 s
//   frozen_changed  1 when the picture changed in those 5 s
//   peak_kb         the most resident memory it ever had (VmHWM)
//   threads         its threads once frozen
//   exit            its exit code after the close, -1 for a crash or a kill

#include <ChildProcess.h>
#include <ProcessAccounts.h>
#include <XServer.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The first frame is on the screen when the corner is white and the bird's box
// holds colour: both the game and the floor paint a white background with a
// coloured bird there. A window not yet painted shows black.
bool FirstFrameShown(XServer& x, unsigned long window, int32_t left = 0, int32_t top = 0, int32_t scale = 1)
{
    const Bitmap corner = x.Grab(window, { left, top, 8, 8 });
    const Bitmap bird = x.Grab(window, { left + 136 * scale, top + 193 * scale, 49 * scale, 34 * scale });
    if (corner.Pixels.empty() || bird.Pixels.empty())
        return false;
    for (uint32_t pixel : corner.Pixels)
        if (pixel != 0xFFFFFF)
            return false;
    for (uint32_t pixel : bird.Pixels)
        if (pixel != 0xFFFFFF && pixel != 0)
            return true;
    return false;
}

// Where the first frame shows inside a compositor's output: at the first
// white block of 8 x 8 pixels in reading order (the compositor's background,
// panel and title bars hold none) that is the corner of a first frame.
std::optional<std::pair<int32_t, int32_t>> FindFirstFrameInside(XServer& x, unsigned long output, int32_t scale)
{
    const Bitmap picture = x.Grab(output);
    for (int32_t y = 0; y + 8 <= picture.Height; ++y) {
        for (int32_t x0 = 0; x0 + 8 <= picture.Width; ++x0) {
            bool white = true;
            for (int32_t dy = 0; white && dy < 8; ++dy)
                for (int32_t dx = 0; white && dx < 8; ++dx)
                    white = picture.At(x0 + dx, y + dy) == 0xFFFFFF;
            if (white)
                return FirstFrameShown(x, output, x0, y, scale) ? std::optional(std::pair { x0, y }) : std::nullopt;
        }
    }
    return std::nullopt;
}

double Seconds(int64_t ns) { return double(ns) / 1e9; }

// Resizes the window as a window manager would, and waits until the program
// has painted it at its new size: its far corner is white, as both programs
// paint it. False when that does not happen within a second.
bool ResizeAndWait(XServer& x, unsigned long window, int32_t width, int32_t height)
{
    x.Resize(window, width, height);
    const auto until = Clock::now() + 1s;
    while (Clock::now() < until) {
        const Bitmap corner = x.Grab(window, { width - 8, height - 8, 8, 8 });
        if (!corner.Pixels.empty()
            && std::all_of(corner.Pixels.begin(), corner.Pixels.end(), [](uint32_t pixel) { return pixel == 0xFFFFFF; }))
            return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t scale = 1;
    bool inside = false;
    if (argc >= 3 && std::string(argv[1]) == "--inside") {
        inside = true;
        argc -= 1;
        argv += 1;
        if (argc >= 3 && std::string(argv[1]) == "--scale") {
            if (std::sscanf(argv[2], "%d", &scale) != 1 || scale < 1 || scale > 8) {
                std::fprintf(stderr, "first_frame_probe: --scale wants a whole number from 1 to 8, not %s\n", argv[2]);
                return 2;
            }
            argc -= 2;
            argv += 2;
        }
    } else if (argc >= 3 && std::string(argv[1]) == "--size") {
        if (std::sscanf(argv[2], "%dx%d", &width, &height) != 2 || width < 8 || height < 8) {
            std::fprintf(stderr, "first_frame_probe: --size wants WIDTHxHEIGHT, not %s\n", argv[2]);
            return 2;
        }
        argc -= 2;
        argv += 2;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s [--size WIDTHxHEIGHT | --inside [--scale N]] CAPTION PROGRAM [ARGUMENT...]\n", argv[0]);
        return 2;
    }
    const std::string caption = argv[1];
    auto x = XServer::Connect(0ms);
    if (!x) {
        std::fprintf(stderr, "first_frame_probe: cannot open the display with XTest\n");
        return 2;
    }

    const auto launched = Clock::now();
    std::optional<Child> program;
    try {
        program.emplace(Child::Options { .Arguments = std::vector<std::string>(argv + 2, argv + argc) });
    } catch (const std::exception&) {
        std::fprintf(stderr, "first_frame_probe: cannot start %s\n", argv[2]);
        return 2;
    }

    // Polled as fast as the server answers: each look costs it a few
    // microseconds, and a looser poll would add its period to the figure.
    unsigned long window = 0;
    Clock::time_point shown;
    int32_t left = 0;
    int32_t top = 0;
    const auto giveUp = launched + 20s;
    while (Clock::now() < giveUp) {
        if (!window)
            window = x->FindWindow(caption);
        if (window && inside) {
            if (const auto corner = FindFirstFrameInside(*x, window, scale)) {
                shown = Clock::now();
                std::tie(left, top) = *corner;
                break;
            }
        } else if (window && FirstFrameShown(*x, window)) {
            shown = Clock::now();
            break;
        }
        if (!program->Running()) {
            std::fprintf(stderr, "first_frame_probe: %s ended before showing a frame\n", argv[2]);
            return 1;
        }
        std::this_thread::sleep_for(200us);
    }
    if (shown == Clock::time_point {}) {
        std::fprintf(stderr, "first_frame_probe: no first frame within 20 s\n");
        return 1;
    }

    if (width && !ResizeAndWait(*x, window, width, height)) {
        std::fprintf(stderr, "first_frame_probe: the window was not painted at %dx%d\n", width, height);
        return 1;
    }

    // Halfway between ticks, so no tick's work is cut in two.
    const int pid = program->Pid();
    std::this_thread::sleep_until(shown + 350ms);
    const ProcessAccount tick3 = ReadAccount(pid);
    std::this_thread::sleep_until(shown + 1850ms);
    const ProcessAccount tick18 = ReadAccount(pid);

    std::this_thread::sleep_until(shown + 2500ms);
    const Rect client { left, top, 552 * scale, 466 * scale };
    const Bitmap frozenPicture = x->Grab(window, client);
    const ProcessAccount frozenFrom = ReadAccount(pid);
    std::this_thread::sleep_until(shown + 7500ms);
    const ProcessAccount frozenTo = ReadAccount(pid);
    const bool changed = x->Grab(window, client).Pixels != frozenPicture.Pixels;
    const long peak = StatusKb(pid, "VmHWM");
    const long threads = StatusKb(pid, "Threads");

    // The close button; a program still running after it is killed.
    if (inside)
        kill(pid, SIGTERM);
    else
        x->Close(window);
    const int code = program->WaitForExit(5s).value_or(-1);

    const double startupMs = std::chrono::duration<double, std::milli>(shown - launched).count();
    std::printf("startup_ms=%.2f running_cpu=%.5f running_cpu_stat=%.4f running_wakeups=%.1f frozen_cpu=%.6f "
                "frozen_wakeups=%ld frozen_changed=%d peak_kb=%ld threads=%ld exit=%d\n",
        startupMs, Seconds(tick18.CpuNs - tick3.CpuNs) / 1.5, (tick18.StatSeconds - tick3.StatSeconds) / 1.5,
        double(tick18.Switches - tick3.Switches) / 1.5, Seconds(frozenTo.CpuNs - frozenFrom.CpuNs) / 5.0,
        frozenTo.Switches - frozenFrom.Switches, changed ? 1 : 0, peak, threads, code);
    return code == 0 ? 0 : 1;
}
