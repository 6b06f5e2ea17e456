#pragma once

// A static web server on 127.0.0.1 for the tests: it serves the files of one
// folder, as any static host would, on a port the system picks.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

class PageServer {
public:
    // Throws std::runtime_error when it cannot listen.
    explicit PageServer(std::filesystem::path folder);
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;
    ~PageServer();

    // The address of a file of the folder, such as "quillow.html".
    std::string Url(const std::string& file) const;

private:
    void Serve();
    void Answer(int connection);

    std::filesystem::path m_folder;
    int m_listener { -1 };
    uint16_t m_port { 0 };
    std::atomic<bool> m_stopping { false };
    std::thread m_thread;
};

// A file:// address for a file.
std::string FileUrl(const std::filesystem::path& file);
