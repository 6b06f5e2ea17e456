// The real program as a Wayland client of KWin, for what weston lacks:
// fractional output scales, at which KWin places windows at fractional
// positions, and xdg-decoration, which KWin without a title-bar plugin answers
// with client_side. KWin runs in a window on an X server of each test's own;
// input goes in through XTest, the picture is read back from that window and
// compared with the rules' predictions, as under weston.

#include "CompositorTest.h"

#include <KWin.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ostream>
#include <string>

using namespace std::chrono_literals;

namespace {

// KWin with an output of 1024 x 768 of its units at the given scale.
class UnderKWin : public UnderCompositor {
protected:
    // `density` is the scale in 120ths; `blocks` the whole scale the game
    // draws its pixels at there.
    void StartCompositor(const std::string& scale, int32_t density, int32_t blocks, KWin::TitleBars titleBars)
    {
        Density = density;
        StartXServer(1024 * density / 120 + 64, 768 * density / 120 + 64);
        if (HasFatalFailure())
            return;
        Compositor = KWin::Start(Server->Display(), 1024, 768, scale, titleBars);
        if (!Compositor)
            GTEST_SKIP() << "KWin is not installed (kwin-wayland)";
        const unsigned long window = X->WaitForWindow(KWin::WindowCaption(), 20s);
        ASSERT_NE(window, 0u) << "KWin's window is not on the X server";
        WatchCompositor(window, nullptr, blocks, 0);
    }

    Child::Options Client(std::vector<std::string> command, const EnvironmentChanges& changes) const override
    {
        return Compositor->Client(std::move(command), changes);
    }

