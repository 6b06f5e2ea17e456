// The title bar libdecor's plugin draws around our surface where the
// compositor draws none, and the redraw its plugin needs to reach the screen.

#include "WaylandState.h"

#include <dirent.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>

namespace Wayland {

namespace {

// Whether libdecor's plugin can start here. With none installed, libdecor
// says so on the game's standard error in its own words ("No plugins found,
// falling back on no decorations"), and draws nothing anyway. Within a small
// address-space limit (ulimit -v), the cairo plugin's fonts crash the game:
// below 64 MiB fontconfig runs out of memory and crashes, at 64-80 MiB GLib
// cannot start pango's thread and aborts, and up to about 160 MiB fontconfig
// still complains. The window then goes without a title bar, as where no
// plugin is installed, rather than the game without a window.
bool PluginCanStart()
{
    constexpr rlim_t LeastAddressSpace = rlim_t(256) << 20;
    if (rlimit limit {}; getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
        && limit.rlim_cur < LeastAddressSpace)
        return false;
    const char* named = std::getenv("LIBDECOR_PLUGIN_DIR");
    DIR* folder = opendir(named && *named ? named : QUILLOW_LIBDECOR_PLUGIN_DIR);
    if (!folder)
        return false;
    bool found = false;
    while (const dirent* entry = readdir(folder)) {
        const std::size_t length = std::strlen(entry->d_name);
        if (length > 3 && std::strcmp(entry->d_name + length - 3, ".so") == 0)
            found = true;
    }
    closedir(folder);
    return found;
}

// libdecor's side of the window: the same configure and close, through its
// frame, which draws the title bar around our surface.
void OnDecorError(libdecor*, libdecor_error, const char*) { }
libdecor_interface DecorInterface { OnDecorError, {}, {}, {}, {}, {}, {}, {}, {}, {}, {} };

void OnDecorConfigure(libdecor_frame* frame, libdecor_configuration* configuration, void* data)
{
    auto& s = *static_cast<WaylandState*>(data);
    int width = 0, height = 0;
    if (!libdecor_configuration_get_content_size(configuration, frame, &width, &height))
        width = height = 0;
    const bool shown = s.Frame.Shown >= 0;
    const bool resized = ApplyConfigure(s, width, height);
    libdecor_state* state = libdecor_state_new(s.Window.Width, s.Window.Height);
    libdecor_frame_commit(frame, state, configuration);
    libdecor_state_free(state);
    if (!resized && shown)
        wl_surface_commit(s.Window.Surface);
}

void OnDecorClose(libdecor_frame*, void* data)
{
    static_cast<WaylandState*>(data)->Events.push_back({ PlatformEvent::Kind::Quit });
}

// The plugin redraws on its own when its surfaces learn the output's scale
// and as the pointer crosses its buttons, then asks us to commit. libdecor
// 0.1's cairo plugin damages each of its surfaces after committing it, so
// such a drawing reaches the screen only with the plugin's next one: the
// compositor keeps showing the old title bar and shadow, and at output scale
// 2 that is the first one, drawn at scale 1 and enlarged, which blurs a
// device pixel of shadow over the game's edges. Asking it at once for one
// drawing more, by giving it the title again, commits the damage; the title
// it passes through is never committed to the screen.
void OnDecorCommit(libdecor_frame* frame, void* data)
{
    auto& s = *static_cast<WaylandState*>(data);
    if (s.Window.RedrawingDecor)
        return;
    s.Window.RedrawingDecor = true;
    libdecor_frame_set_title(frame, (s.Window.Caption + " ").c_str());
    libdecor_frame_set_title(frame, s.Window.Caption.c_str());
    s.Window.RedrawingDecor = false;
    wl_surface_commit(s.Window.Surface);
}
void OnDecorDismissPopup(libdecor_frame*, const char*, void*) { }

libdecor_frame_interface DecorFrameInterface { OnDecorConfigure, OnDecorClose, OnDecorCommit, OnDecorDismissPopup, {},
    {}, {}, {}, {}, {}, {}, {}, {}, {} };

} // namespace

bool OpenDecorFrame(WaylandState& s, const std::string& caption)
{
    if (!PluginCanStart())
        return false;
    s.Window.Decor = libdecor_new(s.Display.Proxy, &DecorInterface);
    if (!s.Window.Decor)
        return false;
    s.Window.DecorFrame = libdecor_decorate(s.Window.Decor, s.Window.Surface, &DecorFrameInterface, &s);
    if (!s.Window.DecorFrame) {
        libdecor_unref(s.Window.Decor);
        s.Window.Decor = nullptr;
        return false;
    }
    s.Window.Caption = caption;
    libdecor_frame_set_title(s.Window.DecorFrame, s.Window.Caption.c_str());
    libdecor_frame_set_app_id(s.Window.DecorFrame, AppId);
    libdecor_frame_set_max_content_size(s.Window.DecorFrame, MaxWindowSide(s.Window), MaxWindowSide(s.Window));
    libdecor_frame_map(s.Window.DecorFrame);
    return true;
}

} // namespace Wayland
