/*
 * Aims input at frame pixels and reads the canvas back as a bitmap. A press or touch goes through
 * ClientPoint, which asks CanvasOrigin, and the resulting viewport point is handed to the browser
 * page. Origin and scale are measured together on first use and then kept.
 */
#include "PageView.h"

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

} // namespace

Bitmap PageView::Grab()
{
    const nlohmann::json grabbed = m_page.Evaluate(GrabScript);
    // Without a canvas the script returns null, which is no string, and the caller gets an empty
    // bitmap.
    if (!grabbed.is_string())
        return {};
    return DecodePng(grabbed.get<std::string>());
}

std::pair<double, double> PageView::CanvasOrigin()
{
    if (!m_origin) {
        const nlohmann::json origin = m_page.Evaluate("(() => { const canvas = document.getElementById('canvas');"
                                                      " const r = canvas.getBoundingClientRect();"
                                                      " return [r.left, r.top, r.width / canvas.width]; })()");
        m_origin.emplace(origin[0].get<double>(), origin[1].get<double>());
        m_scale = origin[2].get<double>();
    }
    return *m_origin;
}

std::pair<double, double> PageView::ClientPoint(int32_t x, int32_t y)
{
    const auto [left, top] = CanvasOrigin();
    // CanvasOrigin has to run first, since it also sets m_scale. With left 10 and scale 0.5, x = 3
    // gives 10 + 3.5 * 0.5 = 11.75.
    return { left + (x + 0.5) * m_scale, top + (y + 0.5) * m_scale };
}

void PageView::PressAt(int32_t x, int32_t y, const std::string& button, bool pen)
{
    const auto [clientX, clientY] = ClientPoint(x, y);
    m_page.PressAt(clientX, clientY, button, pen);
}

void PageView::TouchAt(int32_t x, int32_t y)
{
    const auto [clientX, clientY] = ClientPoint(x, y);
    m_page.TouchAt(clientX, clientY);
}
