#pragma once

// A Unix socket of a test's own, where a program connects as to a display
// server that misbehaves: one that accepts and never answers, one that sends
// the start of a message and never its end, and one that closes each
// connection at once.

#include <string>
#include <thread>
#include <vector>

class StubSocket {
public:
    enum class Manner { Silent, Garbled, ClosesAtOnce };

    // Listens at `path` (its folder must exist) until destroyed.
    StubSocket(const std::string& path, Manner manner);
    StubSocket(const StubSocket&) = delete;
    StubSocket& operator=(const StubSocket&) = delete;
    ~StubSocket();

    bool Listening() const { return m_listener >= 0; }

private:
    void Serve();

    std::string m_path;
    Manner m_manner;
    int m_listener { -1 };
    int m_stop[2] { -1, -1 }; // a pipe whose closing ends Serve
    std::vector<int> m_connections; // kept open, never read
    std::thread m_thread;
};
