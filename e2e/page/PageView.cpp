/*
 * Reads the page's canvas back as packed pixels and sends keys, mouse presses and touches into the
 * page through its tab. A picture travels from a script's data address through Base64 and stb into
 * a Bitmap, and comes out empty if a step yields nothing. Presses and touches are given in frame
 * pixels and pass through one mapping, whose origin and scale are measured on first use and then
 * kept, so the canvas must already be laid out by then. Keys need no position and skip that
 * mapping.
 */
#include "PageView.h"

#include <array>
#include <string_view>
#include <thread>

// stb's PNG decoder, private to this file: the game's own stb has only the
// decoders of its sprites.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb_image.h>

using namespace std::chrono_literals;

namespace {

// The canvas as a PNG: a few kilobytes cross the protocol much faster than a
// megabyte of raw pixels would, and PNG loses nothing.
constexpr const char* GrabScript = R"(
(() => {
    const canvas = document.getElementById("canvas");
    if (!canvas || !document.contains(canvas)) return null;
    return canvas.toDataURL("image/png");
})()
)";

std::vector<uint8_t> DecodeBase64(std::string_view text)
{
    // Built on the first call only. Bytes outside the alphabet stay at -1, so padding and line
    // breaks are skipped below.
    static const std::array<int8_t, 256> values = [] {
        std::array<int8_t, 256> table {};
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
        if (value < 0)
            continue;
        // Each character adds six bits, and a byte leaves once eight are waiting. For "TW", 19 and
        // 22 make 1238 with 12 bits; shifted right by 4 that gives 77, "M". Older bits fall off
        // the top unharmfully, as the type is unsigned.
        bits = bits << 6 | uint32_t(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back(uint8_t(bits >> count));
        }
    }
    // Fewer than eight bits left over are dropped: "TQ==" holds 12 bits and gives one byte.
    return bytes;
}

int Buttons(const std::string& button)
{
    if (button == "left")
        return 1;
    if (button == "right")
        return 2;
    if (button == "middle")
        return 4;
    if (button == "back")
        return 8;
    // Any name not matched above, not just "forward", ends up here.
    return 16;
}

} // namespace

Bitmap PageView::Grab()
{
    // The script returns null without a canvas, which becomes an empty picture here.
    const nlohmann::json grabbed = m_tab.Evaluate(GrabScript);
    if (!grabbed.is_string())
        return {};
    return DecodePng(grabbed.get<std::string>());
}

Bitmap DecodePng(std::string_view dataUrl)
{
    const std::size_t comma = dataUrl.find(',');
    // The header before the comma must go, since its letters would decode as data. Text without a
    // comma is decoded whole.
    const std::vector<uint8_t> png = DecodeBase64(dataUrl.substr(comma == std::string_view::npos ? 0 : comma + 1));
    int width = 0;
    int height = 0;
    int channels = 0;
    // The final 3 forces RGB output whatever the PNG stores, so the stride below holds and alpha
    // is dropped.
    stbi_uc* rgb = stbi_load_from_memory(png.data(), int(png.size()), &width, &height, &channels, 3);
    if (!rgb)
        return {};
    Bitmap picture { width, height, std::vector<uint32_t>(std::size_t(width) * std::size_t(height)) };
    // Red 255, green 128, blue 0 becomes 0xFF8000, with the top byte zero.
    for (std::size_t i = 0; i < picture.Pixels.size(); ++i)
        picture.Pixels[i] = uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
    stbi_image_free(rgb);
    return picture;
}

std::pair<double, double> PageView::CanvasOrigin()
{
    if (!m_origin) {
        const nlohmann::json origin = m_tab.Evaluate("(() => { const canvas = document.getElementById('canvas');"
                                                     " const r = canvas.getBoundingClientRect();"
                                                     " return [r.left, r.top, r.width / canvas.width]; })()");
        // Origin and scale are filled together, so a set origin also means a measured scale. A
        // canvas 1000 pixels wide shown at 500 gives 0.5.
        m_origin.emplace(origin[0].get<double>(), origin[1].get<double>());
        m_scale = origin[2].get<double>();
    }
    return *m_origin;
}

std::pair<double, double> PageView::ClientPoint(int32_t x, int32_t y)
{
    // This must come before m_scale is read, because the first call sets it. With left 10 and
    // scale 0.5, x = 4 gives 10 + 4.5 * 0.5 = 12.25.
    const auto [left, top] = CanvasOrigin();
    return { left + (x + 0.5) * m_scale, top + (y + 0.5) * m_scale };
}

void PageView::TapKey(const KeySpec& key, int modifiers)
{
    const bool types = *key.Text != '\0';
    nlohmann::json press { { "type", types ? "keyDown" : "rawKeyDown" }, { "key", key.Key }, { "code", key.Code },
        { "windowsVirtualKeyCode", key.KeyCode }, { "nativeVirtualKeyCode", key.KeyCode },
        { "modifiers", modifiers } };
    if (types)
        press["text"] = key.Text;
    m_tab.Call("Input.dispatchKeyEvent", press);
    m_tab.Call("Input.dispatchKeyEvent",
        { { "type", "keyUp" }, { "key", key.Key }, { "code", key.Code }, { "windowsVirtualKeyCode", key.KeyCode },
            { "nativeVirtualKeyCode", key.KeyCode }, { "modifiers", modifiers } });
}

void PageView::HoldKey(const KeySpec& key, int repeats, int everyMs)
{
    // The bound is inclusive: 3 repeats send four presses, and only the first is not marked as
    // automatic.
    for (int i = 0; i <= repeats; ++i) {
        nlohmann::json press { { "type", "keyDown" }, { "key", key.Key }, { "code", key.Code },
            { "windowsVirtualKeyCode", key.KeyCode }, { "nativeVirtualKeyCode", key.KeyCode }, { "text", key.Text },
            { "autoRepeat", i > 0 } };
        m_tab.Call("Input.dispatchKeyEvent", press);
        std::this_thread::sleep_for(std::chrono::milliseconds(everyMs));
    }
    m_tab.Call("Input.dispatchKeyEvent",
        { { "type", "keyUp" }, { "key", key.Key }, { "code", key.Code }, { "windowsVirtualKeyCode", key.KeyCode } });
}

void PageView::PressAt(int32_t x, int32_t y, const std::string& button, bool pen)
{
    const auto [clientX, clientY] = ClientPoint(x, y);
    nlohmann::json event { { "x", clientX }, { "y", clientY }, { "button", "none" }, { "buttons", 0 },
        { "pointerType", pen ? "pen" : "mouse" } };
    event["type"] = "mouseMoved";
    m_tab.Call("Input.dispatchMouseEvent", event);
    event["type"] = "mousePressed";
    event["button"] = button;
    event["buttons"] = Buttons(button);
    event["clickCount"] = 1;
    m_tab.Call("Input.dispatchMouseEvent", event);
    // The button still names what changed, while the mask drops to 0 because nothing is held any
    // more.
    event["type"] = "mouseReleased";
    event["buttons"] = 0;
    m_tab.Call("Input.dispatchMouseEvent", event);
}

void PageView::TouchAt(int32_t x, int32_t y)
{
    const auto [clientX, clientY] = ClientPoint(x, y);
    m_tab.Call("Input.dispatchTouchEvent",
        { { "type", "touchStart" }, { "touchPoints", { { { "x", clientX }, { "y", clientY } } } } });
    // The list holds the touches that remain, here none; empty braces would not make a JSON array.
    m_tab.Call("Input.dispatchTouchEvent", { { "type", "touchEnd" }, { "touchPoints", nlohmann::json::array() } });
}
