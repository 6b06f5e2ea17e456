#pragma once

// A Wayland compositor of one test's own: weston, shown in a window on an X
// server (its X11 backend), drawing in software (pixman). Input sent to that
// X server through XTest reaches weston's seat and so its clients, and with
// --debug weston reads its own output back for weston-screenshooter.

#include "ChildProcess.h"
#include "Environment.h"
#include "WaylandClient.h"

#include <Graphics.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Weston {
public:
    // weston on the given X display, with one output of width x height in
    // its own units at the given scale, so that its window is scale times
    // larger. Nothing when weston is not installed or did not come up.
    static std::unique_ptr<Weston> Start(const std::string& xDisplay, int32_t width, int32_t height, int32_t scale);
    Weston(const Weston&) = delete;
    Weston& operator=(const Weston&) = delete;
    ~Weston();

    // How to start a client of this compositor and of no X server: the
    // command goes through env, which takes DISPLAY and SDL_VIDEODRIVER
    // away and names the compositor's socket. `changes` sets or (with no
    // value) takes away more.
    Child::Options Client(std::vector<std::string> command, const EnvironmentChanges& changes = {}) const;

    // weston's output as weston-screenshooter reads it, in the pixels of
    // weston's window; empty when it could not be read.
    Bitmap Screenshot();

    // A compositor that stops answering (SIGSTOP) and answers again, and one
    // that goes away at once (SIGKILL), as when it crashes.
    void Stop();
    void Continue();
    void Kill();

    // The caption of weston's window on the X server.
    static constexpr const char* WindowCaption = "Weston Compositor - screen0";

private:
    Weston() = default;
    TemporaryFolder m_runtime; // XDG_RUNTIME_DIR: the socket and its lock
    TemporaryFolder m_work; // the log and the screenshots
    std::unique_ptr<Child> m_weston;
    int m_shotCount { 0 };
};
