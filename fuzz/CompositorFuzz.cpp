// The compositor with any boxes, pictures, areas and scales: a repaint of any
// area paints it as a whole repaint would and leaves the rest alone, the
// areas a repaint is cut into cover what changed inside the frame, none of it
// twice, and a frame enlarged onto a screen shows each frame pixel as a block.

#include "FuzzCheck.h"

#include <Compositor.h>
#include <Controls.h>
#include <Graphics.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Frames small enough to compare pixel by pixel on every run.
constexpr int32_t LargestFrame = 48;

// Any rectangle whose far edges are numbers, as every Rect must be.
Rect AnyRect(FuzzedDataProvider& input)
{
    const int32_t left = input.ConsumeIntegral<int32_t>();
    const int32_t top = input.ConsumeIntegral<int32_t>();
    const auto length = [&](int32_t start) {
        return input.ConsumeIntegralInRange<int32_t>(
            int32_t(int64_t(INT32_MIN) - std::min(start, 0)), int32_t(int64_t(INT32_MAX) - std::max(start, 0)));
    };
    const int32_t width = length(left);
    return { left, top, width, length(top) };
}

// Mostly near the frame, where the pixels can show a fault; now and then
// anywhere at all.
Rect NearRect(FuzzedDataProvider& input)
{
    if (input.ConsumeIntegralInRange<int>(0, 7) == 0)
        return AnyRect(input);
    return { input.ConsumeIntegralInRange<int32_t>(-16, LargestFrame + 16), input.ConsumeIntegralInRange<int32_t>(-16, LargestFrame + 16),
        input.ConsumeIntegralInRange<int32_t>(-4, LargestFrame + 8), input.ConsumeIntegralInRange<int32_t>(-4, LargestFrame + 8) };
}

std::shared_ptr<const TGraphic> AnyPicture(FuzzedDataProvider& input)
{
    const int32_t width = input.ConsumeIntegralInRange<int32_t>(0, 12);
    const int32_t height = input.ConsumeIntegralInRange<int32_t>(0, 12);
    std::vector<unsigned char> rgba = input.ConsumeBytes<unsigned char>(std::size_t(width * height * 4));
    rgba.resize(std::size_t(width * height * 4), 0x80);
    auto picture = std::make_shared<TBitmap>();
    picture->LoadFromRgba(width, height, std::move(rgba));
    return picture;
}

void AddBox(TForm& form, FuzzedDataProvider& input)
{
    TImage* image = form.CreateImage("box");
    // Boxes are at most a few frames large: their pictures are scaled to them.
    image->Left = input.ConsumeIntegralInRange<int32_t>(-2 * LargestFrame, 2 * LargestFrame);
    image->Top = input.ConsumeIntegralInRange<int32_t>(-2 * LargestFrame, 2 * LargestFrame);
    image->Width = input.ConsumeIntegralInRange<int32_t>(-2, 2 * LargestFrame);
    image->Height = input.ConsumeIntegralInRange<int32_t>(-2, 2 * LargestFrame);
    image->Center = input.ConsumeBool();
    image->Proportional = input.ConsumeBool();
    image->Stretch = input.ConsumeBool();
    image->StretchInEnabled = input.ConsumeBool();
    image->StretchOutEnabled = input.ConsumeBool();
    image->KeepOriginXWhenClipped = input.ConsumeBool();
    image->KeepOriginYWhenClipped = input.ConsumeBool();
    if (input.ConsumeBool())
        image->Picture.Assign(AnyPicture(input));
}

Bitmap Blank(int32_t width, int32_t height, uint32_t pixel)
{
    return { width, height, std::vector<uint32_t>(std::size_t(width) * std::size_t(height), pixel) };
}

FrameView View(Bitmap& bitmap) { return { bitmap.Pixels.data(), bitmap.Width, bitmap.Height, bitmap.Width }; }

bool Inside(const Rect& area, int32_t x, int32_t y)
{
    return x >= area.Left && y >= area.Top && int64_t(x) < int64_t(area.Left) + area.Width
        && int64_t(y) < int64_t(area.Top) + area.Height;
}

