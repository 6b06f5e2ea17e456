// The one translation unit that compiles stb's decoders. Only the three
// formats our pictures use are built in (the sprites in GIF and JPEG, the
// window's icon in PNG for its transparency): less code, and nothing else to
// parse.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_GIF
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_NO_STDIO

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wpedantic"
#endif
#include <stb_image.h>

#include "StbDecode.h"

// stbi__gif_load's steps, with its state allocated rather than a local.
unsigned char* DecodeRgba(const unsigned char* bytes, int length, int* width, int* height)
{
    stbi__context context;
    stbi__start_mem(&context, bytes, length);
    if (!stbi__gif_test(&context)) {
        int channels = 0;
        return stbi_load_from_memory(bytes, length, width, height, &channels, 4);
    }
    stbi__gif* gif = (stbi__gif*) stbi__malloc(sizeof(stbi__gif));
    if (!gif) {
        stbi__err("outofmem", "Out of memory");
        return nullptr;
    }
    memset(gif, 0, sizeof(*gif));
    int channels = 0;
    stbi_uc* pixels = stbi__gif_load_next(&context, gif, &channels, 4, 0);
    if (pixels == (stbi_uc*) &context)
        pixels = nullptr; // the end of an animation: no frame
    if (pixels) {
        *width = gif->w;
        *height = gif->h;
    } else if (gif->out) {
        STBI_FREE(gif->out);
    }
    STBI_FREE(gif->history);
    STBI_FREE(gif->background);
    STBI_FREE(gif);
    return pixels;
}

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
