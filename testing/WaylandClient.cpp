/*
 * Puts together the env command lines that start clients of a test's compositor, and polls for a
 * condition for as long as a child process runs.
 */
#include "WaylandClient.h"

#include <thread>

std::vector<std::string> EnvCommand(const EnvironmentChanges& changes)
{
    std::vector<std::string> words { "env" };
    // Removals go first because env reads options only before the first NAME=value. With A to take
    // away and B set to 1, the words are env -u A B=1.
    for (const auto& [name, value] : changes)
        if (!value)
            words.insert(words.end(), { "-u", name });
    for (const auto& [name, value] : changes)
        if (value)
            words.push_back(name + "=" + *value);
    return words;
}

Child::Options WaylandClient(const std::string& socket, const std::string& runtime, std::vector<std::string> command,
    const EnvironmentChanges& changes)
{
    EnvironmentChanges all { { "WAYLAND_DISPLAY", socket }, { "XDG_RUNTIME_DIR", runtime }, { "DISPLAY", std::nullopt },
        { "SDL_VIDEODRIVER", std::nullopt } };
    // Applied over the defaults, so a caller can replace any of them, DISPLAY included.
    for (const auto& [name, value] : changes)
        all[name] = value;
    std::vector<std::string> words = EnvCommand(all);
    words.insert(words.end(), command.begin(), command.end());
    return { .Arguments = words };
}

bool WaitWhileRunning(const std::function<bool()>& condition, Child& server, std::chrono::milliseconds timeout)
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        // Asked before Running(), so a condition that already holds counts even if the server has
        // just ended. The time is checked only between rounds: a slow condition can overrun the
        // timeout.
        if (condition())
            return true;
        if (!server.Running())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}
