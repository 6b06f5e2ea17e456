#include "Harness.h"

#include <Compositor.h>
#include <Unit1.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <thread>

using namespace std::chrono_literals;

std::optional<XServer> ConnectToX()
{
    for (int attempt = 1; attempt <= 50; ++attempt) {
        if (auto connected = XServer::Connect()) {
            if (attempt > 1)
                std::printf("connected to the X server at the %d-th attempt\n", attempt);
            return connected;
        }
        std::this_thread::sleep_for(100ms);
    }
    return std::nullopt;
}

long StatusKb(int pid, const std::string& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field + ":"))
            return std::atol(line.c_str() + field.size() + 1);
    return -1;
}

namespace {

// Nanoseconds of CPU time the process's threads have had, from the scheduler.
long long CpuNs(int pid)
{
    long long total = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream schedstat(task.path() / "schedstat");
        long long ns = 0;
        if (schedstat >> ns)
            total += ns;
    }
    return total;
}

} // namespace

bool WaitUntilIdle(int pid, std::chrono::milliseconds quiet, std::chrono::seconds timeout)
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    long long before = CpuNs(pid);
    auto since = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(20ms);
        const long long now = CpuNs(pid);
        if (now != before) {
            before = now;
            since = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - since >= quiet) {
            return true;
        }
    }
    return false;
}

std::optional<std::string> FindProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    std::size_t start = 0;
    while (start <= folders.size()) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::string candidate = folders.substr(start, end - start) + "/" + name;
        if (end > start && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

TemporaryFolder::TemporaryFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "quillow-reliability-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    m_path = pattern;
}

TemporaryFolder::~TemporaryFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

double SecondsFromEnvironment(const char* name, double fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? std::atof(value) : fallback;
}

std::optional<Bitmap> GameView::WaitForFrozenFrame(unsigned long window, std::chrono::seconds timeout)
{
    Bitmap last = X.Grab(window);
    auto sameSince = std::chrono::steady_clock::now();
    const auto until = sameSince + timeout;
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(20ms);
        Bitmap now = X.Grab(window);
        if (now.Pixels != last.Pixels || now.Width != last.Width) {
            last = std::move(now);
            sameSince = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - sameSince > 700ms) {
            return last;
        }
    }
    return std::nullopt;
}

const Outcome& GameView::Prediction(int ticks)
{
    auto found = m_noInput.find(ticks);
    if (found == m_noInput.end())
        found = m_noInput.emplace(ticks, Predict({}, ticks)).first;
    return found->second;
}

int GameView::TickShown(const Bitmap& picture, int from, int to)
{
    for (int tick = from; tick <= to; ++tick)
        if (picture.Width == Prediction(tick).Frame.Width && picture.Pixels == Prediction(tick).Frame.Pixels)
            return tick;
    return -1;
}

int GameView::WaitForTick(unsigned long window, int from, std::chrono::seconds timeout)
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        if (const int tick = TickShown(X.Grab(window), from, 20); tick >= 0)
            return tick;
        std::this_thread::sleep_for(5ms);
    }
    return -1;
}

std::optional<Outcome> GameView::MatchEnd(const Bitmap& picture, Script script)
{
    for (int32_t opening = 0; opening < 100; ++opening) {
        script.Openings = { opening };
        Outcome outcome = Predict(script, 200);
        if (outcome.Stopped && outcome.Frame.Width == picture.Width && outcome.Frame.Pixels == picture.Pixels)
            return outcome;
    }
    return std::nullopt;
}

Bitmap PaintAt(const Outcome& outcome, int32_t width, int32_t height)
{
    // A form of its own, only to paint with: it never sets the world up, so
    // going away it leaves alone the world that Predict's form set up.
    static const std::unique_ptr<TForm1> form = [] {
        auto created = std::make_unique<TForm1>();
        created->Image1->BringToFront();
        return created;
    }();
    TImage* boxes[] = { nullptr, form->Image2, form->Image4, form->Image3, form->Image5 };
    for (int slot = 1; slot <= 4; ++slot) {
        boxes[slot]->Left = outcome.Pipes[slot].Left;
        boxes[slot]->Top = outcome.Pipes[slot].Top;
    }
    form->Image1->Left = outcome.Bird.Left;
    form->Image1->Top = outcome.Bird.Top;
    form->ClientWidth = width;
    form->ClientHeight = height;
    Bitmap frame { width, height, std::vector<uint32_t>(std::size_t(width) * std::size_t(height)) };
    PaintForm(*form, { frame.Pixels.data(), width, height, width });
    return frame;
}

std::string GameProgram() { return QUILLOW_PROGRAM; }
std::string ClockTraceProgram() { return QUILLOW_CLOCK_TRACE; }
