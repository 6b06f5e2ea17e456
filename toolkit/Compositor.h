#pragma once

// Painting a form in memory: the background, then the image boxes in stacking
// order, each picture fitted into its box and clipped to it.

#include "Controls.h"

#include <optional>

// Where a picture of pictureWidth x pictureHeight lands inside its box, as an
// offset from the box's top-left corner and a drawn size. Nothing is drawn for
// an empty picture.
struct Placement {
    int32_t X { 0 };
    int32_t Y { 0 };
    int32_t Width { 0 };
    int32_t Height { 0 };
    bool operator==(const Placement&) const = default;
};

std::optional<Placement> FitPicture(int32_t pictureWidth, int32_t pictureHeight, const TImage& box);

// Paints the whole form into the frame. It reads the form and never changes
// it; the frame is clipped to the client area it covers.
void PaintForm(const TForm& form, const FrameView& frame);
