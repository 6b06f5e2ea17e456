#include "Weston.h"

#include <signal.h>

#include <chrono>
#include <filesystem>

// PNG only, and every function file-local, so this decoder never meets the
// game's own (GIF and JPEG) at link time.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

using namespace std::chrono_literals;

namespace {

constexpr const char* SocketName = "quillow-test";

} // namespace

std::unique_ptr<Weston> Weston::Start(const std::string& xDisplay, int32_t width, int32_t height, int32_t scale)
{
    if (!FindProgram("weston"))
        return nullptr;
    std::unique_ptr<Weston> weston(new Weston);
    // env becomes weston, so the child is the compositor itself.
    std::vector<std::string> command = EnvCommand({ { "DISPLAY", xDisplay }, { "XDG_RUNTIME_DIR", weston->m_runtime.Path() },
        { "WAYLAND_DISPLAY", std::nullopt }, { "WAYLAND_SOCKET", std::nullopt } });
    command.insert(command.end(),
        { "weston", "--backend=x11-backend.so", "--use-pixman", "--debug", std::string("--socket=") + SocketName,
            "--width=" + std::to_string(width), "--height=" + std::to_string(height), "--scale=" + std::to_string(scale),
            "--idle-time=0", "--log=" + weston->m_work.Path() + "/weston.log" });
    weston->m_weston = std::make_unique<Child>(Child::Options { .Arguments = command });
    const std::string socket = weston->m_runtime.Path() + "/" + SocketName;
    // The socket comes before the shell has drawn anything; a screenshot
    // that reads back shows the shell is up.
    const bool ready = WaitWhileRunning([&] { return std::filesystem::exists(socket); }, *weston->m_weston, 20s)
        && WaitWhileRunning([&] { return !weston->Screenshot().Pixels.empty(); }, *weston->m_weston, 20s);
    if (!ready)
        return nullptr;
    return weston;
}

Weston::~Weston()
{
    // Ended as its users end it, so that it removes its socket and stops its
    // shell's clients; killed if it does not end in time.
    if (m_weston && m_weston->Running()) {
        kill(m_weston->Pid(), SIGCONT);
        kill(m_weston->Pid(), SIGTERM);
        m_weston->WaitForExit(5s);
    }
}

Child::Options Weston::Client(std::vector<std::string> command, const EnvironmentChanges& changes) const
{
    return WaylandClient(SocketName, m_runtime.Path(), std::move(command), changes);
}

Bitmap Weston::Screenshot()
{
    // Each shot in a folder of its own: the screenshooter names its file
    // after the second it was taken.
    const std::string folder = m_work.Path() + "/" + std::to_string(++m_shotCount);
    std::filesystem::create_directory(folder);
    Child::Options options = Client({ "weston-screenshooter" });
    options.Folder = folder;
    Child shooter(options);
    Bitmap picture;
    if (shooter.WaitForExit(10s) == 0) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            int width = 0, height = 0, channels = 0;
            if (unsigned char* rgb = stbi_load(entry.path().c_str(), &width, &height, &channels, 3)) {
                picture.Width = width;
                picture.Height = height;
                picture.Pixels.resize(std::size_t(width) * std::size_t(height));
                for (std::size_t i = 0; i < picture.Pixels.size(); ++i)
                    picture.Pixels[i] = PixelFromRgb(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
                stbi_image_free(rgb);
            }
        }
    }
    std::filesystem::remove_all(folder);
    return picture;
}

void Weston::Stop() { kill(m_weston->Pid(), SIGSTOP); }

void Weston::Continue() { kill(m_weston->Pid(), SIGCONT); }

void Weston::Kill()
{
    kill(m_weston->Pid(), SIGKILL);
    m_weston->WaitForExit(5s);
}
