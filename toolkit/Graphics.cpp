#include "Graphics.h"
#include "StbDecode.h"

#include <stb_image.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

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

namespace {

// One row of an area across: each frame pixel, with the given bits set, as a
// run of Scale screen pixels. Scale is a constant here, so each run is a few
// plain stores rather than a loop. At scales 1 and 2, the common ones, four
// pixels at a time are read into and written from locals, so that the
// compiler, which cannot know that the frame and the screen do not overlap,
// may still read and write them as a vector each (at larger scales that only
// costs shuffles).
template <int32_t Scale>
void EnlargeRow(const uint32_t* from, int32_t count, uint32_t* to, uint32_t set)
{
    constexpr int32_t Group = 4;
    int32_t i = 0;
    for (; Scale <= 2 && i + Group <= count; i += Group, to += Group * Scale) {
        uint32_t in[Group];
        uint32_t out[Group * Scale];
        std::memcpy(in, from + i, sizeof in);
        for (int32_t j = 0; j < Group; ++j)
            for (int32_t k = 0; k < Scale; ++k)
                out[j * Scale + k] = in[j] | set;
        std::memcpy(to, out, sizeof out);
    }
    for (; i < count; ++i, to += Scale) {
        const uint32_t pixel = from[i] | set;
        for (int32_t k = 0; k < Scale; ++k)
            to[k] = pixel;
    }
}

void EnlargeRow(const uint32_t* from, int32_t count, int32_t scale, uint32_t* to, uint32_t set)
{
    switch (scale) {
    case 1:
        EnlargeRow<1>(from, count, to, set);
        break;
    case 2:
        EnlargeRow<2>(from, count, to, set);
        break;
    case 3:
        EnlargeRow<3>(from, count, to, set);
        break;
    case 4:
        EnlargeRow<4>(from, count, to, set);
        break;
    default:
        for (int32_t i = 0; i < count; ++i, to += scale)
            std::fill_n(to, scale, from[i] | set);
    }
}

} // namespace

