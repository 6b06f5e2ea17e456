#pragma once

// The game as a child process: started fresh for each test, and killed if a
// test leaves it running.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

class GameProcess {
public:
    // Starts the program named by QUILLOW_E2E_COMMAND (words separated by
    // spaces, for a program run through a loader) or else the one built here.
    static GameProcess Start();

    GameProcess(GameProcess&& other) noexcept;
    GameProcess& operator=(GameProcess&&) = delete;
    ~GameProcess();

    int Pid() const { return m_pid; }
    bool Running();

    // The exit code once the process ends within the timeout; -1 for a crash.
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout);

private:
    explicit GameProcess(int pid)
        : m_pid(pid)
    {
    }
    int m_pid;
    std::optional<int> m_exitCode;
};
