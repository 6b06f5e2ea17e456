#pragma once

// An SDL call that failed, as the toolkit's platform error, with SDL's reason.

#include <Backend.h>

#include <SDL.h>

#include <string>

inline EPlatformError SdlError(const char* what)
{
    const char* reason = SDL_GetError();
    if (!reason || !*reason)
        return EPlatformError(std::string(what) + " failed, and SDL gave no reason");
    return EPlatformError(std::string(what) + " failed: " + reason);
}
