// The web page's figures beside the floor page (floor.html: the same canvas,
// five boxes moved at 10 Hz by a few lines of JavaScript), in one headless
// browser: the page's size gzipped, the time from navigation to the first
// frame, the time per tick, and the game clock's precision, visible and
// hidden. In Chromium the time per tick is the main thread's, from the
// DevTools Performance metrics; in Firefox (--engine firefox), which has no
// such figure, it is the CPU time of the browser's processes, all of them.
// It prints figures and fails only when it cannot measure.
//
//     page_benchmark [--engine chromium|firefox] [--runs N] [--profile] [--profile-start-up] [page.html [floor.html]]
//
// --profile adds, for one more load of each page, where the main thread's
// time goes over ticks 3 to 18: its sampled self time by function.
// --profile-start-up does the same from navigation to the first drawing. The
// program's functions are named where the page was linked with emscripten's
// --profiling-funcs.

#include "Chromium.h"
#include "Firefox.h"
#include "PageServer.h"

#include <ProcessAccounts.h>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Notes the time of every drawing call on the game's canvas, and when the
// animation frame after the first one begins: that frame is the first shown.
constexpr const char* DrawTimes = R"(
(() => {
    window.benchmarkDraws = [];
    window.benchmarkFirstShown = null;
    for (const name of ["putImageData", "fillRect"]) {
        const original = CanvasRenderingContext2D.prototype[name];
        CanvasRenderingContext2D.prototype[name] = function(...args) {
            if (this.canvas && this.canvas.id === "canvas") {
                benchmarkDraws.push(performance.now());
                if (benchmarkDraws.length === 1)
                    requestAnimationFrame(() => { benchmarkFirstShown = performance.now(); });
            }
            return original.apply(this, args);
        };
    }
})();
)";

// The times at which steps were drawn: draws closer than 20 ms are one step.
std::vector<double> Steps(const nlohmann::json& draws)
{
    std::vector<double> steps;
    for (const auto& draw : draws) {
        const double at = draw.get<double>();
        if (steps.empty() || at - steps.back() > 20)
            steps.push_back(at);
    }
    return steps;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return std::nan("");
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::size_t GzippedSize(const std::filesystem::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(stream)), {});
    z_stream zip {};
    // 16 + 15 window bits: a gzip stream, as a web server would send.
    deflateInit2(&zip, 9, Z_DEFLATED, 16 + 15, 9, Z_DEFAULT_STRATEGY);
    std::vector<unsigned char> out(deflateBound(&zip, uLong(bytes.size())));
    zip.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    zip.avail_in = uInt(bytes.size());
    zip.next_out = out.data();
    zip.avail_out = uInt(out.size());
    deflate(&zip, Z_FINISH);
    const std::size_t size = zip.total_out;
    deflateEnd(&zip);
    return size;
}

