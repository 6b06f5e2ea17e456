// The platform backend on Linux desktops: the manners the game keeps on either
// display server, and the choice between our own Wayland client (wayland/) and
// X11 through SDL (x11/).
//
// The choice: SDL_VIDEODRIVER, where the player set it, names the servers to
// try, in order (x11, wayland, or both separated by a comma, as SDL takes it).
// Otherwise a Wayland session (WAYLAND_DISPLAY) gets the game natively, and X11
// (XWayland, where DISPLAY is set too) only if the compositor cannot be
// reached; with only DISPLAY set, X11. No other server is ever tried: a game
// that shows nothing should fail and say so.

#include "Desktop.h"
#include "StandardStreams.h"

#include <signal.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A player's Ctrl+C and a session's SIGTERM end the game at once, with the
// exit code of a normal end. A handler that only noted the signal would wait
// for a loop that may itself be waiting on a display server that does not
// answer; ending the process from the handler works at any moment. The game
// keeps nothing that must be saved, and the server frees the window when the
// connection goes.
extern "C" void EndOnSignal(int /*signal*/) { _exit(0); }

void EndOnSignals()
{
    struct sigaction action { };
    action.sa_handler = EndOnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// SDL reaches for the session bus (for input methods), and libdbus, finding
// none named, runs dbus-launch, which starts a bus daemon that outlives the
// game. Quillow needs no bus, so where none is set we say there is none.
void DeclineSessionBus() { setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0); }

enum class Server { X11, Wayland };

struct Driver {
    const char* Name;
    Server Is;
};

// The drivers the player may name, in SDL_VIDEODRIVER's words.
constexpr Driver Drivers[] = { { "x11", Server::X11 }, { "wayland", Server::Wayland } };

bool Same(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// SDL's drivers that open no window anyone can see, named so that the refusal
// says why rather than that they are unknown.
bool ShowsNothing(std::string_view driver)
{
    return Same(driver, "dummy") || Same(driver, "offscreen") || Same(driver, "evdev");
}

std::vector<std::string> SplitList(const std::string& list)
{
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(',', start), list.size());
        if (end > start)
            words.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

bool IsSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

std::vector<Server> ChooseServers()
{
    if (const char* chosen = std::getenv("SDL_VIDEODRIVER"); chosen && *chosen) {
        const std::string list = chosen;
        std::string names;
        for (const Driver& driver : Drivers)
            names += (names.empty() ? "" : ", ") + std::string(driver.Name);
        const std::string here = " (the drivers here are " + names + ")";
        std::vector<Server> servers;
        for (const std::string& word : SplitList(list)) {
            if (ShowsNothing(word))
                throw EPlatformError(
                    "SDL_VIDEODRIVER=" + list + ": the " + word + " video driver shows no window" + here);
            const auto driver = std::find_if(
                std::begin(Drivers), std::end(Drivers), [&](const Driver& d) { return Same(word, d.Name); });
            if (driver == std::end(Drivers))
                throw EPlatformError("SDL_VIDEODRIVER=" + list + ": no video driver " + word + here);
            servers.push_back(driver->Is);
        }
        if (servers.empty())
            throw EPlatformError("SDL_VIDEODRIVER=" + list + ": names no video driver" + here);
        return servers;
    }
    if (IsSet("WAYLAND_DISPLAY"))
        return IsSet("DISPLAY") ? std::vector { Server::Wayland, Server::X11 } : std::vector { Server::Wayland };
    if (IsSet("DISPLAY"))
        return { Server::X11 };
    throw EPlatformError("cannot open the display: neither DISPLAY nor WAYLAND_DISPLAY is set");
}

} // namespace

std::unique_ptr<Backend> CreatePlatformBackend(const PlatformOptions& options)
{
    OpenMissingStandardStreams();
    EndOnSignals();
    DeclineSessionBus();
    // One line naming every server tried, in the order tried.
    std::string failures;
    for (const Server server : ChooseServers()) {
        try {
            return server == Server::Wayland ? OpenWaylandBackend(options) : OpenX11Backend(options);
        } catch (const EDisplayUnreachable& unreachable) {
            failures += (failures.empty() ? "cannot open " : ", nor ") + unreachable.Display
                + (unreachable.Reason.empty() ? "" : ": " + unreachable.Reason);
        }
    }
    throw EPlatformError(failures);
}
