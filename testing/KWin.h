#pragma once

// A Wayland compositor of one test's own that weston is not: KWin, in a
// window on an X server (its windowed X11 mode), drawing in software. It
// offers what weston lacks: fractional output scales (wp_fractional_scale_v1,
// placing windows at fractional positions) and xdg-decoration. With no
// title-bar plugin it answers every window's request for a server-side title
// bar with client_side, as a compositor that draws none does. Input sent to
// that X server through XTest reaches KWin's seat, and its output is that
// window's picture.

#include "ChildProcess.h"
#include "Environment.h"
#include "WaylandClient.h"

#include <memory>
#include <string>
#include <vector>

class KWin {
public:
    enum class TitleBars { Server, Client };

    // KWin on the given X display, with one output of width x height in its
    // own units at the given scale ("1.25"), so that its window is that many
    // times larger. Nothing when KWin is not installed or did not come up.
    static std::unique_ptr<KWin> Start(
        const std::string& xDisplay, int32_t width, int32_t height, const std::string& scale, TitleBars titleBars);
    KWin(const KWin&) = delete;
    KWin& operator=(const KWin&) = delete;
    ~KWin();

    // How to start a client of this compositor and of no X server (see
    // WaylandClient).
    Child::Options Client(std::vector<std::string> command, const EnvironmentChanges& changes = {}) const;

    // The caption of KWin's window on the X server.
    static const std::string& WindowCaption();

private:
    KWin() = default;
    TemporaryFolder m_runtime; // XDG_RUNTIME_DIR: the socket and its lock
    TemporaryFolder m_work; // the copy of the program, its home and configuration
    std::unique_ptr<Child> m_kwin;
};
