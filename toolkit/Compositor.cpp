#include "Compositor.h"

#include <algorithm>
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

void PaintImage(const TImage& image, const FrameView& frame)
{
    if (!image.Picture.Graphic())
        return;
    const auto placement = FitPicture(image.Picture.Width(), image.Picture.Height(), image);
    if (!placement || placement->Width <= 0 || placement->Height <= 0)
        return;

    const Rect drawn { image.Left + placement->X, image.Top + placement->Y, placement->Width, placement->Height };
    const Rect visible = Intersect(Intersect(drawn, image.BoundsRect()), { 0, 0, frame.Width, frame.Height });
    if (visible.IsEmpty())
        return;

    const Bitmap& pixels = image.Picture.DrawnAt(placement->Width, placement->Height);
    const int32_t sourceX = visible.Left - drawn.Left;
    for (int32_t y = visible.Top; y < visible.Bottom(); ++y) {
        const uint32_t* source = &pixels.Pixels[std::size_t(y - drawn.Top) * std::size_t(pixels.Width) + std::size_t(sourceX)];
        std::memcpy(&frame.At(visible.Left, y), source, std::size_t(visible.Width) * sizeof(uint32_t));
    }
}

} // namespace

void PaintForm(const TForm& form, const FrameView& frame)
{
    const uint32_t background = PixelFromColor(form.Color);
    for (int32_t y = 0; y < frame.Height; ++y)
        std::fill_n(&frame.At(0, y), frame.Width, background);

    for (const TImage* image : form.StackingOrder())
        PaintImage(*image, frame);
}
