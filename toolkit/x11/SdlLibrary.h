#pragma once

// SDL and Xlib as the X11 backend calls them: loaded when the game opens on
// X11, not linked. Linked, they would be loaded at every start, on Wayland
// too, with the libraries SDL itself links (sound, among them): two
// mebibytes of resident memory and their relocations, for a backend that
// Wayland does not use. The declarations, types and constants are still
// SDL's and Xlib's own headers'.

#include <Backend.h>

#include <SDL.h>

#include <string>

// Last, because Xlib's macros (None, Bool, Status...) would clash with names
// in other headers.
#include <X11/Xlib.h>
#include <X11/Xresource.h>

#define QUILLOW_SDL_FUNCTIONS(F)                                                                                       \
    F(SDL_ConvertPixels)                                                                                               \
    F(SDL_CreateRGBSurfaceWithFormatFrom)                                                                              \
    F(SDL_CreateWindow)                                                                                                \
    F(SDL_EventState)                                                                                                  \
    F(SDL_FreeSurface)                                                                                                 \
    F(SDL_GetDisplayUsableBounds)                                                                                      \
    F(SDL_GetError)                                                                                                    \
    F(SDL_GetModState)                                                                                                 \
    F(SDL_GetPerformanceCounter)                                                                                       \
    F(SDL_GetPerformanceFrequency)                                                                                     \
    F(SDL_GetPointDisplayIndex)                                                                                        \
    F(SDL_GetWindowSize)                                                                                               \
    F(SDL_GetWindowSurface)                                                                                            \
    F(SDL_Init)                                                                                                        \
    F(SDL_PollEvent)                                                                                                   \
    F(SDL_SetHint)                                                                                                     \
    F(SDL_SetHintWithPriority)                                                                                         \
    F(SDL_SetWindowIcon)                                                                                               \
    F(SDL_SetWindowMaximumSize)                                                                                        \
    F(SDL_SetWindowSize)                                                                                               \
    F(SDL_StopTextInput)                                                                                               \
    F(SDL_UpdateWindowSurfaceRects)                                                                                    \
    F(SDL_WaitEvent)                                                                                                   \
    F(SDL_WaitEventTimeout)

#define QUILLOW_XLIB_FUNCTIONS(F)                                                                                      \
    F(XCloseDisplay)                                                                                                   \
    F(XOpenDisplay)                                                                                                    \
    F(XResourceManagerString)                                                                                          \
    F(XrmDestroyDatabase)                                                                                              \
    F(XrmGetResource)                                                                                                  \
    F(XrmGetStringDatabase)                                                                                            \
    F(XrmInitialize)                                                                                                   \
    F(XSetIOErrorHandler)

struct SdlLibrary {
#define QUILLOW_POINTER(name) decltype(&::name) name;
    QUILLOW_SDL_FUNCTIONS(QUILLOW_POINTER)
    QUILLOW_XLIB_FUNCTIONS(QUILLOW_POINTER)
#undef QUILLOW_POINTER
};

// Loads both libraries once, and keeps them to the end of the process.
// Throws EPlatformError, naming the library, where one cannot be loaded.
const SdlLibrary& LoadSdl();

// What LoadSdl() loaded, for the backend's calls once it has.
extern const SdlLibrary* Sdl;

// An SDL call that failed, as the toolkit's platform error, with SDL's reason.
inline EPlatformError SdlError(const char* what)
{
    const char* reason = Sdl->SDL_GetError();
    if (!reason || !*reason)
        return EPlatformError(std::string(what) + " failed, and SDL gave no reason");
    return EPlatformError(std::string(what) + " failed: " + reason);
}