void CheckRepaint(const TForm& form, const Bitmap& whole, FuzzedDataProvider& input)
{
    const Rect area = NearRect(input);
    constexpr uint32_t Untouched = 0xDEADBEEF;
    Bitmap part = Blank(whole.Width, whole.Height, Untouched);
    PaintArea(form, View(part), area);
    for (int32_t y = 0; y < whole.Height; ++y)
        for (int32_t x = 0; x < whole.Width; ++x)
            FUZZ_CHECK(part.At(x, y) == (Inside(area, x, y) ? whole.At(x, y) : Untouched));
}

void CheckCoalesced(FuzzedDataProvider& input, const Rect& bounds)
{
    std::vector<Rect> areas;
    const int count = input.ConsumeIntegralInRange<int>(0, 40);
    for (int i = 0; i < count; ++i)
        areas.push_back(NearRect(input));
    std::vector<Rect> pieces = areas;
    CoalesceAreas(pieces, bounds);
    for (const Rect& piece : pieces) {
        FUZZ_CHECK(!piece.IsEmpty());
        FUZZ_CHECK(piece.Left >= bounds.Left && piece.Top >= bounds.Top && piece.Right() <= bounds.Right()
            && piece.Bottom() <= bounds.Bottom());
    }
    for (int32_t y = bounds.Top; y < bounds.Bottom(); ++y) {
        for (int32_t x = bounds.Left; x < bounds.Right(); ++x) {
            const auto covering = std::count_if(pieces.begin(), pieces.end(), [&](const Rect& r) { return Inside(r, x, y); });
            FUZZ_CHECK(covering <= 1);
            if (std::any_of(areas.begin(), areas.end(), [&](const Rect& r) { return Inside(r, x, y); }))
                FUZZ_CHECK(covering == 1);
        }
    }
}

void CheckScaled(const Bitmap& frame, FuzzedDataProvider& input)
{
    const int32_t scale = input.ConsumeIntegralInRange<int32_t>(-1, 9);
    // A screen of the frame times the scale, give or take a few pixels.
    const int32_t width = std::max(0, frame.Width * std::max(scale, 0) + input.ConsumeIntegralInRange<int32_t>(-3, 3));
    const int32_t height = std::max(0, frame.Height * std::max(scale, 0) + input.ConsumeIntegralInRange<int32_t>(-3, 3));
    constexpr uint32_t Untouched = 0xDEADBEEF;
    Bitmap screen = Blank(width, height, Untouched);
    Bitmap source = frame;
    const Rect area = NearRect(input);
    const Rect written = ScaleNearest(View(source), area, scale, View(screen));
    if (written.IsEmpty())
        return;
    FUZZ_CHECK(written.Left >= 0 && written.Top >= 0 && written.Right() <= width && written.Bottom() <= height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            if (!Inside(written, x, y)) {
                FUZZ_CHECK(screen.At(x, y) == Untouched);
                // Nothing of the area is left out.
                FUZZ_CHECK(!(x / scale < frame.Width && y / scale < frame.Height && Inside(area, x / scale, y / scale)));
                continue;
            }
            const int32_t column = std::min(x / scale, frame.Width - 1);
            const int32_t row = std::min(y / scale, frame.Height - 1);
            FUZZ_CHECK(Inside(area, column, row));
            FUZZ_CHECK(screen.At(x, y) == frame.At(column, row));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    TForm form;
    form.Color = input.ConsumeIntegral<uint32_t>() & 0xFFFFFF;
    const int boxes = input.ConsumeIntegralInRange<int>(0, 5);
    for (int i = 0; i < boxes; ++i)
        AddBox(form, input);
    if (boxes > 0)
        form.BringToFront(*form.StackingOrder()[input.ConsumeIntegralInRange<std::size_t>(0, std::size_t(boxes) - 1)]);
    const int32_t width = input.ConsumeIntegralInRange<int32_t>(0, LargestFrame);
    const int32_t height = input.ConsumeIntegralInRange<int32_t>(0, LargestFrame);

    Bitmap whole = Blank(width, height, 0);
    PaintForm(form, View(whole));
    CheckRepaint(form, whole, input);
    CheckCoalesced(input, { 0, 0, width, height });
    if (width > 0 && height > 0)
        CheckScaled(whole, input);
    return 0;
}