// The page and the files of its own it names (scripts, stylesheets, icons),
// each gzipped, as a host would send them.
std::size_t PageGzippedSize(const std::filesystem::path& page)
{
    std::ifstream stream(page, std::ios::binary);
    const std::string html((std::istreambuf_iterator<char>(stream)), {});
    std::size_t size = GzippedSize(page);
    static const std::regex named(R"re((?:src|href)="([^":/]+)")re");
    for (auto match = std::sregex_iterator(html.begin(), html.end(), named); match != std::sregex_iterator(); ++match) {
        const std::filesystem::path file = page.parent_path() / (*match)[1].str();
        if (std::filesystem::is_regular_file(file))
            size += GzippedSize(file);
    }
    return size;
}

// The main thread's busy time so far, in seconds, without the time it spent
// answering this program's own DevTools commands.
double TaskSeconds(Tab& tab)
{
    // Kept whole: a loop over a part of a temporary would outlive it.
    const nlohmann::json metrics = tab.Call("Performance.getMetrics");
    double task = -1;
    double devTools = 0;
    for (const auto& metric : metrics["metrics"]) {
        if (metric["name"] == "TaskDuration")
            task = metric["value"].get<double>();
        else if (metric["name"] == "DevToolsCommandDuration")
            devTools = metric["value"].get<double>();
    }
    if (task < 0)
        throw EDevToolsError("no TaskDuration among the Performance metrics");
    return task - devTools;
}

struct Run {
    double FirstShownMs { 0 };
    // Milestones of the first frame, from navigation: the page's own response
    // ends, the last of the files it waited for has arrived, the first
    // drawing call.
    double ResponseEndMs { 0 };
    double FilesEndMs { 0 };
    double FirstDrawMs { 0 };
    double TaskMsPerTick { 0 };
    std::vector<double> Steps;
};

// One engine's page, as the measures below ask for it: JavaScript to run in
// it, and a function that starts counting the time it is busy and returns
// one that gives the seconds counted so far.
struct Probe {
    std::function<nlohmann::json(const std::string&)> Evaluate;
    std::function<std::function<double()>()> StartCounting;
};

// One load of a page: when its first frame shows, and the time it was busy
// over ticks 3 to 18 (the game freezes after tick 20). It looks seldom while
// it measures, so that looking costs the page little.
Run Measure(const Probe& page, const std::string& url)
{
    Run run;
    const auto until = std::chrono::steady_clock::now() + 20s;
    auto steps = [&] { return Steps(page.Evaluate("benchmarkDraws")); };
    while (page.Evaluate("benchmarkDraws.length ? performance.now() - benchmarkDraws[0] : 0").get<double>() < 330
        && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(20ms);
    const auto counted = page.StartCounting();
    const double startAt = page.Evaluate("performance.now()").get<double>();
    std::this_thread::sleep_for(1500ms);
    const double endAt = page.Evaluate("performance.now()").get<double>();
    const double busy = counted();
    std::this_thread::sleep_for(700ms);
    run.Steps = steps();
    const auto ticks = std::count_if(run.Steps.begin(), run.Steps.end(), [&](double at) { return at > startAt && at <= endAt; });
    if (ticks == 0)
        throw EBrowserError("the page at " + url + " does not step");
    run.TaskMsPerTick = busy * 1000 / double(ticks);
    run.FirstShownMs = page.Evaluate("benchmarkFirstShown").get<double>();
    const nlohmann::json milestones = page.Evaluate(R"((() => {
        const page = performance.getEntriesByType("navigation")[0];
        // The files the page waited for: those that came before its first
        // drawing (its icon, manifest and service worker come after).
        const files = performance.getEntriesByType("resource").map((entry) => entry.responseEnd)
            .filter((end) => end <= benchmarkDraws[0]);
        return [page.responseEnd, Math.max(page.responseEnd, ...files), benchmarkDraws[0]];
    })())");
    run.ResponseEndMs = milestones[0].get<double>();
    run.FilesEndMs = milestones[1].get<double>();
    run.FirstDrawMs = milestones[2].get<double>();
    return run;
}

// In a fresh tab of Chromium.
Run Measure(Chromium& browser, const std::string& url)
{
    Tab tab(browser);
    tab.Call("Performance.enable");
    tab.AddScriptBeforeLoad(DrawTimes);
    tab.Navigate(url);
    const Run run = Measure(Probe { [&](const std::string& expression) { return tab.Evaluate(expression); },
                                [&] {
                                    const double start = TaskSeconds(tab);
                                    return std::function<double()>([&tab, start] { return TaskSeconds(tab) - start; });
                                } },
        url);
    tab.Call("Page.close");
    return run;
}

// In Firefox's one tab, which has DrawTimes already.
Run Measure(FirefoxPage& browser, const std::string& url)
{
    browser.Navigate(url);
    const Run run = Measure(Probe { [&](const std::string& expression) { return browser.Evaluate(expression); },
                                [&] {
                                    const std::map<int, double> start = TreeCpuSeconds(browser.Pid());
                                    return std::function<double()>([&browser, start] {
                                        double seconds = 0;
                                        for (const auto& [pid, now] : TreeCpuSeconds(browser.Pid()))
                                            if (const auto before = start.find(pid); before != start.end())
                                                seconds += now - before->second;
                                        return seconds;
                                    });
                                } },
        url);
    browser.Navigate("about:blank");
    return run;
}

// The main thread's self time by function, sampled every 50 us, the largest
// first: over ticks 3 to 18 of one load, or with startUp from navigation to
// the first drawing.
void PrintProfile(Chromium& browser, const std::string& url, bool startUp)
{
    Tab tab(browser);
    tab.AddScriptBeforeLoad(DrawTimes);
    auto start = [&] {
        tab.Call("Profiler.enable");
        tab.Call("Profiler.setSamplingInterval", { { "interval", 50 } });
        tab.Call("Profiler.start");
    };
    const auto until = std::chrono::steady_clock::now() + 20s;
    if (startUp) {
        start();
        tab.Navigate(url);
        while (tab.Evaluate("benchmarkDraws.length").get<int>() == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(2ms);
    } else {
        tab.Navigate(url);
        while (tab.Evaluate("benchmarkDraws.length ? performance.now() - benchmarkDraws[0] : 0").get<double>() < 330
            && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(20ms);
        start();
        std::this_thread::sleep_for(1500ms);
    }
    const nlohmann::json profile = tab.Call("Profiler.stop")["profile"];
    std::map<int64_t, std::string> names;
    for (const auto& node : profile["nodes"])
        names[node["id"].get<int64_t>()] = node["callFrame"]["functionName"].get<std::string>();
    // Each sample's time is the delta that follows it.
    const auto samples = profile["samples"].get<std::vector<int64_t>>();
    const auto deltas = profile["timeDeltas"].get<std::vector<double>>();
    std::map<std::string, double> selfMs;
    for (std::size_t i = 0; i + 1 < samples.size() && i + 1 < deltas.size(); ++i)
        selfMs[names[samples[i]]] += deltas[i + 1] / 1000;
    std::vector<std::pair<double, std::string>> largest;
    for (const auto& [name, ms] : selfMs) {
        if (name != "(idle)")
            largest.emplace_back(ms, name.empty() ? "(anonymous)" : name.substr(0, 70));
    }
    std::sort(largest.rbegin(), largest.rend());
    std::printf("\nwhere the main thread's time goes %s, %s:\n",
        startUp ? "up to the first drawing" : "over 1.5 s of ticks", url.c_str());
    for (std::size_t i = 0; i < std::min<std::size_t>(startUp ? 30 : 12, largest.size()); ++i)
        std::printf("  %7.2f ms  %s\n", largest[i].first, largest[i].second.c_str());
    tab.Call("Page.close");
}

// How late each tick came against the grid of 100 ms periods, with the grid
// placed at the earliest tick: the spread of the clock, in milliseconds.
std::vector<double> Lateness(const std::vector<double>& steps)
{
    std::vector<double> lateness;
    if (steps.size() < 3)
        return lateness;
    // Step 0 is the first frame, painted when the form was made; tick k is
    // due 100 k ms after that.
    double phase = 1e9;
    for (std::size_t k = 1; k < steps.size(); ++k)
        phase = std::min(phase, steps[k] - 100.0 * double(k));
    for (std::size_t k = 1; k < steps.size(); ++k)
        lateness.push_back(steps[k] - 100.0 * double(k) - phase);
    return lateness;
}

// The game with its tab behind another from its first frame: the widest gap
// between its ticks, and how many came within 2.5 s.
std::pair<double, std::size_t> Hidden(Chromium& browser, const std::string& url)
{
    Tab tab(browser);
    tab.AddScriptBeforeLoad(DrawTimes);
    tab.Navigate(url);
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (tab.Evaluate("benchmarkDraws.length").get<int>() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(2ms);
    {
        Tab other(browser);
        other.Activate();
        std::this_thread::sleep_for(2500ms);
        const std::vector<double> steps = Steps(tab.Evaluate("benchmarkDraws"));
        double widest = 0;
        for (std::size_t k = 1; k < steps.size(); ++k)
            widest = std::max(widest, steps[k] - steps[k - 1]);
        other.Call("Page.close");
        tab.Call("Page.close");
        return { widest, steps.size() - 1 };
    }
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 5;
    bool profile = false;
    bool profileStartUp = false;
    std::string engine = "chromium";
    std::vector<std::filesystem::path> pages;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (argument == "--engine" && i + 1 < argc)
            engine = argv[++i];
        else if (argument == "--profile")
            profile = true;
        else if (argument == "--profile-start-up")
            profileStartUp = true;
        else
            pages.emplace_back(argument);
    }
    const std::filesystem::path page = pages.size() > 0 ? pages[0] : std::filesystem::path(QUILLOW_WEB_PAGE);
    const std::filesystem::path floor = pages.size() > 1 ? pages[1] : std::filesystem::path(QUILLOW_FLOOR_PAGE);
    for (const auto& file : { page, floor }) {
        if (!std::filesystem::exists(file)) {
            std::fprintf(stderr, "page_benchmark: no page at %s\n", file.c_str());
            return 1;
        }
    }

    try {
        std::unique_ptr<Chromium> chromium;
        std::unique_ptr<FirefoxPage> firefox;
        if (engine == "firefox") {
            firefox = std::make_unique<FirefoxPage>();
            firefox->AddScriptBeforeLoad(DrawTimes);
        } else {
            chromium = std::make_unique<Chromium>(Chromium::Options {});
        }
        // Each load's page comes from a host of its own (a port of its own),
        // so that it is a first visit: the page's service worker, kept by
        // the browser from the visit before, would serve it otherwise.
        const auto measure = [&](const std::filesystem::path& file) {
            const PageServer server(file.parent_path());
            const std::string url = server.Url(file.filename().string());
            return firefox ? Measure(*firefox, url) : Measure(*chromium, url);
        };

        std::vector<double> gameFirst, floorFirst, gameTask, floorTask, lateness;
        for (int run = 1; run <= runs; ++run) {
            // Taking turns, so a change in the machine's load falls on both.
            const Run game = measure(page);
            const Run base = measure(floor);
            std::printf("run %d: game first frame %.1f ms, %.3f ms a tick; floor first frame %.1f ms, %.3f ms a tick\n",
                run, game.FirstShownMs, game.TaskMsPerTick, base.FirstShownMs, base.TaskMsPerTick);
            std::printf("       game: page loaded %.1f ms, its files %.1f ms, first drawing %.1f ms; floor: %.1f, %.1f, %.1f ms\n",
                game.ResponseEndMs, game.FilesEndMs, game.FirstDrawMs, base.ResponseEndMs, base.FilesEndMs,
                base.FirstDrawMs);
            gameFirst.push_back(game.FirstShownMs);
            floorFirst.push_back(base.FirstShownMs);
            gameTask.push_back(game.TaskMsPerTick);
            floorTask.push_back(base.TaskMsPerTick);
            const std::vector<double> late = Lateness(game.Steps);
            lateness.insert(lateness.end(), late.begin(), late.end());
        }
        const PageServer gameServer(page.parent_path());
        const std::string gameUrl = gameServer.Url(page.filename().string());
        const PageServer floorServer(floor.parent_path());
        const std::string floorUrl = floorServer.Url(floor.filename().string());
        // Chromium's hidden tab only: Firefox's has the tests.
        const auto [widestHiddenGap, hiddenTicks]
            = chromium ? Hidden(*chromium, gameUrl) : std::pair<double, std::size_t> { std::nan(""), 0 };

        const double gameFirstMs = Median(gameFirst), floorFirstMs = Median(floorFirst);
        const double gameTaskMs = Median(gameTask), floorTaskMs = Median(floorTask);
        std::sort(lateness.begin(), lateness.end());
        double meanLate = 0;
        for (const double late : lateness)
            meanLate += late / double(lateness.size());
        const double p99Late = lateness.empty() ? 0 : lateness[std::size_t(double(lateness.size() - 1) * 0.99)];

        std::printf("\n%s\n%-46s %12s %12s %8s  %s\n", engine.c_str(), "figure", "quillow", "floor", "ratio", "target");
        std::printf("%-46s %9.1f KB %9.1f KB %8s  %s\n", "page size with its files, gzipped",
            double(PageGzippedSize(page)) / 1000, double(PageGzippedSize(floor)) / 1000, "-", "<= 80 KB");
        std::printf("%-46s %9.1f ms %9.1f ms %8.2f  %s\n", "navigation to the first frame shown", gameFirstMs,
            floorFirstMs, gameFirstMs / floorFirstMs, "<= 1.5");
        std::printf("%-46s %9.3f ms %9.3f ms %8.2f  %s\n",
            firefox ? "browser's CPU time per tick (ticks 3-18)" : "main-thread time per tick (ticks 3-18)", gameTaskMs,
            floorTaskMs, gameTaskMs / floorTaskMs, "<= 1.3");
        std::printf("%-46s %9.2f ms %12s %8s  %s\n", "tick lateness against the grid, mean", meanLate, "-", "-", "");
        std::printf("%-46s %9.2f ms %12s %8s  %s\n", "tick lateness against the grid, 99th percentile", p99Late, "-",
            "-", "<= 2 ms");
        std::printf("%-46s %9.2f ms %12s %8s  %s\n", "tick lateness against the grid, worst",
            lateness.empty() ? 0.0 : lateness.back(), "-", "-", "");
        std::printf("%-46s %9.1f ms %12s %8s  %s\n", "widest gap between ticks, tab hidden", widestHiddenGap, "-", "-",
            "~100 ms");
        std::printf("%-46s %12zu %12s %8s  %s\n", "ticks in 2.5 s, tab hidden", hiddenTicks, "-", "-", "20 (then frozen)");
        std::printf("(lateness over %zu ticks of %d games, the grid placed at each game's earliest tick)\n",
            lateness.size(), runs);
        for (const bool startUp : { false, true }) {
            if (chromium && (startUp ? profileStartUp : profile)) {
                PrintProfile(*chromium, gameUrl, startUp);
                PrintProfile(*chromium, floorUrl, startUp);
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "page_benchmark: %s\n", error.what());
        return 1;
    }
    return 0;
}
