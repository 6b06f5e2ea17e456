/*
 * Cuts the bird's sprite out of a predicted frame, finds it again in pictures of the game, picks
 * points to press and judges what a press did. The sprite comes from Predict with no ticks run, so
 * it needs no image file. BirdPictureTop compares only in the column the sprite was cut from, so a
 * picture shifted sideways does not match.
 */
#include "GamePictures.h"

#include <algorithm>
#include <vector>

namespace {

// The bird's box at the start, and where its picture sits in it.
constexpr int32_t BirdLeft = 136;
constexpr int32_t BirdPictureStartTop = 193;
constexpr int32_t BirdPictureWidth = 49;
constexpr int32_t BirdPictureHeight = 34;

} // namespace

const Bitmap& BirdSprite()
{
    // Built on the first call and shared by later ones, so this prediction runs once.
    static const Bitmap bird = [] {
        const Outcome start = Predict({}, 0);
        Bitmap picture { BirdPictureWidth, BirdPictureHeight,
            std::vector<uint32_t>(std::size_t(BirdPictureWidth * BirdPictureHeight)) };
        for (int32_t y = 0; y < BirdPictureHeight; ++y)
            for (int32_t x = 0; x < BirdPictureWidth; ++x)
                picture.Pixels[std::size_t(y * BirdPictureWidth + x)] = start.Frame.At(BirdLeft + x, BirdPictureStartTop + y);
        return picture;
    }();
    return bird;
}

std::optional<int32_t> BirdPictureTop(const Bitmap& picture, const Bitmap& bird)
{
    // At least a quarter of the picture must show, or any white row would do.
    const int32_t leastRows = bird.Height / 4;
    // With a bird 34 high, leastRows is 8 and top starts at -26, where only rows 26 to 33 show; at
    // the other end the first 8 rows remain.
    for (int32_t top = leastRows - bird.Height; top <= picture.Height - leastRows; ++top) {
        bool match = true;
        for (int32_t y = std::max(0, -top); match && y < bird.Height && top + y < picture.Height; ++y)
            for (int32_t x = 0; match && x < bird.Width; ++x)
                match = picture.At(BirdLeft + x, top + y) == bird.At(x, y);
        if (match)
            return top;
    }
    return std::nullopt;
}

std::pair<int32_t, int32_t> OnPipePainted(const Outcome& now) { return { now.Pipes[2].Left + 20, 400 }; }
std::pair<int32_t, int32_t> OnPipeUnpainted(const Outcome& now) { return { now.Pipes[2].Left + 58, 400 }; }
std::pair<int32_t, int32_t> OnUpperPipe(const Outcome& now) { return { now.Pipes[4].Left + 30, 50 }; }
std::pair<int32_t, int32_t> OnBackground(const Outcome&) { return { 20, 200 }; }
std::pair<int32_t, int32_t> OnBird(const Outcome& now) { return { now.Bird.Left + 24, 164 }; }

bool PressAnsweredRightly(
    const PredictedView::PressSeen& seen, bool meantToHop, std::pair<int32_t, int32_t> point, PredictedView& view)
{
    // Settles every case but a hop that was not meant, which the bird's place below decides.
    if (meantToHop || !seen.HopBefore)
        return seen.HopBefore.has_value() == meantToHop;
    // A hop before tick n acts on the world as it is after n - 1 ticks without a hop.
    const Body& bird = view.Prediction({}, *seen.HopBefore - 1).Bird;
    const auto [x, y] = point;
    const bool onBird = x >= bird.Left && x < bird.Left + bird.Width && y >= bird.Top && y < bird.Top + bird.Height;
    return !onBird;
}
