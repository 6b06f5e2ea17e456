#include "KWin.h"

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>

using namespace std::chrono_literals;

namespace {

constexpr const char* SocketName = "quillow-test";

} // namespace

std::unique_ptr<KWin> KWin::Start(
    const std::string& xDisplay, int32_t width, int32_t height, const std::string& scale, TitleBars titleBars)
{
    const std::optional<std::string> installed = FindProgram("kwin_wayland");
    if (!installed)
        return nullptr;
    std::unique_ptr<KWin> kwin(new KWin);
    // Debian's kwin_wayland carries a file capability (to raise its limits),
    // which a process without it may not exec; a copy carries none, and runs.
    const std::string program = kwin->m_work.Path() + "/kwin_wayland";
    std::error_code failed;
    std::filesystem::copy_file(*installed, program, failed);
    if (failed)
        return nullptr;
    // Its own configuration, never the user's: without a title-bar plugin
    // KWin answers client_side; windows move and resize with Super held and
    // a drag, as on weston.
    const std::string config = kwin->m_work.Path() + "/config";
    std::filesystem::create_directory(config);
    std::ofstream(config + "/kwinrc") << (titleBars == TitleBars::Client ? "[org.kde.kdecoration2]\nNoPlugin=true\n\n" : "")
                                      << "[MouseBindings]\nCommandAllKey=Meta\n";
    // No session bus: KWin runs without one, and would otherwise start a bus
    // daemon that outlives it.
    std::vector<std::string> command = EnvCommand({ { "DISPLAY", xDisplay }, { "XDG_RUNTIME_DIR", kwin->m_runtime.Path() },
        { "HOME", kwin->m_work.Path() }, { "XDG_CONFIG_HOME", config }, { "DBUS_SESSION_BUS_ADDRESS", "disabled:" },
        { "WAYLAND_DISPLAY", std::nullopt }, { "WAYLAND_SOCKET", std::nullopt } });
    command.insert(command.end(),
        { program, "--x11-display", xDisplay, "--socket", SocketName, "--width", std::to_string(width), "--height",
            std::to_string(height), "--scale", scale, "--no-lockscreen", "--no-global-shortcuts", "--no-kactivities" });
    kwin->m_kwin = std::make_unique<Child>(Child::Options { .Arguments = command, .Quiet = true });
    const std::string socket = kwin->m_runtime.Path() + "/" + SocketName;
    if (!WaitWhileRunning([&] { return std::filesystem::exists(socket); }, *kwin->m_kwin, 20s))
        return nullptr;
    return kwin;
}

KWin::~KWin()
{
    if (m_kwin && m_kwin->Running()) {
        kill(m_kwin->Pid(), SIGCONT);
        kill(m_kwin->Pid(), SIGTERM);
        m_kwin->WaitForExit(5s);
    }
}

Child::Options KWin::Client(std::vector<std::string> command, const EnvironmentChanges& changes) const
{
    return WaylandClient(SocketName, m_runtime.Path(), std::move(command), changes);
}

const std::string& KWin::WindowCaption()
{
    static const std::string caption
        = std::string("KDE Wayland Compositor (") + SocketName + ") - Press right control key to grab input";
    return caption;
}
