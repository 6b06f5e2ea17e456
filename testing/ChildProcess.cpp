/*
 * Starts a program through posix_spawnp with a merged environment and a list of descriptor
 * changes, then follows it by polling waitpid without blocking. Running reaps the child when it
 * has ended and stores the exit code; WaitForExit and the destructor build on that, so a reaped
 * process id is not signalled again.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

extern char** environ;

using namespace std::chrono_literals;

Child::Child(const Options& options)
{
    std::map<std::string, std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        // Splits at the first equals sign only, so A=b=c gives the name A and the value b=c.
        const auto equals = text.find('=');
        if (equals != std::string::npos)
            environment[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : options.Environment)
        environment[name] = value;
    std::vector<std::string> pairs;
    for (const auto& [name, value] : environment)
        pairs.push_back(name + "=" + value);

    // The strings are complete before pointers into them are taken, since a growing vector could
    // move them.
    std::vector<std::string> arguments = options.Arguments;
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& pair : pairs)
        envp.push_back(pair.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!options.Folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.Folder.c_str());
    for (const auto& [childDescriptor, ours] : options.Descriptors)
        posix_spawn_file_actions_adddup2(&actions, ours, childDescriptor);
    // File actions run in the order they were added, so Quiet overrides a descriptor mapped to 1
    // or 2, and Closed has the last word.
    if (options.Quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    for (const int descriptor : options.Closed)
        posix_spawn_file_actions_addclose(&actions, descriptor);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed)
        throw std::runtime_error("cannot start " + options.Arguments.front());
    m_pid = pid;
}

Child::~Child()
{
    // Waiting after the kill reaps the child, so no zombie stays behind.
    if (m_pid > 0 && Running()) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

bool Child::Running()
{
    if (m_exitCode)
        return false;
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) != m_pid)
        return true;
    // The status can be collected only once, so it is kept for later calls.
    m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
}

std::optional<int> Child::WaitForExit(std::chrono::milliseconds timeout)
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (Running()) {
        if (std::chrono::steady_clock::now() >= until)
            return std::nullopt;
        std::this_thread::sleep_for(2ms);
    }
    return m_exitCode;
}
