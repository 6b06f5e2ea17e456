#pragma once

// A display that accepts connections and never answers them: a Unix socket
// where an X server's would be (/tmp/.X11-unix/XN, for DISPLAY=:N) or a
// Wayland compositor's (a path in XDG_RUNTIME_DIR), which takes every
// connection and sends nothing, or the first bytes of an answer that never
// completes. A client that waits for its answer without a limit waits for
// ever.

#include <atomic>
#include <string>
#include <thread>
#include <vector>

class SilentDisplay {
public:
    // The first 8 bytes of an X server's answer to a new connection (success,
    // protocol 11.0), announcing 400 bytes more that never come.
    static const std::string X11HalfAnAnswer;

    // On an X display number of its own; `says` goes out on every
    // connection, then nothing more. Display() is empty when no socket could
    // be made.
    explicit SilentDisplay(std::string says = {});
    // At the given path, named `display` (for WAYLAND_DISPLAY).
    SilentDisplay(const std::string& path, std::string display, std::string says = {});
    SilentDisplay(const SilentDisplay&) = delete;
    SilentDisplay& operator=(const SilentDisplay&) = delete;
    ~SilentDisplay();

    // The name for DISPLAY (":N") or WAYLAND_DISPLAY.
    const std::string& Display() const { return m_display; }
    // Connections taken so far.
    int Accepted() const { return m_accepted.load(); }

private:
    bool Listen(const std::string& path);
    void Accept();

    std::string m_path;
    std::string m_display;
    std::string m_says;
    int m_socket { -1 };
    std::atomic<int> m_accepted { 0 };
    std::vector<int> m_connections;
    std::thread m_acceptor;
};
