#include "PrivateXServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

PrivateXServer::PrivateXServer(int width, int height)
{
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return;
    m_pid = fork();
    if (m_pid == 0) {
        // Xvfb writes its display number to the descriptor -displayfd names,
        // once it accepts clients. Only the write end stays open in Xvfb.
        const int write = dup(pipeEnds[1]);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 2);
        const std::string fd = std::to_string(write);
        // Without -noreset the server would start afresh whenever its last
        // client left, and forget the resources given to it.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset",
            static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeEnds[1]);
    if (m_pid > 0) {
        std::string number;
        pollfd ready { pipeEnds[0], POLLIN, 0 };
        char byte = 0;
        // The number ends with a newline; a server that does not start
        // closes the pipe, or says nothing within the time.
        while (poll(&ready, 1, 20'000) == 1 && read(pipeEnds[0], &byte, 1) == 1 && byte != '\n')
            number += byte;
        if (byte == '\n' && !number.empty())
            m_display = ":" + number;
    }
    close(pipeEnds[0]);
}

PrivateXServer::~PrivateXServer()
{
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
}

void PrivateXServer::Kill()
{
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = 0;
}

void PrivateXServer::Stop()
{
    kill(m_pid, SIGSTOP);
}

void PrivateXServer::Continue()
{
    kill(m_pid, SIGCONT);
}

bool PrivateXServer::MergeResources(const std::string& resources)
{
    // xrdb reads the resources from its standard input.
    FILE* xrdb = popen(("xrdb -display " + m_display + " -merge").c_str(), "w");
    if (!xrdb)
        return false;
    const bool written = std::fwrite(resources.data(), 1, resources.size(), xrdb) == resources.size();
    return pclose(xrdb) == 0 && written;
}
