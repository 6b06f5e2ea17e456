#include "SilentDisplay.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

const std::string SilentDisplay::X11HalfAnAnswer { "\x01\x00\x0b\x00\x00\x00\x64\x00", 8 };

SilentDisplay::SilentDisplay(std::string says)
    : m_says(std::move(says))
{
    // Where X servers listen, with the numbers that no server here holds
    // (neither its socket nor its lock file). Xlib tries the abstract socket
    // of the same name first, finds none, and comes to this one.
    mkdir("/tmp/.X11-unix", 01777);
    for (int number = 700; number < 800; ++number) {
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
        const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
        if (access(lock.c_str(), F_OK) == 0 || access(path.c_str(), F_OK) == 0)
            continue;
        if (Listen(path)) {
            m_display = ":" + std::to_string(number);
            break;
        }
    }
}

SilentDisplay::SilentDisplay(const std::string& path, std::string display, std::string says)
    : m_says(std::move(says))
{
    if (Listen(path))
        m_display = std::move(display);
}

bool SilentDisplay::Listen(const std::string& path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    m_socket = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_socket < 0)
        return false;
    if (bind(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 || listen(m_socket, 16) != 0) {
        close(m_socket);
        m_socket = -1;
        return false;
    }
    m_path = path;
    m_acceptor = std::thread([this] { Accept(); });
    return true;
}

void SilentDisplay::Accept()
{
    for (;;) {
        const int connection = accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            return; // shut down
        if (!m_says.empty())
            send(connection, m_says.data(), m_says.size(), MSG_NOSIGNAL);
        // Kept open, and never read: the client waits on it.
        m_connections.push_back(connection);
        ++m_accepted;
    }
}

SilentDisplay::~SilentDisplay()
{
    if (m_socket < 0)
        return;
    // Wakes the accept() above, which then fails.
    shutdown(m_socket, SHUT_RDWR);
    m_acceptor.join();
    close(m_socket);
    for (const int connection : m_connections)
        close(connection);
    unlink(m_path.c_str());
}
