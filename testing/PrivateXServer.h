#pragma once

// An X server of one test's own (Xvfb), for tests that change what the whole
// server does, stop it, or look at every client it has; none of that may touch
// the display the other tests share.

#include <chrono>
#include <string>

class PrivateXServer {
public:
    // Starts Xvfb on a display number it picks itself, with one screen of the
    // given size, and waits until it answers; Started() says whether it did.
    explicit PrivateXServer(int width = 1280, int height = 1024);
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;
    ~PrivateXServer();

    bool Started() const { return !m_display.empty(); }
    // The display name, such as ":3", for DISPLAY.
    const std::string& Display() const { return m_display; }

    // Stops the server where it is (SIGSTOP): its socket still accepts
    // connections and requests, but nothing is answered until Continue().
    void Stop();
    void Continue();
    // Kills the server (SIGKILL), as a crash or a session's end would: its
    // clients lose their connections at once.
    void Kill();

    // Merges resources into the server's RESOURCE_MANAGER, as a desktop does
    // at log-in (xrdb); false when that failed.
    bool MergeResources(const std::string& resources);

private:
    int m_pid { 0 };
    std::string m_display;
};
