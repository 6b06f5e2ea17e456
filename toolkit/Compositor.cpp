#include "Compositor.h"

#include <algorithm>
#include <array>
#include <cstring>

std::optional<Placement> FitPicture(int32_t pictureWidth, int32_t pictureHeight, const TImage& box)
{
    if (pictureWidth <= 0 || pictureHeight <= 0)
        return std::nullopt;

    const int32_t boxWidth = box.Width;
    const int32_t boxHeight = box.Height;
    int32_t width = pictureWidth;
    int32_t height = pictureHeight;

    // Proportional shrinks a picture that is too large for its box; Stretch
    // scales to the box either way, each direction only where allowed. A
    // picture is otherwise drawn at its own size.
    const bool larger = pictureWidth > boxWidth || pictureHeight > boxHeight;
    const bool stretch = box.Stretch && (larger ? box.StretchInEnabled : box.StretchOutEnabled);
    if (stretch || (box.Proportional && larger)) {
        if (box.Proportional) {
            // 64-bit products: a large picture times a large box would
            // overflow 32 bits.
            width = boxWidth;
            height = int32_t(int64_t(pictureHeight) * boxWidth / pictureWidth);
            if (height > boxHeight) {
                height = boxHeight;
                width = int32_t(int64_t(pictureWidth) * boxHeight / pictureHeight);
            }
        } else {
            width = boxWidth;
            height = boxHeight;
        }
    }

    Placement placement { 0, 0, width, height };
    if (box.Center) {
        // Integer division truncates toward zero, so a picture one pixel wider
        // than its box is not shifted; a larger one goes negative.
        placement.X = (boxWidth - width) / 2;
        placement.Y = (boxHeight - height) / 2;
        if (box.KeepOriginXWhenClipped && placement.X < 0)
            placement.X = 0;
        if (box.KeepOriginYWhenClipped && placement.Y < 0)
            placement.Y = 0;
    }
    return placement;
}

namespace {

void PaintImage(const TImage& image, const FrameView& frame, const Rect& clip)
{
    if (!image.Picture.Graphic())
        return;
    const auto placement = FitPicture(image.Picture.Width(), image.Picture.Height(), image);
    if (!placement || placement->Width <= 0 || placement->Height <= 0)
        return;

    const Rect drawn { image.Left + placement->X, image.Top + placement->Y, placement->Width, placement->Height };
    const Rect visible = Intersect(Intersect(drawn, image.BoundsRect()), clip);
    if (visible.IsEmpty())
        return;

    // Scaled on first sight: a box that is never seen is never scaled.
    const Bitmap& pixels = image.Picture.DrawnAt(placement->Width, placement->Height);
    const int32_t sourceX = visible.Left - drawn.Left;
    for (int32_t y = visible.Top; y < visible.Bottom(); ++y) {
        const uint32_t* source = &pixels.Pixels[std::size_t(y - drawn.Top) * std::size_t(pixels.Width) + std::size_t(sourceX)];
        std::memcpy(&frame.At(visible.Left, y), source, std::size_t(visible.Width) * sizeof(uint32_t));
    }
}

bool Covers(const Rect& outer, const Rect& inner)
{
    return !inner.IsEmpty() && Intersect(outer, inner) == inner;
}

// The parts of area outside hole, which overlaps it: the bands above and below
// the overlap, and the pieces left and right of it. Some may be empty.
std::array<Rect, 4> Cut(const Rect& area, const Rect& hole)
{
    const Rect overlap = Intersect(area, hole);
    return { {
        { area.Left, area.Top, area.Width, overlap.Top - area.Top },
        { area.Left, overlap.Bottom(), area.Width, area.Bottom() - overlap.Bottom() },
        { area.Left, overlap.Top, overlap.Left - area.Left, overlap.Height },
        { overlap.Right(), overlap.Top, area.Right() - overlap.Right(), overlap.Height },
    } };
}

// More pieces than this cost more in overhead, a present and a pass over the
// boxes each, than the pixels they save.
constexpr std::size_t MaxAreas = 32;

} // namespace

Rect Footprint(const TImage& image)
{
    if (!image.Picture.Graphic())
        return {};
    const auto placement = FitPicture(image.Picture.Width(), image.Picture.Height(), image);
    if (!placement)
        return {};
    return Intersect({ image.Left + placement->X, image.Top + placement->Y, placement->Width, placement->Height },
        image.BoundsRect());
}

void PaintForm(const TForm& form, const FrameView& frame)
{
    PaintArea(form, frame, { 0, 0, frame.Width, frame.Height });
}

void PaintArea(const TForm& form, const FrameView& frame, const Rect& area)
{
    const Rect clip = Intersect(area, { 0, 0, frame.Width, frame.Height });
    if (clip.IsEmpty())
        return;

    // Pictures are opaque, so painting starts at the topmost box whose picture
    // covers the whole area: the background and the boxes under it would only
    // be painted over. A box that slid usually covers its new footprint.
    const auto& stacking = form.StackingOrder();
    auto first = std::find_if(stacking.rbegin(), stacking.rend(), [&](const TImage* image) {
        return Covers(Footprint(*image), clip);
    }).base();
    if (first == stacking.begin()) {
        const uint32_t background = PixelFromColor(form.Color);
        for (int32_t y = clip.Top; y < clip.Bottom(); ++y)
            std::fill_n(&frame.At(clip.Left, y), clip.Width, background);
    } else {
        --first;
    }
    for (auto image = first; image != stacking.end(); ++image)
        PaintImage(**image, frame, clip);
}

void CoalesceAreas(std::vector<Rect>& areas, const Rect& bounds)
{
    for (Rect& area : areas)
        area = Intersect(area, bounds);
    std::erase_if(areas, [](const Rect& area) { return area.IsEmpty(); });

    // The pieces of a cut area take its place, and each is checked against the
    // earlier areas in its turn.
    for (std::size_t i = 1; i < areas.size();) {
        const auto first = areas.begin();
        const auto earlier = std::find_if(first, first + std::ptrdiff_t(i),
            [&](const Rect& other) { return !Intersect(areas[i], other).IsEmpty(); });
        if (earlier == first + std::ptrdiff_t(i)) {
            ++i;
            continue;
        }
        const auto pieces = Cut(areas[i], *earlier);
        areas.erase(first + std::ptrdiff_t(i));
        std::size_t at = i;
        for (const Rect& piece : pieces) {
            if (!piece.IsEmpty())
                areas.insert(areas.begin() + std::ptrdiff_t(at++), piece);
        }
    }

    if (areas.size() > MaxAreas) {
        Rect around;
        for (const Rect& area : areas)
            around = BoundingRect(around, area);
        areas.assign(1, around);
    }
}

void SubtractAreas(std::vector<Rect>& areas, std::span<const Rect> holes)
{
    for (const Rect& hole : holes) {
        for (std::size_t i = 0; i < areas.size();) {
            if (Intersect(areas[i], hole).IsEmpty()) {
                ++i;
                continue;
            }
            // The pieces miss this hole: the next area is the one after them.
            const auto pieces = Cut(areas[i], hole);
            areas.erase(areas.begin() + std::ptrdiff_t(i));
            for (const Rect& piece : pieces) {
                if (!piece.IsEmpty())
                    areas.insert(areas.begin() + std::ptrdiff_t(i++), piece);
            }
        }
    }
}
