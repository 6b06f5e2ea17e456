/*
 * Fills a table of function pointers by name from the two libraries, and publishes it through Sdl
 * only when every entry was found. Sdl is null until then, so LoadSdl must succeed before anything
 * calls through it.
 */
#include "SdlLibrary.h"

#include <Backend.h>

#include <dlfcn.h>

#include <string>

const SdlLibrary* Sdl = nullptr;

namespace {

// The libraries' sonames: the packages the game depends on provide these.
constexpr const char* SdlName = "libSDL2-2.0.so.0";
constexpr const char* XlibName = "libX11.so.6";

void* Open(const char* name)
{
    // RTLD_NOW resolves the library's undefined functions here, so a missing one fails at load
    // rather than at its first call.
    void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = dlerror();
        throw EPlatformError(std::string("cannot load ") + name + (reason ? std::string(": ") + reason : ""));
    }
    return library;
}

template <class Function> void Find(void* library, const char* libraryName, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (!function)
        throw EPlatformError(std::string(libraryName) + " has no " + name);
}

} // namespace

const SdlLibrary& LoadSdl()
{
    static SdlLibrary library;
    if (Sdl)
        return *Sdl;
    void* sdl = Open(SdlName);
    void* xlib = Open(XlibName);
// Each listed name serves as both the string to look up and the member to fill.
#define QUILLOW_FIND_SDL(name) Find(sdl, SdlName, #name, library.name);
#define QUILLOW_FIND_XLIB(name) Find(xlib, XlibName, #name, library.name);
    QUILLOW_SDL_FUNCTIONS(QUILLOW_FIND_SDL)
    QUILLOW_XLIB_FUNCTIONS(QUILLOW_FIND_XLIB)
#undef QUILLOW_FIND_SDL
#undef QUILLOW_FIND_XLIB
    Sdl = &library;
    return library;
}
