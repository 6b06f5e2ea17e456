#pragma once

// What the two Linux desktop backends share: how each one opens, and how it
// says that its display server cannot be reached, so that the choice between
// them (BackendLinux.cpp) can try the next and report every one it tried in
// one line.

#include <Backend.h>

#include <memory>
#include <string>

// The display server could not be reached at all: no server answers at that
// name, or nothing names one. Another server may still be tried. Display
// names it as a sentence would ("the X display :1"), and Reason, when there
// is one worth saying, says why.
class EDisplayUnreachable : public EPlatformError {
public:
    EDisplayUnreachable(const std::string& display, const std::string& reason)
        : EPlatformError("cannot open " + display + (reason.empty() ? "" : ": " + reason))
        , Display(display)
        , Reason(reason)
    {
    }

    std::string Display;
    std::string Reason;
};

// X11 through SDL (x11/). Throws EDisplayUnreachable when no X server answers,
// EPlatformError for any other failure.
std::unique_ptr<Backend> OpenX11Backend(const PlatformOptions& options);

// Our own Wayland client (wayland/). Throws EDisplayUnreachable when no
// compositor answers, EPlatformError when one answers but cannot show the
// window.
std::unique_ptr<Backend> OpenWaylandBackend(const PlatformOptions& options);
