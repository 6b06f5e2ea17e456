#pragma once

// A static web server on 127.0.0.1 for the tests: it serves the files of one
// folder, as any static host would, on a port the system picks, each request
// on a thread of its own, with the headers the test gives it (a host's
// Content-Security-Policy, say). It remembers what was asked for.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class PageServer {
public:
    // Header names and values sent with every answer.
    using Headers = std::map<std::string, std::string>;
    // How long the host takes over a file, by name, as a slow link would.
    using Delays = std::map<std::string, std::chrono::milliseconds>;

    // Throws std::runtime_error when it cannot listen. A script given as
    // `first` runs before any of a page's own: every HTML file gets it as a
    // file of the same origin (FirstScriptName), at the top of its head, so
    // that it needs no browser's help and a policy of 'self' allows it.
    explicit PageServer(std::filesystem::path folder, Headers headers = {}, Delays delays = {}, std::string first = {});

    static constexpr const char* FirstScriptName = "quillow-test-first.js";
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;
    ~PageServer();

    // The address of a file of the folder, such as "quillow.html".
    std::string Url(const std::string& file) const;

    // Each request so far, as its method, path and status: "GET /quillow.js 200".
    std::vector<std::string> Requests() const;

private:
    void Serve();
    void Answer(int connection);
    // One request of the connection, from what it has sent so far; false
    // once it has closed or the server stops.
    bool AnswerOne(int connection, std::string& pending);

    std::filesystem::path m_folder;
    Headers m_headers;
    Delays m_delays;
    std::string m_first;
    int m_listener { -1 };
    uint16_t m_port { 0 };
    std::atomic<bool> m_stopping { false };
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<std::thread> m_answers;
    std::vector<std::string> m_requests;
};

// A file:// address for a file.
std::string FileUrl(const std::filesystem::path& file);
