/*
 * Reads Linux's /proc to tell how much CPU time a process and its descendants have used, how often
 * its threads were switched out, and when it has gone quiet. Two clocks serve this: nanoseconds
 * summed over the threads, fine enough to notice a brief wake-up, and the coarser clock ticks of
 * the process's stat, which the tree totals use. Nothing is kept between calls, so a caller
 * measures a span by subtracting two readings.
 */
#include "ProcessAccounts.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

std::filesystem::path ProcessFolder(int pid) { return "/proc/" + std::to_string(pid); }

} // namespace

int64_t CpuNs(int pid)
{
    // The first number in a thread's schedstat is its time on the CPU in nanoseconds. Only threads
    // alive now are listed, so the sum can fall when one exits.
    int64_t total = 0;
    // With an error code, a pid that has no task folder gives an empty loop and a total of 0
    // instead of an exception.
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(ProcessFolder(pid) / "task", error)) {
        std::ifstream schedstat(task.path() / "schedstat");
        int64_t ns = 0;
        if (schedstat >> ns)
            total += ns;
    }
    return total;
}

std::map<int, double> TreeCpuSeconds(int pid)
{
    // Each process's parent, from the fourth field of its stat, after the
    // name in parentheses (which may hold spaces).
    std::map<int, std::vector<int>> children;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // The last parenthesis is sought because the name may hold one too: "42 (a) b) S 7" gives
        // state S and parent 7.
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(line.substr(close + 1));
        std::string state;
        int parent = 0;
        if (fields >> state >> parent)
            children[parent].push_back(std::stoi(name));
    }
    std::map<int, double> tree;
    // The walk starts at pid itself, so the result has its entry even when it has no children.
    std::vector<int> todo { pid };
    while (!todo.empty()) {
        const int next = todo.back();
        todo.pop_back();
        tree[next] = ReadAccount(next).StatSeconds;
        const auto found = children.find(next);
        if (found != children.end())
            todo.insert(todo.end(), found->second.begin(), found->second.end());
    }
    return tree;
}

ProcessAccount ReadAccount(int pid)
{
    ProcessAccount account;
    account.CpuNs = CpuNs(pid);
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(ProcessFolder(pid) / "task", error)) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("voluntary_ctxt_switches:") || line.starts_with("nonvoluntary_ctxt_switches:"))
                account.Switches += std::atol(line.c_str() + line.find(':') + 1);
        }
    }
    std::ifstream stat(ProcessFolder(pid) / "stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command's name, which may hold spaces.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    // Counting starts at 3 because the pid and the name, fields 1 and 2, are cut off.
    for (int number = 3; fields >> field; ++number) {
        if (number == 14)
            utime = std::atol(field.c_str());
        if (number == 15) {
            stime = std::atol(field.c_str());
            break;
        }
    }
    // At 100 clock ticks a second, 200 user and 50 system ticks make 2.5 seconds.
    account.StatSeconds = double(utime + stime) / double(sysconf(_SC_CLK_TCK));
    return account;
}

long StatusKb(int pid, const std::string& field)
{
    std::ifstream status(ProcessFolder(pid) / "status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field + ":"))
            return std::atol(line.c_str() + field.size() + 1);
    return -1;
}

bool WaitUntilIdle(int pid, std::chrono::milliseconds quiet, std::chrono::seconds timeout)
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    int64_t before = CpuNs(pid);
    auto since = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(20ms);
        const int64_t now = CpuNs(pid);
        // Any difference restarts the quiet period, a fall included, since an exiting thread takes
        // its share out of the sum.
        if (now != before) {
            before = now;
            since = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - since >= quiet) {
            return true;
        }
    }
    return false;
}
