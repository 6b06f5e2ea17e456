#pragma once

// What the end-to-end tests look for in a picture of the game, wherever it is
// shown, and where on it they press.

#include "PredictedView.h"
#include "Prediction.h"

#include <cstdint>
#include <optional>
#include <utility>

// The bird's picture as painted at the start, cut from its box.
const Bitmap& BirdSprite();

// Where the bird's picture starts in a picture of the game, found by matching
// its visible rows in the bird's column; nothing when it is not there.
std::optional<int32_t> BirdPictureTop(const Bitmap& picture, const Bitmap& bird);

// Points of the play area to press on, given the world the picture shows now.
// The lower pipe of pair 2 stays under x for the next three ticks when x is
// within its box's first 61 columns now; near the top of its hop the bird
// hardly moves, and its box stays on y 164.
std::pair<int32_t, int32_t> OnPipePainted(const Outcome& now);
std::pair<int32_t, int32_t> OnPipeUnpainted(const Outcome& now);
std::pair<int32_t, int32_t> OnUpperPipe(const Outcome& now);
std::pair<int32_t, int32_t> OnBackground(const Outcome& now);
std::pair<int32_t, int32_t> OnBird(const Outcome& now);

// Whether a press seen after one at the point is right: a hop where one was
// meant. A press aimed at the bird must not hop, unless it landed so late (on
// a busy machine) that the bird had left the point by then: the world before
// the tick the hop came before tells.
bool PressAnsweredRightly(
    const PredictedView::PressSeen& seen, bool meantToHop, std::pair<int32_t, int32_t> point, PredictedView& view);
