/*
 * Spawns the game as a child process and learns of its end by polling waitpid without blocking.
 * The poll that reaps the child stores its exit code, and later questions are answered from that
 * code, since a child can be reaped only once.
 */
#include "GameProcess.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

GameProcess GameProcess::Start()
{
    std::vector<std::string> words;
    if (const char* command = std::getenv("QUILLOW_E2E_COMMAND"); command && *command) {
        std::istringstream stream(command);
        for (std::string word; stream >> word;)
            words.push_back(word);
    } else {
        words.push_back(QUILLOW_PROGRAM);
    }
    std::vector<char*> argv;
    // These pointers lead into the strings' own buffers, so words must stay unchanged until the
    // spawn.
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start " + words[0]);
    return GameProcess(pid);
}

GameProcess::GameProcess(GameProcess&& other) noexcept
    : m_pid(other.m_pid)
    , m_exitCode(other.m_exitCode)
{
    // With pid 0 the moved-from object's destructor leaves the child alone.
    other.m_pid = 0;
}

GameProcess::~GameProcess()
{
    if (m_pid > 0 && Running()) {
        kill(m_pid, SIGKILL);
        // Reaps the killed child, which would otherwise stay a zombie.
        waitpid(m_pid, nullptr, 0);
    }
}

bool GameProcess::Running()
{
    if (m_exitCode)
        return false;
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) != m_pid)
        return true;
    // An exit with 3 gives 3; an end by a signal gives -1.
    m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
}

std::optional<int> GameProcess::WaitForExit(std::chrono::milliseconds timeout)
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (Running()) {
        if (std::chrono::steady_clock::now() >= until)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return m_exitCode;
}
