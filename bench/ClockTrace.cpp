// The game's clock measured from inside: the real window, the real SDL backend
// and the real event loop, with a trace around them that changes nothing they
// do. The backend is wrapped to learn each deadline the loop waits for, and
// the timer's handler to note when each tick runs; the autopilot hops between
// ticks as a player would, so the game lasts as long as the measurement.
//
//     clock_trace [--seconds N] [--ticks-file FILE]
//
// It prints, over all ticks, how late each ran after its deadline (mean, 99th
// percentile, worst), how many deadlines were skipped, and the drift: how far
// the last deadline is from the first plus a whole number of periods, on the
// game's clock and on CLOCK_MONOTONIC. It exits with 1 when the bird did not
// last or the window closed early.

#include <Application.h>
#include <Autopilot.h>
#include <Unit1.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Passes every call on to the platform's backend and keeps the deadline of the
// latest wait.
class TracingBackend final : public Backend {
public:
    explicit TracingBackend(std::unique_ptr<Backend> inner)
        : m_inner(std::move(inner))
    {
    }

    void OpenWindow(const WindowSettings& settings) override { m_inner->OpenWindow(settings); }
    int64_t NowNs() override { return m_inner->NowNs(); }
    bool WaitEvent(std::optional<int64_t> deadlineNs, PlatformEvent& event) override
    {
        if (deadlineNs)
            LastDeadlineNs = *deadlineNs;
        return m_inner->WaitEvent(deadlineNs, event);
    }
    FrameView Frame() override { return m_inner->Frame(); }
    void Present(std::span<const Rect> areas) override { m_inner->Present(areas); }
    void SetLoopTurn(LoopTurn turn) override { m_inner->SetLoopTurn(std::move(turn)); }

    int64_t LastDeadlineNs { 0 };

private:
    std::unique_ptr<Backend> m_inner;
};

struct TickRecord {
    int64_t DeadlineNs; // on the game's clock
    int64_t RanNs; // on the game's clock, as the handler began
    int64_t SteadyNs; // the same moment on CLOCK_MONOTONIC
};

int64_t SteadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

int main(int argc, char** argv)
{
    double seconds = 60;
    const char* ticksFile = nullptr;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::atof(argv[i + 1]);
        else if (std::strcmp(argv[i], "--ticks-file") == 0)
            ticksFile = argv[i + 1];
    }

    std::vector<TickRecord> ticks;
    bool survived = true;
    try {
        auto tracing = std::make_unique<TracingBackend>(CreatePlatformBackend());
        TracingBackend& backend = *tracing;
        Application.Initialize(std::move(tracing));
        Application.CreateForm(Form1);

        const uint32_t periodMs = Form1->Timer1->Interval;
        const std::size_t wanted = std::size_t(seconds * 1000 / periodMs);
        ticks.reserve(wanted);
        TNotifyEvent tick = Form1->Timer1->OnTimer;
        Form1->Timer1->OnTimer = [&](TObject* sender) {
            ticks.push_back({ backend.LastDeadlineNs, backend.NowNs(), SteadyNs() });
            tick(sender);
            if (!Form1->Timer1->Enabled)
                survived = false;
            else if (Autopilot::ShouldHop(GameWorld, { Form1->ClientWidth, Form1->ClientHeight }))
                Hop(GameWorld);
        };
        // The loop Run() runs, until enough ticks have been seen.
        while (survived && ticks.size() < wanted && Application.HandleMessage()) { }
        if (ticks.size() < wanted)
            survived = false;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "clock_trace: %s\n", error.what());
        return 1;
    }

    if (ticksFile) {
        if (FILE* file = std::fopen(ticksFile, "w")) {
            for (const TickRecord& record : ticks)
                std::fprintf(file, "%lld %lld %lld\n", (long long)record.DeadlineNs, (long long)record.RanNs,
                    (long long)record.SteadyNs);
            std::fclose(file);
        }
    }
    if (ticks.size() < 2) {
        std::fprintf(stderr, "clock_trace: fewer than two ticks\n");
        return 1;
    }

    const int64_t periodNs = int64_t(Form1 ? Form1->Timer1->Interval : 100) * 1'000'000;
    std::vector<int64_t> lateness;
    long skipped = 0;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        lateness.push_back(ticks[i].RanNs - ticks[i].DeadlineNs);
        if (i > 0)
            skipped += long((ticks[i].DeadlineNs - ticks[i - 1].DeadlineNs) / periodNs - 1);
    }
    std::vector<int64_t> sorted = lateness;
    std::sort(sorted.begin(), sorted.end());
    double mean = 0;
    for (int64_t value : lateness)
        mean += double(value);
    mean /= double(lateness.size());
    const int64_t p99 = sorted[std::min(sorted.size() - 1, std::size_t(double(sorted.size()) * 0.99))];
    const std::size_t last = ticks.size() - 1;
    const int64_t periods = (ticks[last].DeadlineNs - ticks[0].DeadlineNs + periodNs / 2) / periodNs;
    const int64_t gridDrift = ticks[last].DeadlineNs - ticks[0].DeadlineNs - periods * periodNs;
    // On CLOCK_MONOTONIC, the span from the first tick to the last against
    // whole periods, less the difference of the two ticks' lateness.
    const int64_t steadyDrift
        = (ticks[last].SteadyNs - ticks[0].SteadyNs) - periods * periodNs - (lateness[last] - lateness[0]);

    std::printf("ticks=%zu seconds=%.1f late_mean_us=%.1f late_p99_us=%.1f late_worst_us=%.1f skipped=%ld "
                "drift_grid_ns=%lld drift_monotonic_us=%.1f survived=%d\n",
        ticks.size(), double(ticks[last].RanNs - ticks[0].RanNs) / 1e9, mean / 1e3, double(p99) / 1e3,
        double(sorted.back()) / 1e3, skipped, (long long)gridDrift, double(steadyDrift) / 1e3, survived ? 1 : 0);
    return survived ? 0 : 1;
}
