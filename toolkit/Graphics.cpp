#include "Graphics.h"

#include <stb_image.h>
#include <stb_image_resize.h>

#include <algorithm>
#include <climits>

Rect Intersect(const Rect& a, const Rect& b)
{
    const int32_t left = std::max(a.Left, b.Left);
    const int32_t top = std::max(a.Top, b.Top);
    const int32_t right = std::min(a.Right(), b.Right());
    const int32_t bottom = std::min(a.Bottom(), b.Bottom());
    if (right <= left || bottom <= top)
        return {};
    return { left, top, right - left, bottom - top };
}

Rect BoundingRect(const Rect& a, const Rect& b)
{
    if (a.IsEmpty())
        return b;
    if (b.IsEmpty())
        return a;
    const int32_t left = std::min(a.Left, b.Left);
    const int32_t top = std::min(a.Top, b.Top);
    return { left, top, std::max(a.Right(), b.Right()) - left, std::max(a.Bottom(), b.Bottom()) - top };
}

Rect ScaleNearest(const FrameView& frame, const Rect& area, int32_t scale, const FrameView& screen)
{
    const Rect source = Intersect(area, { 0, 0, frame.Width, frame.Height });
    if (source.IsEmpty() || scale < 1)
        return {};
    Rect target { source.Left * scale, source.Top * scale, source.Width * scale, source.Height * scale };
    if (source.Right() == frame.Width)
        target.Width = std::max(target.Width, screen.Width - target.Left);
    if (source.Bottom() == frame.Height)
        target.Height = std::max(target.Height, screen.Height - target.Top);
    target = Intersect(target, { 0, 0, screen.Width, screen.Height });

    int32_t lastRow = -1;
    for (int32_t y = target.Top; y < target.Bottom(); ++y) {
        uint32_t* to = &screen.At(target.Left, y);
        const int32_t row = std::min(y / scale, frame.Height - 1);
        if (row == lastRow) {
            // The same frame row again: copy the screen row just written.
            std::copy_n(&screen.At(target.Left, y - 1), target.Width, to);
            continue;
        }
        lastRow = row;
        const uint32_t* from = &frame.At(0, row);
        int32_t x = target.Left;
        int32_t column = x / scale;
        int32_t run = scale - x % scale; // screen pixels left in this block
        while (x < target.Right()) {
            const int32_t count = std::min(run, target.Right() - x);
            std::fill_n(to, count, from[std::min(column, frame.Width - 1)]);
            to += count;
            x += count;
            ++column;
            run = scale;
        }
    }
    return target;
}

namespace {

Bitmap PackRgba(int32_t width, int32_t height, const unsigned char* rgba)
{
    Bitmap bitmap { width, height, std::vector<uint32_t>(std::size_t(width) * std::size_t(height)) };
    for (std::size_t i = 0; i < bitmap.Pixels.size(); ++i, rgba += 4)
        bitmap.Pixels[i] = PixelFromRgb(rgba[0], rgba[1], rgba[2]);
    return bitmap;
}

} // namespace

void TGraphic::LoadFromMemory(std::span<const unsigned char> bytes)
{
    if (bytes.size() > std::size_t(INT_MAX) || !HasSignature(bytes))
        throw EPictureError(std::string(ClassName()) + ": not a picture of this class");

    int width = 0;
    int height = 0;
    int channels = 0;
    // Four channels keep one pixel layout whatever the file holds. Pixels are
    // painted opaque: no box of ours draws transparently. The alpha is kept
    // for the window's icon.
    unsigned char* decoded = stbi_load_from_memory(bytes.data(), int(bytes.size()), &width, &height, &channels, 4);
    if (!decoded)
        throw EPictureError(std::string(ClassName()) + ": cannot decode: " + stbi_failure_reason());

    std::vector<unsigned char> rgba(decoded, decoded + std::size_t(width) * std::size_t(height) * 4);
    stbi_image_free(decoded);
    LoadFromRgba(width, height, std::move(rgba));
}

void TGraphic::LoadFromRgba(int32_t width, int32_t height, std::vector<unsigned char> rgba)
{
    if (width < 0 || height < 0 || rgba.size() != std::size_t(width) * std::size_t(height) * 4)
        throw EPictureError(std::string(ClassName()) + ": pixel count does not match the size");
    m_rgba = { width, height, std::move(rgba) };
    m_pixels = PackRgba(width, height, m_rgba.Bytes.data());
}

Bitmap TGraphic::PixelsWithAlpha() const
{
    Bitmap bitmap { Width(), Height(), std::vector<uint32_t>(m_pixels.Pixels.size()) };
    for (std::size_t i = 0; i < bitmap.Pixels.size(); ++i)
        bitmap.Pixels[i] = uint32_t(m_rgba.Bytes[i * 4 + 3]) << 24 | m_pixels.Pixels[i];
    return bitmap;
}

Bitmap TGraphic::ScaledTo(int32_t width, int32_t height) const
{
    if (width == Width() && height == Height())
        return m_pixels;
    std::vector<unsigned char> scaled(std::size_t(width) * std::size_t(height) * 4);
    // A box filter averages the source pixels under each target pixel: the
    // right filter for shrinking flat artwork without ringing.
    stbir_resize_uint8_generic(m_rgba.Bytes.data(), Width(), Height(), 0, scaled.data(), width, height, 0, 4,
        STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_BOX, STBIR_COLORSPACE_SRGB, nullptr);
    return PackRgba(width, height, scaled.data());
}

bool TGIFImage::HasSignature(std::span<const unsigned char> bytes) const
{
    return bytes.size() >= 6 && std::equal(bytes.begin(), bytes.begin() + 4, "GIF8");
}

bool TJpegImage::HasSignature(std::span<const unsigned char> bytes) const
{
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

bool TPngImage::HasSignature(std::span<const unsigned char> bytes) const
{
    static constexpr unsigned char Signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    return bytes.size() >= sizeof Signature && std::equal(std::begin(Signature), std::end(Signature), bytes.begin());
}

std::unique_ptr<TGraphic> CreateGraphic(std::string_view className)
{
    if (className == "TGIFImage")
        return std::make_unique<TGIFImage>();
    if (className == "TJpegImage")
        return std::make_unique<TJpegImage>();
    if (className == "TPngImage")
        return std::make_unique<TPngImage>();
    throw EPictureError("unknown picture class " + std::string(className));
}

void TPicture::Assign(std::shared_ptr<const TGraphic> graphic)
{
    m_graphic = std::move(graphic);
    m_scaled = {};
}

const Bitmap& TPicture::DrawnAt(int32_t width, int32_t height) const
{
    if (width == m_graphic->Width() && height == m_graphic->Height())
        return m_graphic->Pixels();
    if (m_scaled.Width != width || m_scaled.Height != height)
        m_scaled = m_graphic->ScaledTo(width, height);
    return m_scaled;
}
