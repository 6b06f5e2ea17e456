// Measures one run of a program with a window, from outside: it starts the
// program, waits for its window to show the first frame, then reads the
// kernel's accounts of the process at fixed times after that frame, and closes
// the window as a window manager would. The figures go to standard output as
// one line of name=value pairs, for scripts/measure to collect.
//
//     first_frame_probe CAPTION PROGRAM [ARGUMENT...]
//
// The program is taken to tick every 100 ms from its first frame and to stop
// ticking after 2 s, as Quillow does without input and as the floor program
// does by design:
//   startup_ms      launch to the first frame on the screen
//   running_cpu     CPU time over wall time, from tick 3 to tick 18
//   frozen_cpu      the same over 5 s, from 2.5 s after the first frame
//   frozen_wakeups  context switches of all its threads in those 5 s
//   frozen_changed  1 when the picture changed in those 5 s
//   peak_kb         the most resident memory it ever had (VmHWM)
//   exit            its exit code after the close, -1 for a crash or a kill

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

std::string WindowName(Display* display, Window window)
{
    char* name = nullptr;
    std::string result;
    if (XFetchName(display, window, &name) && name) {
        result = name;
        XFree(name);
    }
    return result;
}

Window FindMappedWindow(Display* display, const std::string& caption)
{
    Window root, parent;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable
            && WindowName(display, children[i]) == caption)
            found = children[i];
    }
    XFree(children);
    return found;
}

// The pixels of a region of the window as 0xRRGGBB, row by row; empty when the
// window cannot be read.
std::vector<unsigned long> Grab(Display* display, Window window, int x, int y, unsigned width, unsigned height)
{
    std::vector<unsigned long> pixels;
    XImage* image = XGetImage(display, window, x, y, width, height, AllPlanes, ZPixmap);
    if (!image)
        return pixels;
    pixels.reserve(std::size_t(width) * height);
    for (unsigned row = 0; row < height; ++row)
        for (unsigned column = 0; column < width; ++column)
            pixels.push_back(XGetPixel(image, int(column), int(row)) & 0xFFFFFF);
    XDestroyImage(image);
    return pixels;
}

// The first frame is on the screen when the corner is white and the bird's box
// holds colour: both the game and the floor paint a white background with a
// coloured bird there. A window not yet painted shows black.
bool FirstFrameShown(Display* display, Window window)
{
    const auto corner = Grab(display, window, 0, 0, 8, 8);
    const auto bird = Grab(display, window, 136, 193, 49, 34);
    if (corner.empty() || bird.empty())
        return false;
    for (unsigned long pixel : corner)
        if (pixel != 0xFFFFFF)
            return false;
    for (unsigned long pixel : bird)
        if (pixel != 0xFFFFFF && pixel != 0)
            return true;
    return false;
}

struct Account {
    double CpuSeconds { 0 }; // all threads, from the scheduler, in nanoseconds
    double StatSeconds { 0 }; // utime + stime from /proc/PID/stat, in clock ticks
    long Switches { 0 }; // voluntary and involuntary, all threads
};

Account ReadAccount(pid_t pid)
{
    Account account;
    const std::string base = "/proc/" + std::to_string(pid);
    if (DIR* tasks = opendir((base + "/task").c_str())) {
        while (dirent* entry = readdir(tasks)) {
            if (entry->d_name[0] == '.')
                continue;
            const std::string task = base + "/task/" + entry->d_name;
            std::ifstream schedstat(task + "/schedstat");
            double runNs = 0;
            if (schedstat >> runNs)
                account.CpuSeconds += runNs / 1e9;
            std::ifstream status(task + "/status");
            for (std::string line; std::getline(status, line);) {
                if (line.starts_with("voluntary_ctxt_switches:") || line.starts_with("nonvoluntary_ctxt_switches:"))
                    account.Switches += std::atol(line.c_str() + line.find(':') + 1);
            }
        }
        closedir(tasks);
    }
    std::ifstream stat(base + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command's name, which may hold spaces.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int number = 3; fields >> field; ++number) {
        if (number == 14)
            utime = std::atol(field.c_str());
        if (number == 15) {
            stime = std::atol(field.c_str());
            break;
        }
    }
    account.StatSeconds = double(utime + stime) / double(sysconf(_SC_CLK_TCK));
    return account;
}

long PeakKilobytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:"))
            return std::atol(line.c_str() + 6);
    return -1;
}

void SendClose(Display* display, Window window)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
}

int WaitForExit(pid_t pid, std::chrono::milliseconds timeout)
{
    const auto until = Clock::now() + timeout;
    int status = 0;
    while (Clock::now() < until) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(2ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

void SleepUntil(Clock::time_point when) { std::this_thread::sleep_until(when); }

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s CAPTION PROGRAM [ARGUMENT...]\n", argv[0]);
        return 2;
    }
    const std::string caption = argv[1];
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "first_frame_probe: cannot open the display\n");
        return 2;
    }
    XSetErrorHandler(IgnoreErrors);

    const auto launched = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[2], nullptr, nullptr, argv + 2, environ) != 0) {
        std::fprintf(stderr, "first_frame_probe: cannot start %s\n", argv[2]);
        return 2;
    }

    // Polled as fast as the server answers: each look costs it a few
    // microseconds, and a looser poll would add its period to the figure.
    Window window = 0;
    Clock::time_point shown;
    const auto giveUp = launched + 20s;
    while (Clock::now() < giveUp) {
        if (!window)
            window = FindMappedWindow(display, caption);
        if (window && FirstFrameShown(display, window)) {
            shown = Clock::now();
            break;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            std::fprintf(stderr, "first_frame_probe: %s ended before showing a frame\n", argv[2]);
            return 1;
        }
        std::this_thread::sleep_for(200us);
    }
    if (shown == Clock::time_point {}) {
        std::fprintf(stderr, "first_frame_probe: no first frame within 20 s\n");
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return 1;
    }

    // Halfway between ticks, so no tick's work is cut in two.
    SleepUntil(shown + 350ms);
    const Account tick3 = ReadAccount(pid);
    SleepUntil(shown + 1850ms);
    const Account tick18 = ReadAccount(pid);

    SleepUntil(shown + 2500ms);
    const auto frozenPicture = Grab(display, window, 0, 0, 552, 466);
    const Account frozenFrom = ReadAccount(pid);
    SleepUntil(shown + 7500ms);
    const Account frozenTo = ReadAccount(pid);
    const bool changed = Grab(display, window, 0, 0, 552, 466) != frozenPicture;
    const long peak = PeakKilobytes(pid);

    SendClose(display, window);
    const int code = WaitForExit(pid, 5s);
    XCloseDisplay(display);

    const double startupMs = std::chrono::duration<double, std::milli>(shown - launched).count();
    std::printf("startup_ms=%.2f running_cpu=%.5f running_cpu_stat=%.4f frozen_cpu=%.6f frozen_wakeups=%ld "
                "frozen_changed=%d peak_kb=%ld exit=%d\n",
        startupMs, (tick18.CpuSeconds - tick3.CpuSeconds) / 1.5, (tick18.StatSeconds - tick3.StatSeconds) / 1.5,
        (frozenTo.CpuSeconds - frozenFrom.CpuSeconds) / 5.0, frozenTo.Switches - frozenFrom.Switches, changed ? 1 : 0,
        peak, code);
    return code == 0 ? 0 : 1;
}
