/*
 * Turns base64 PNG text into a Bitmap, and starts the browser engine that the environment selects.
 * A picture goes from text to PNG bytes, then through stb to RGB triples, which are packed into
 * one integer a pixel. The two jobs share no state, and the environment is read again at each
 * call.
 */
#include "BrowserPage.h"

#include "Chromium.h"
#include "Firefox.h"
#include "WebKit.h"

#include <array>
#include <cstdlib>
#include <string_view>
#include <vector>

// stb's PNG decoder, private to this file: the game's own stb has only the
// decoders of its sprites.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb_image.h>

namespace {

std::vector<uint8_t> DecodeBase64(std::string_view text)
{
    static const std::array<int8_t, 256> values = [] {
        std::array<int8_t, 256> table {};
        // Zero is the value of 'A', so characters outside the alphabet need a mark of their own.
        table.fill(-1);
        const std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (std::size_t i = 0; i < alphabet.size(); ++i)
            table[uint8_t(alphabet[i])] = int8_t(i);
        return table;
    }();
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        const int8_t value = values[uint8_t(c)];
        // Skips padding and line breaks.
        if (value < 0)
            continue;
        bits = bits << 6 | uint32_t(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            // Bits already written stay above the count and the cast drops them: "TQ==" gives 19
            // and 16, so 1232 with 12 bits, and 1232 >> 4 is the byte 77.
            bytes.push_back(uint8_t(bits >> count));
        }
    }
    return bytes;
}

} // namespace

Bitmap DecodePng(std::string_view base64)
{
    // Base64 has no comma, so the first one ends a data: prefix, whose letters would otherwise
    // decode as picture bytes.
    const std::size_t comma = base64.find(',');
    const std::vector<uint8_t> png = DecodeBase64(base64.substr(comma == std::string_view::npos ? 0 : comma + 1));
    int width = 0;
    int height = 0;
    int channels = 0;
    // Asking for 3 channels fixes the step of 3 below, whatever the file holds; alpha is dropped.
    stbi_uc* rgb = stbi_load_from_memory(png.data(), int(png.size()), &width, &height, &channels, 3);
    if (!rgb)
        return {};
    Bitmap picture { width, height, std::vector<uint32_t>(std::size_t(width) * std::size_t(height)) };
    for (std::size_t i = 0; i < picture.Pixels.size(); ++i)
        picture.Pixels[i] = uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
    stbi_image_free(rgb);
    return picture;
}

std::string BrowserName()
{
    const char* name = std::getenv("QUILLOW_BROWSER");
    // An empty variable counts as unset.
    return name && *name ? name : "chromium";
}

std::unique_ptr<BrowserPage> StartBrowser()
{
    const std::string name = BrowserName();
    if (name == "chromium")
        return std::make_unique<ChromiumPage>();
    if (name == "firefox")
        return std::make_unique<FirefoxPage>();
    if (name == "webkit")
        return std::make_unique<WebKitPage>();
    throw EBrowserError("QUILLOW_BROWSER names no engine the tests know: " + name);
}