Rect ScaleNearest(const FrameView& frame, const Rect& area, int32_t scale, const FrameView& screen, uint32_t set)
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
    if (target.IsEmpty())
        return {};

    // The target starts on a block's edge (source.Left * scale, never
    // clipped on the left), so a row is whole blocks up to the screen's edge
    // or the frame's last column, then one run of what is left: the rest of a
    // block the screen cuts, or the strip beyond the frame's last column.
    const int32_t blocks = std::min(target.Width / scale, frame.Width - source.Left);
    const int32_t rest = target.Width - blocks * scale;
    const std::size_t rowBytes = std::size_t(target.Width) * sizeof(uint32_t);
    for (int32_t y = target.Top; y < target.Bottom();) {
        // Each frame row once across; the screen rows of its block, and
        // those beyond the frame's last row, copy the first.
        const int32_t row = std::min(y / scale, frame.Height - 1);
        const int32_t end = row == frame.Height - 1 ? target.Bottom() : std::min(target.Bottom(), (row + 1) * scale);
        const uint32_t* from = &frame.At(source.Left, row);
        uint32_t* first = &screen.At(target.Left, y);
        EnlargeRow(from, blocks, scale, first, set);
        if (rest > 0)
            std::fill_n(first + std::size_t(blocks) * std::size_t(scale), rest,
                from[std::min(blocks, frame.Width - source.Left - 1)] | set);
        for (++y; y < end; ++y)
            std::memcpy(&screen.At(target.Left, y), first, rowBytes);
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

// Pixel values are sRGB codes, which are not proportional to light: averaging
// the codes of a dark outline and a white background gives a grey darker than
// the eye sees from afar. So scaling averages in linear light, converting each
// code with one table and back with another.
struct LightTables {
    std::array<float, 256> FromCode;
    // Linear light in 4096 steps to the nearest code. The steps are finer
    // than the codes everywhere but in the darkest few, where they are off by
    // at most one.
    std::array<uint8_t, 4096> ToCode;
};

// x to the power 2.4, for x in [0, 1], as the fifth root of x^12 by Newton's
// method. The tables are made by the compiler, so the program neither spends
// start-up time on them nor maps the maths library's code to make them.
constexpr double PowerTwoPointFour(double x)
{
    if (x <= 0)
        return 0;
    const double x2 = x * x;
    const double x4 = x2 * x2;
    const double target = x4 * x4 * x4; // x^12
    double root = x2 * (0.5 + 0.5 * x); // between x^3 and x^2, as x^2.4 is
    for (int i = 0; i < 40; ++i) {
        const double root2 = root * root;
        const double root4 = root2 * root2;
        root -= (root4 * root - target) / (5 * root4);
    }
    return root;
}

constexpr LightTables MakeLightTables()
{
    LightTables tables {};
    for (std::size_t code = 0; code < 256; ++code) {
        const double value = double(code) / 255.0;
        tables.FromCode[code] = float(value <= 0.04045 ? value / 12.92 : PowerTwoPointFour((value + 0.055) / 1.055));
    }
    std::size_t code = 0;
    for (std::size_t step = 0; step < tables.ToCode.size(); ++step) {
        const float light = (float(step) + 0.5f) / float(tables.ToCode.size());
        while (code < 255 && (tables.FromCode[code] + tables.FromCode[code + 1]) / 2 < light)
            ++code;
        tables.ToCode[step] = uint8_t(code);
    }
    return tables;
}

constexpr LightTables Light = MakeLightTables();

// Which source pixels each target pixel covers along one direction, and how
// much of each: target pixel t spans source pixels t * from / to up to
// (t + 1) * from / to, and the weights of its pixels add up to one.
struct Coverage {
    std::vector<int32_t> First;
    std::vector<int32_t> Count;
    std::vector<float> Weights; // Count[t] of them for each t, in order
};

Coverage AreaCoverage(int32_t from, int32_t to)
{
    Coverage coverage;
    coverage.First.resize(std::size_t(to));
    coverage.Count.resize(std::size_t(to));
    // In units of 1/to of a source pixel, target t spans [t * from, (t + 1) *
    // from) and source s spans [s * to, (s + 1) * to): all whole numbers.
    for (int32_t t = 0; t < to; ++t) {
        const int64_t begin = int64_t(t) * from;
        const int64_t end = begin + from;
        int32_t s = int32_t(begin / to);
        coverage.First[std::size_t(t)] = s;
        for (; int64_t(s) * to < end; ++s) {
            const int64_t covered = std::min(int64_t(s + 1) * to, end) - std::max(int64_t(s) * to, begin);
            coverage.Weights.push_back(float(covered) / float(from));
        }
        coverage.Count[std::size_t(t)] = s - coverage.First[std::size_t(t)];
    }
    return coverage;
}

// Red, green, blue and a spare lane of linear light, added and scaled four at
// a time. Kept inside this file's functions, never passed by value, so no
// calling convention depends on the processor's vector registers.
using Light4 = float __attribute__((vector_size(16)));

// For each row, the first row of the run of equal rows it belongs to. The
// sprites are mostly rows repeated (a pipe is one row but at its ends), which
// the scaler converts and scales across once per run instead of once a row.
std::vector<int32_t> RunsOfEqualRows(const Bitmap& source)
{
    std::vector<int32_t> runStart(static_cast<std::size_t>(source.Height));
    const std::size_t width = static_cast<std::size_t>(source.Width);
    for (std::size_t y = 0; y < runStart.size(); ++y) {
        runStart[y] = int32_t(y);
        if (y == 0)
            continue;
        // A loop of our own: a call to memcmp would compare byte by byte.
        const uint32_t* row = &source.Pixels[y * width];
        const uint32_t* above = row - width;
        std::size_t x = 0;
        while (x < width && row[x] == above[x])
            ++x;
        if (x == width)
            runStart[y] = runStart[y - 1];
    }
    return runStart;
}

// Scales with an area filter, one direction after the other: each source row
// is converted to linear light and scaled across once, and each target row is
// the weighted sum of the scaled rows it covers. A target row that covers one
// run of equal rows only is that run scaled across (its weights add up to
// one), and the same as the target row above it where that covered the same
// run.
Bitmap ScaleByArea(const Bitmap& source, int32_t width, int32_t height)
{
    const LightTables& light = Light;
    const Coverage columns = AreaCoverage(source.Width, width);
    const Coverage rows = AreaCoverage(source.Height, height);
    const std::vector<int32_t> runStart = RunsOfEqualRows(source);
    std::vector<Light4> linear(static_cast<std::size_t>(source.Width));
    std::vector<Light4> across(static_cast<std::size_t>(width));
    std::vector<Light4> sum(static_cast<std::size_t>(width));
    Bitmap scaled { width, height, std::vector<uint32_t>(std::size_t(width) * std::size_t(height)) };

    // The run of the source row now scaled across in across, and the run
    // that the target row above covered alone, if it did.
    int32_t acrossRun = -1;
    int32_t aboveRun = -1;
    const auto scaleAcross = [&](int32_t sourceY) {
        if (runStart[std::size_t(sourceY)] == acrossRun)
            return;
        const uint32_t* line = &source.Pixels[std::size_t(sourceY) * std::size_t(source.Width)];
        for (std::size_t x = 0; x < linear.size(); ++x) {
            const uint32_t pixel = line[x];
            linear[x] = Light4 { light.FromCode[RedOf(pixel)], light.FromCode[GreenOf(pixel)],
                light.FromCode[BlueOf(pixel)], 0.0f };
        }
        std::size_t columnWeight = 0;
        for (std::size_t x = 0; x < across.size(); ++x) {
            const Light4* covered = &linear[std::size_t(columns.First[x])];
            Light4 total {};
            for (int32_t j = 0; j < columns.Count[x]; ++j)
                total += columns.Weights[columnWeight++] * covered[j];
            across[x] = total;
        }
        acrossRun = runStart[std::size_t(sourceY)];
    };

    std::size_t rowWeight = 0;
    for (int32_t y = 0; y < height; ++y) {
        const int32_t first = rows.First[std::size_t(y)];
        const int32_t count = rows.Count[std::size_t(y)];
        uint32_t* target = &scaled.Pixels[std::size_t(y) * std::size_t(width)];
        const int32_t run = runStart[std::size_t(first)];
        if (runStart[std::size_t(first + count - 1)] == run) {
            rowWeight += std::size_t(count);
            if (run == aboveRun) {
                std::copy_n(target - width, width, target);
                continue;
            }
            scaleAcross(first);
            sum = across;
            aboveRun = run;
        } else {
            std::fill(sum.begin(), sum.end(), Light4 {});
            for (int32_t k = 0; k < count; ++k, ++rowWeight) {
                scaleAcross(first + k);
                const float weight = rows.Weights[rowWeight];
                for (std::size_t x = 0; x < sum.size(); ++x)
                    sum[x] += weight * across[x];
            }
            aboveRun = -1;
        }

        for (std::size_t x = 0; x < sum.size(); ++x) {
            uint8_t code[3];
            for (std::size_t c = 0; c < 3; ++c) {
                const int step = int(sum[x][c] * float(light.ToCode.size()));
                code[c] = light.ToCode[std::size_t(std::clamp(step, 0, int(light.ToCode.size()) - 1))];
            }
            target[x] = PixelFromRgb(code[0], code[1], code[2]);
        }
    }
    return scaled;
}

} // namespace

