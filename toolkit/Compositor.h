#pragma once

// Painting a form in memory: the background, then the image boxes in stacking
// order, each picture fitted into its box and clipped to it. A repaint paints
// only the areas that changed, each clipped to its area, so its cost follows
// what moved and not the size of the window.

#include "Controls.h"

#include <optional>
#include <span>
#include <vector>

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

// The part of the frame a box's picture covers: where its picture lands,
// clipped to the box. Empty when the box shows no picture.
Rect Footprint(const TImage& image);

// Paints the part of the form inside the area, as PaintForm would paint it,
// and leaves every pixel outside the area as it was.
void PaintArea(const TForm& form, const FrameView& frame, const Rect& area);

// Turns the areas a repaint must cover into areas that cover the same pixels
// inside bounds, none of them twice: where an area overlaps one before it,
// the overlap is cut out of the later one. So a box that moved, given as the
// area it entered and then the area it left, becomes its new footprint, which
// its picture covers alone, and the strip it uncovered. Empty areas and the
// parts outside bounds are dropped. When the pieces grow too many to be worth
// their overhead, one rectangle around them all replaces them.
void CoalesceAreas(std::vector<Rect>& areas, const Rect& bounds);

// Cuts the holes out of the areas: what is left covers the pixels of the
// areas that no hole covers, as rectangles that overlap no hole. An area a
// hole misses is kept as it is. So a buffer that lacks some areas and is about
// to be painted with others paints each pixel once.
void SubtractAreas(std::vector<Rect>& areas, std::span<const Rect> holes);
