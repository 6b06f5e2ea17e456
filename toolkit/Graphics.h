#pragma once

// Pixels, pictures and the frame they are painted into.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A colour as 0x00BBGGRR, the way colour constants are written for forms.
using TColor = uint32_t;
inline constexpr TColor clWhite = 0x00FFFFFF;
inline constexpr TColor clBlack = 0x00000000;

// Frame pixels are 32-bit words in the layout the platform shows without
// converting them: 0x00RRGGBB, the layout of an X11 or Win32 24-bit visual,
// and in the browser the canvas's own bytes red, green, blue, alpha, which a
// little-endian word holds as 0xFFBBGGRR. Code that takes a pixel apart goes
// through RedOf, GreenOf and BlueOf.
#if defined(__EMSCRIPTEN__)
inline constexpr int RedShift = 0;
inline constexpr int BlueShift = 16;
inline constexpr uint32_t OpaqueBits = 0xFF000000u;
#else
inline constexpr int RedShift = 16;
inline constexpr int BlueShift = 0;
inline constexpr uint32_t OpaqueBits = 0;
#endif

constexpr uint32_t PixelFromRgb(uint8_t red, uint8_t green, uint8_t blue)
{
    return uint32_t(red) << RedShift | uint32_t(green) << 8 | uint32_t(blue) << BlueShift | OpaqueBits;
}

constexpr uint8_t RedOf(uint32_t pixel) { return uint8_t(pixel >> RedShift); }
constexpr uint8_t GreenOf(uint32_t pixel) { return uint8_t(pixel >> 8); }
constexpr uint8_t BlueOf(uint32_t pixel) { return uint8_t(pixel >> BlueShift); }

constexpr uint32_t PixelFromColor(TColor color)
{
    return PixelFromRgb(uint8_t(color), uint8_t(color >> 8), uint8_t(color >> 16));
}

struct Rect {
    int32_t Left { 0 };
    int32_t Top { 0 };
    int32_t Width { 0 };
    int32_t Height { 0 };

    int32_t Right() const { return Left + Width; }
    int32_t Bottom() const { return Top + Height; }
    bool IsEmpty() const { return Width <= 0 || Height <= 0; }
    bool Contains(int32_t x, int32_t y) const { return x >= Left && x < Right() && y >= Top && y < Bottom(); }
    bool operator==(const Rect&) const = default;
};

Rect Intersect(const Rect& a, const Rect& b);
// The smallest rectangle holding both; an empty one adds nothing.
Rect BoundingRect(const Rect& a, const Rect& b);

// A view of pixels owned by someone else: a window surface, a DIB section or a
// test's buffer. Stride is in pixels.
struct FrameView {
    uint32_t* Pixels { nullptr };
    int32_t Width { 0 };
    int32_t Height { 0 };
    int32_t Stride { 0 };

    uint32_t& At(int32_t x, int32_t y) const { return Pixels[std::size_t(y) * std::size_t(Stride) + std::size_t(x)]; }
};

// Shows an area of a frame enlarged on a screen of scale screen pixels per
// frame pixel: each frame pixel becomes a scale x scale block, nearest
// neighbour, so the picture stays sharp. Where the screen is a few pixels
// wider or taller than the frame times scale, the frame's last column and row
// fill the rest. The bits in set are set in every pixel written (a platform
// whose screen reads the unused byte as alpha asks for it opaque). Returns the
// part of the screen written.
Rect ScaleNearest(const FrameView& frame, const Rect& area, int32_t scale, const FrameView& screen, uint32_t set = 0);

// Pixels we own, in frame format.
struct Bitmap {
    int32_t Width { 0 };
    int32_t Height { 0 };
    std::vector<uint32_t> Pixels;

    uint32_t At(int32_t x, int32_t y) const { return Pixels[std::size_t(y) * std::size_t(Width) + std::size_t(x)]; }
};

// A picture that cannot be decoded. The sprites are part of the program, so
// this is a fault of the build, and start-up reports it rather than showing an
// empty box.
class EPictureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A decoded image. Subclasses say which file format they read.
class TGraphic {
public:
    virtual ~TGraphic() = default;
    virtual const char* ClassName() const = 0;

    // Decodes a complete image file. Throws EPictureError.
    void LoadFromMemory(std::span<const unsigned char> bytes);

    // Takes pixels already in memory: width x height, four bytes (red, green,
    // blue, alpha) per pixel, row by row. Boxes paint the pixels opaque.
    void LoadFromRgba(int32_t width, int32_t height, std::vector<unsigned char> rgba);

    int32_t Width() const { return m_pixels.Width; }
    int32_t Height() const { return m_pixels.Height; }
    bool Empty() const { return m_pixels.Width == 0 || m_pixels.Height == 0; }

    // The picture in frame format at its own size.
    const Bitmap& Pixels() const { return m_pixels; }

    // The picture with its transparency, as 0xAARRGGBB words (alpha not
    // premultiplied), the way window icons are given to a platform.
    Bitmap PixelsWithAlpha() const;

    // The picture scaled to width x height with an area filter: each pixel is
    // the average, in linear light, of the part of the picture it covers.
    Bitmap ScaledTo(int32_t width, int32_t height) const;

protected:
    // True when the bytes start with this format's signature.
    virtual bool HasSignature(std::span<const unsigned char> bytes) const = 0;

private:
    void Load(int32_t width, int32_t height, const unsigned char* rgba);

    // The frame-format pixels are what is drawn and what is scaled. The alpha
    // is kept apart, and only for a picture that has some transparency (the
    // icon), so an opaque picture is kept once, not twice.
    Bitmap m_pixels;
    std::vector<uint8_t> m_alpha;
};

class TGIFImage final : public TGraphic {
public:
    const char* ClassName() const override { return "TGIFImage"; }

protected:
    bool HasSignature(std::span<const unsigned char> bytes) const override;
};

// A picture made in memory rather than read from a file.
class TBitmap final : public TGraphic {
public:
    const char* ClassName() const override { return "TBitmap"; }

protected:
    bool HasSignature(std::span<const unsigned char>) const override { return false; }
};

class TJpegImage final : public TGraphic {
public:
    const char* ClassName() const override { return "TJpegImage"; }

protected:
    bool HasSignature(std::span<const unsigned char> bytes) const override;
};

class TPngImage final : public TGraphic {
public:
    const char* ClassName() const override { return "TPngImage"; }

protected:
    bool HasSignature(std::span<const unsigned char> bytes) const override;
};

// Makes the graphic for a picture class name, as a stored picture names it.
// Throws EPictureError for a name it does not know.
std::unique_ptr<TGraphic> CreateGraphic(std::string_view className);

// What an image box holds: a shared decoded graphic, and the copy scaled to the
// size the box draws it at. Scaling happens once per size, not once per frame.
class TPicture {
public:
    void Assign(std::shared_ptr<const TGraphic> graphic);
    const TGraphic* Graphic() const { return m_graphic.get(); }

    int32_t Width() const { return m_graphic ? m_graphic->Width() : 0; }
    int32_t Height() const { return m_graphic ? m_graphic->Height() : 0; }

    // The pixels to draw at width x height: the graphic itself at its own size,
    // otherwise a scaled copy made on first use and kept for the next frames.
    const Bitmap& DrawnAt(int32_t width, int32_t height) const;

private:
    std::shared_ptr<const TGraphic> m_graphic;
    mutable Bitmap m_scaled;
};