void TGraphic::LoadFromMemory(std::span<const unsigned char> bytes)
{
    if (bytes.size() > std::size_t(INT_MAX) || !HasSignature(bytes))
        throw EPictureError(std::string(ClassName()) + ": not a picture of this class");

    int width = 0;
    int height = 0;
    // Four channels keep one pixel layout whatever the file holds. Pixels are
    // painted opaque: no box of ours draws transparently. The alpha is kept
    // for the window's icon.
    unsigned char* decoded = DecodeRgba(bytes.data(), int(bytes.size()), &width, &height);
    if (!decoded)
        throw EPictureError(std::string(ClassName()) + ": cannot decode: " + stbi_failure_reason());
    // Taken straight from the decoder's buffer, with no copy between.
    Load(width, height, decoded);
    stbi_image_free(decoded);
}

void TGraphic::LoadFromRgba(int32_t width, int32_t height, std::vector<unsigned char> rgba)
{
    if (width < 0 || height < 0 || rgba.size() != std::size_t(width) * std::size_t(height) * 4)
        throw EPictureError(std::string(ClassName()) + ": pixel count does not match the size");
    Load(width, height, rgba.data());
}

void TGraphic::Load(int32_t width, int32_t height, const unsigned char* rgba)
{
    m_pixels = PackRgba(width, height, rgba);
    m_alpha.clear();
    const std::size_t count = std::size_t(width) * std::size_t(height);
    for (std::size_t i = 0; i < count; ++i) {
        if (rgba[i * 4 + 3] != 0xFF) {
            m_alpha.resize(count);
            for (std::size_t j = 0; j < count; ++j)
                m_alpha[j] = rgba[j * 4 + 3];
            break;
        }
    }
}

Bitmap TGraphic::PixelsWithAlpha() const
{
    Bitmap bitmap { Width(), Height(), std::vector<uint32_t>(m_pixels.Pixels.size()) };
    for (std::size_t i = 0; i < bitmap.Pixels.size(); ++i) {
        const uint32_t pixel = m_pixels.Pixels[i];
        bitmap.Pixels[i] = uint32_t(m_alpha.empty() ? 0xFF : m_alpha[i]) << 24 | uint32_t(RedOf(pixel)) << 16
            | uint32_t(GreenOf(pixel)) << 8 | BlueOf(pixel);
    }
    return bitmap;
}

Bitmap TGraphic::ScaledTo(int32_t width, int32_t height) const
{
    if (width == Width() && height == Height())
        return m_pixels;
    if (width <= 0 || height <= 0 || Empty())
        return {};
    return ScaleByArea(m_pixels, width, height);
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