    int32_t Density { 120 };
    std::unique_ptr<KWin> Compositor;
};

// ---- A compositor that leaves the title bar to the window ----

class KWinWithoutTitleBars : public UnderKWin {
protected:
    void SetUp() override { StartCompositor("1", 120, 1, KWin::TitleBars::Client); }
};

// Asked for its title bar, KWin answers client_side: the game draws its own
// (libdecor's), whose close button ends the game at once with exit code 0.
TEST_F(KWinWithoutTitleBars, TheGameDrawsItsOwnTitleBarWhoseCloseButtonEndsIt)
{
    // In the sanitizer build: libdecor 0.1 never destroys the object it asks
    // xdg-decoration for the title bar's mode with, and only a full stack
    // (libwayland keeps no frame pointers) shows the suppression that it is
    // libdecor's.
    EnvironmentChanges environment;
    if (const char* leaks = std::getenv("LSAN_OPTIONS"); leaks && *leaks)
        environment["LSAN_OPTIONS"] = std::string(leaks) + ":fast_unwind_on_malloc=0";
    StartGame(environment);
    ASSERT_TRUE(View->Find(PredictedView::Patience))
        << "the compositor never showed the game; last seen: " << View->LastLook();
    const Bitmap frozen = WaitForFrozenFrame();
    ASSERT_TRUE(View->MatchEnd(frozen, { Script {} })) << "the frozen frame is no end the rules allow without input";
    // A title bar above the picture: not the compositor's black background.
    const Bitmap shot = X->Grab(View->Window);
    const Rect& area = View->Area();
    ASSERT_GE(area.Top, 24) << "no room for a title bar above the picture";
    int32_t barPixels = 0;
    for (int32_t x = area.Left; x < area.Right(); ++x)
        barPixels += shot.At(x, area.Top - 12) != 0;
    EXPECT_GT(barPixels, area.Width / 2) << "nothing drawn above the picture, where the title bar goes";

    const auto [x, y] = View->CloseButton(Density);
    View->PressAt(x, y, 1);
    const auto code = Process->WaitForExit(5s);
    ASSERT_TRUE(code) << "still running 5 s after its close button was pressed";
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(GameErrors(), "");
}

// ---- Fractional scales ----

struct FractionCase {
    const char* Name;
    const char* Scale; // KWin's
    int32_t Density; // the same, in 120ths
    int32_t Blocks; // the whole scale nearest it, which the game draws at
};

void PrintTo(const FractionCase& test, std::ostream* out) { *out << test.Name; }

class KWinFractional : public UnderKWin, public ::testing::WithParamInterface<FractionCase> {
protected:
    void SetUp() override
    {
        StartCompositor(GetParam().Scale, GetParam().Density, GetParam().Blocks, KWin::TitleBars::Server);
        if (View)
            View->MeasureClientSize();
    }
};

// The window opens at the game's own size, each game pixel one whole block of
// output pixels where KWin placed it (at 1.25, x = 523.75 units), and stays so
// when moved elsewhere: no column squeezed out, none repeated. The view reads
// the picture in whole blocks or not at all, and the rules say what it holds.
TEST_P(KWinFractional, ThePictureIsWholeBlocksWhereverTheWindowIs)
{
    StartGameAndFindIt();
    const int32_t blocks = GetParam().Blocks;
    EXPECT_EQ(View->Area().Width, ClientWidth * blocks);
    EXPECT_EQ(View->Area().Height, ClientHeight * blocks);
    const Bitmap frozen = WaitForFrozenFrame();
    const auto end = View->MatchEnd(frozen, { Script {} });
    ASSERT_TRUE(end) << "the frozen frame is no end the rules allow without input";
    EXPECT_EQ(end->Ticks, 20);

    // Moved by a few units, to another fractional position.
    const Rect before = View->Area();
    View->MoveBy(-37, -29);
    const auto movedAndExact = [&](const Bitmap& picture) {
        return View->Area().Left != before.Left && !picture.Pixels.empty() && picture.Pixels == frozen.Pixels;
    };
    EXPECT_TRUE(View->Find(20s, movedAndExact)) << "not the same picture, in whole blocks, after a move; last seen: "
                                                << View->LastLook();
}

// Resized by the player to an odd size, the window takes the largest size of
// whole output pixels within it, and the play area as many whole blocks as
// that holds: the picture is exact, and the bird falls further.
TEST_P(KWinFractional, ThePictureIsWholeBlocksAfterAnOddResize)
{
    StartGameAndFindIt();
    // By odd amounts, as far as the output leaves room for at 1.5, from
    // where KWin placed the window in the middle of it.
    View->ResizeBy(61, 47);
    const auto larger = [&](const Bitmap& picture) {
        return !picture.Pixels.empty() && View->Area().Width > ClientWidth * GetParam().Blocks
            && View->Area().Height > ClientHeight * GetParam().Blocks;
    };
    ASSERT_TRUE(View->Find(20s, larger)) << "the window did not grow; last seen: " << View->LastLook() << ", "
                                         << View->Area().Width << " x " << View->Area().Height << " output pixels";
    const Bitmap frozen = WaitForFrozenFrame();
    const int32_t width = View->Area().Width / GetParam().Blocks, height = View->Area().Height / GetParam().Blocks;
    std::vector<Script> candidates;
    for (int tick = 1; tick <= 20; ++tick)
        candidates.push_back({ .Area = { width, height }, .ResizedBefore = tick });
    if (const auto end = View->MatchEnd(frozen, candidates)) {
        EXPECT_GT(end->Bird.Top + end->Bird.Height, ClientHeight);
        return;
    }
    // On a busy machine the game may have ended before the new size reached
    // it: then its end is painted again, whole, at that size.
    bool repainted = false;
    for (int32_t opening = 0; opening < 100 && !repainted; ++opening) {
        const Outcome end = Predict({ .Openings = { opening } }, LongestGameTicks);
        repainted = end.Stopped && PaintAt(end, width, height).Pixels == frozen.Pixels;
    }
    EXPECT_TRUE(repainted) << "the frozen frame is no end the rules allow in a window of " << width << " x " << height;
}

INSTANTIATE_TEST_SUITE_P(Scales, KWinFractional,
    ::testing::Values(FractionCase { "At1_25", "1.25", 150, 1 }, FractionCase { "At1_5", "1.5", 180, 2 },
        FractionCase { "At1_75", "1.75", 210, 2 }),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

} // namespace
