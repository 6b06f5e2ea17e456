#include "PlayerChoices.h"

#include <algorithm>
#include <charconv>

std::optional<int> ParseScale(std::string_view text)
{
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars itself refuses leading spaces and a plus sign; stop != end refuses trailing text,
    // as in "2x".
    if (text.empty() || text.front() == '-' || error != std::errc() || stop != end)
        return std::nullopt;
    if (value < MinScale || value > MaxScale)
        return std::nullopt;
    return value;
}

std::optional<int> ScaleFromEnvironment(const char* value, std::string& warning)
{
    warning.clear();
    if (!value)
        return std::nullopt;
    const std::optional<int> scale = ParseScale(value);
    if (!scale)
        warning = "quillow: ignoring QUILLOW_SCALE, which is not a whole number from 1 to 8";
    return scale;
}

int ChooseScale(const PlatformOptions& options, int desktopScale)
{
    return std::clamp(options.Scale > 0 ? options.Scale : desktopScale, MinScale, MaxScale);
}

namespace {

// The start of a span of the given length placed at start inside [low, low +
// room): moved in until it ends inside, and to low where it cannot fit. In 64
// bits, because a usable area may reach past INT32_MAX (a span of monitors, or
// a platform's nonsense), and never so far right that the span's own end would
// pass INT32_MAX, so that Place.Right() is a number too.
int32_t FitSpan(int32_t start, int32_t length, int32_t low, int32_t room)
{
    const int64_t last = int64_t(INT32_MAX) - std::max(0, length);
    const int64_t lowest = std::min<int64_t>(low, last);
    if (length >= room)
        return int32_t(lowest);
    const int64_t highest = std::max(lowest, std::min(int64_t(low) + room - length, last));
    return int32_t(std::clamp<int64_t>(start, lowest, highest));
}

} // namespace

WindowFit FitWindow(Rect client, int32_t scale, std::optional<Rect> usable)
{
    WindowFit fit;
    fit.Scale = std::clamp(scale, MinScale, MaxScale);
    // 64-bit sides keep the products below from overflowing, and an empty client counts as one
    // pixel.
    const int64_t width = std::max(1, client.Width);
    const int64_t height = std::max(1, client.Height);
    if (usable && !usable->IsEmpty()) {
        // A 600 x 400 client at scale 3 in a 1500 x 1000 area needs 1800 across, so it drops to 2
        // and takes 1200 x 800. Scale 1 stays even if it does not fit.
        while (fit.Scale > 1 && (width * fit.Scale > usable->Width || height * fit.Scale > usable->Height))
            --fit.Scale;
    }
    fit.Place.Width = int32_t(std::min<int64_t>(width * fit.Scale, MaxFrameSidePx));
    fit.Place.Height = int32_t(std::min<int64_t>(height * fit.Scale, MaxFrameSidePx));
    fit.Place.Left = int32_t(std::clamp<int64_t>(int64_t(client.Left) * fit.Scale, INT32_MIN, INT32_MAX));
    fit.Place.Top = int32_t(std::clamp<int64_t>(int64_t(client.Top) * fit.Scale, INT32_MIN, INT32_MAX));
    if (usable && !usable->IsEmpty()) {
        fit.Place.Left = FitSpan(fit.Place.Left, fit.Place.Width, usable->Left, usable->Width);
        fit.Place.Top = FitSpan(fit.Place.Top, fit.Place.Height, usable->Top, usable->Height);
    }
    return fit;
}
