/*
 * A thread started by the constructor accepts connections and treats each one as m_manner says. It
 * polls the listener together with the read end of a pipe, and the destructor closes the write end
 * to end it. The connections are closed only after the join, so m_connections is never touched by
 * two threads at once and needs no lock.
 */
#include "StubSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

StubSocket::StubSocket(const std::string& path, Manner manner)
    : m_path(path)
    , m_manner(manner)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The path must leave room for its closing zero. On this and each later failure m_listener is
    // -1 and no thread starts, so Listening() is false.
    if (path.size() >= sizeof address.sun_path || pipe2(m_stop, O_CLOEXEC) != 0)
        return;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    m_listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0)
        return;
    if (bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || listen(m_listener, 16) != 0) {
        close(m_listener);
        m_listener = -1;
        return;
    }
    m_thread = std::thread([this] { Serve(); });
}

StubSocket::~StubSocket()
{
    if (m_stop[1] >= 0)
        close(m_stop[1]);
    if (m_thread.joinable())
        m_thread.join();
    for (int connection : m_connections)
        close(connection);
    if (m_listener >= 0) {
        close(m_listener);
        // Reached only when bind and listen succeeded, so a file that was already at the path and
        // made bind fail is left alone.
        unlink(m_path.c_str());
    }
    if (m_stop[0] >= 0)
        close(m_stop[0]);
}

void StubSocket::Serve()
{
    for (;;) {
        pollfd fds[] = { { m_listener, POLLIN, 0 }, { m_stop[0], POLLIN, 0 } };
        if (poll(fds, 2, -1) < 0)
            continue;
        // Closing the pipe's write end raises POLLHUP, which poll reports though only POLLIN was
        // asked for.
        if (fds[1].revents)
            return;
        const int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        switch (m_manner) {
        case Manner::Silent: m_connections.push_back(connection); break;
        case Manner::Garbled: {
            // Half of a Wayland message's 8-byte header: the reader waits
            // for the rest.
            const unsigned char half[4] = { 1, 0, 0, 0 };
            if (write(connection, half, sizeof half) < 0) { }
            m_connections.push_back(connection);
            break;
        }
        case Manner::ClosesAtOnce: close(connection); break;
        }
    }
}
