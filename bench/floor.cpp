// The least an SDL2 program can do for Quillow's window, to measure the game
// against: the same window at the same place, painted through the window
// surface without acceleration, white with a few boxes, repainted ten times a
// second for two seconds and then left alone, as the game is once it freezes.
// It blocks between deadlines and exits when the window is closed.

#include <SDL.h>

#include <cstdio>

namespace {

void Paint(SDL_Window* window, int frame)
{
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface)
        return;
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 255, 255, 255));
    // Five boxes, about the game's, moving as its pipes and bird do.
    const Uint32 green = SDL_MapRGB(surface->format, 40, 160, 40);
    const SDL_Rect boxes[] = {
        { 184 - 10 * frame, 272, 54, 266 },
        { 184 - 10 * frame, -160, 59, 290 },
        { 456 - 10 * frame, 272, 54, 264 },
        { 448 - 10 * frame, -168, 60, 295 },
    };
    for (const SDL_Rect& box : boxes)
        SDL_FillRect(surface, &box, green);
    const SDL_Rect bird { 136, 192 + 12 * frame, 49, 36 };
    SDL_FillRect(surface, &bird, SDL_MapRGB(surface->format, 230, 180, 20));
    SDL_UpdateWindowSurface(window);
}

} // namespace

int main(int, char**)
{
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("Quillow floor", 278, 182, 552, 466, SDL_WINDOW_RESIZABLE);
    if (!window) {
        std::fprintf(stderr, "floor: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }

    constexpr Uint64 PeriodMs = 100;
    constexpr int Frames = 20;
    const Uint64 start = SDL_GetTicks64();
    int frame = 0;
    Paint(window, frame);
    for (bool running = true; running;) {
        SDL_Event event;
        int got = 0;
        if (frame < Frames) {
            const Uint64 deadline = start + PeriodMs * Uint64(frame + 1);
            const Uint64 now = SDL_GetTicks64();
            got = now < deadline ? SDL_WaitEventTimeout(&event, int(deadline - now)) : 0;
            if (!got && SDL_GetTicks64() >= deadline)
                Paint(window, ++frame);
        } else {
            got = SDL_WaitEvent(&event);
        }
        if (got && event.type == SDL_QUIT)
            running = false;
        else if (got && event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED)
            Paint(window, frame);
    }
    // The window and SDL are left to the end of the process, as the game
    // leaves them: destroying the window races SDL's second connection to the
    // X server, and the error that can follow ends the process with exit code
    // 1, which stops a measurement.
    return 0;
}
