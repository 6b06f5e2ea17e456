#pragma once

// Programs started as child processes, with the arguments, environment and
// working folder a test chooses, and killed if a test leaves them running.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

// A child process, killed if a check leaves it running.
class Child {
public:
    struct Options {
        std::vector<std::string> Arguments; // the program first
        std::map<std::string, std::string> Environment {}; // set or replaced
        std::string Folder {}; // the working folder, or this process's
        // Descriptors of this process the child gets under other numbers:
        // child's number -> ours (a pipe handed over as the child's 3, say).
        std::map<int, int> Descriptors {};
        // Standard output and error to /dev/null, for a chatty program.
        bool Quiet { false };
        // Descriptors the child starts without (2 for `2>&-`).
        std::vector<int> Closed {};
    };
    explicit Child(const Options& options);
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();

    int Pid() const { return m_pid; }
    bool Running();
    // The exit code once it ends within the timeout; -1 for a crash.
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout);

private:
    int m_pid { 0 };
    std::optional<int> m_exitCode;
};
