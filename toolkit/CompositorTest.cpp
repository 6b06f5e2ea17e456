#include "Compositor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <vector>

namespace {

// A picture of one flat colour, or of distinct pixels when pattern is set, so a
// test can tell which source pixel landed where.
std::shared_ptr<const TGraphic> MakePicture(int32_t width, int32_t height, uint32_t rgb, bool pattern = false)
{
    std::vector<unsigned char> rgba;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t pixel = pattern ? PixelFromRgb(uint8_t(x), uint8_t(y), 7) : rgb;
            rgba.insert(rgba.end(), { RedOf(pixel), GreenOf(pixel), BlueOf(pixel), 255 });
        }
    }
    auto graphic = std::make_shared<TBitmap>();
    graphic->LoadFromRgba(width, height, std::move(rgba));
    return graphic;
}

struct FitCase {
    const char* Name;
    int32_t PictureWidth, PictureHeight;
    int32_t BoxWidth, BoxHeight;
    bool Center, Proportional;
    Placement Expected;
};

void PrintTo(const FitCase& c, std::ostream* out) { *out << c.Name; }

class FitRule : public ::testing::TestWithParam<FitCase> { };

TEST_P(FitRule, PlacesThePictureInItsBox)
{
    const FitCase& c = GetParam();
    TForm form;
    TImage& box = *form.CreateImage("box");
    box.Width = c.BoxWidth;
    box.Height = c.BoxHeight;
    box.Center = c.Center;
    box.Proportional = c.Proportional;

    const auto placement = FitPicture(c.PictureWidth, c.PictureHeight, box);
    ASSERT_TRUE(placement);
    EXPECT_EQ(*placement, c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Scene, FitRule,
    ::testing::Values(
        // The bird: one column too wide, so not shifted sideways; two rows short,
        // so one row down. Never scaled, since it is not proportional.
        FitCase { "Bird", 50, 34, 49, 36, true, false, { 0, 1, 50, 34 } },
        // The pipes: shrunk to the box height, keeping the aspect.
        FitCase { "LowerPipe1", 112, 547, 90, 266, false, true, { 0, 0, 54, 266 } },
        FitCase { "UpperPipe1", 112, 547, 90, 290, false, true, { 0, 0, 59, 290 } },
        FitCase { "LowerPipe2", 112, 547, 91, 264, false, true, { 0, 0, 54, 264 } },
        FitCase { "UpperPipe2", 112, 547, 91, 295, false, true, { 0, 0, 60, 295 } },
        FitCase { "WideShrinksToWidth", 200, 50, 100, 100, false, true, { 0, 0, 100, 25 } },
        FitCase { "SmallerIsNeverEnlarged", 20, 10, 90, 266, false, true, { 0, 0, 20, 10 } },
        FitCase { "SmallerCentred", 21, 11, 90, 266, true, true, { 34, 127, 21, 11 } },
        FitCase { "LargerCentredGoesNegative", 100, 50, 40, 30, true, false, { -30, -10, 100, 50 } },
        FitCase { "ShrunkThenCentred", 200, 100, 100, 100, true, true, { 0, 25, 100, 50 } }),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

TEST(FitRuleEmpty, AZeroSizedPictureDrawsNothing)
{
    TForm form;
    TImage& box = *form.CreateImage("box");
    box.Width = 10;
    box.Height = 10;
    box.Proportional = true;
    EXPECT_FALSE(FitPicture(0, 10, box));
    EXPECT_FALSE(FitPicture(10, 0, box));
}

TEST(FitRuleStretch, ScalesToTheBoxOnlyWhereAllowed)
{
    TForm form;
    TImage& box = *form.CreateImage("box");
    box.Width = 40;
    box.Height = 20;
    box.Stretch = true;
    EXPECT_EQ(FitPicture(10, 10, box), (Placement { 0, 0, 40, 20 }));
    box.StretchOutEnabled = false;
    EXPECT_EQ(FitPicture(10, 10, box), (Placement { 0, 0, 10, 10 }));
    box.Proportional = true;
    EXPECT_EQ(FitPicture(80, 80, box), (Placement { 0, 0, 20, 20 }));
}

// A small form: white client area of 100 x 80.
struct SmallForm : ::testing::Test {
    TForm Form;
    Bitmap Frame { 100, 80, std::vector<uint32_t>(100 * 80, 0xDEAD) };
    static constexpr uint32_t White = PixelFromRgb(0xFF, 0xFF, 0xFF);
    static constexpr uint32_t Green = PixelFromRgb(0x00, 0xA0, 0x00);
    static constexpr uint32_t Red = PixelFromRgb(0xFF, 0x00, 0x00);

    SmallForm()
    {
        Form.ClientWidth = 100;
        Form.ClientHeight = 80;
    }

    TImage& AddBox(int32_t left, int32_t top, int32_t width, int32_t height, std::shared_ptr<const TGraphic> picture)
    {
        TImage& image = *Form.CreateImage("box");
        image.Left = left;
        image.Top = top;
        image.Width = width;
        image.Height = height;
        image.Picture.Assign(std::move(picture));
        return image;
    }

    void Paint() { PaintForm(Form, { Frame.Pixels.data(), Frame.Width, Frame.Height, Frame.Width }); }
};

TEST_F(SmallForm, BackgroundIsTheFormColour)
{
    Form.Color = 0x00332211; // blue 0x33, green 0x22, red 0x11
    Paint();
    EXPECT_EQ(Frame.At(0, 0), PixelFromRgb(0x11, 0x22, 0x33));
    EXPECT_EQ(Frame.At(99, 79), PixelFromRgb(0x11, 0x22, 0x33));
}

TEST_F(SmallForm, TheUncoveredPartOfAProportionalBoxShowsTheBackground)
{
    // 40 x 100 shrunk into 30 x 50 is 20 x 50: ten columns stay unpainted.
    TImage& pipe = AddBox(10, 10, 30, 50, MakePicture(40, 100, Green));
    pipe.Proportional = true;
    Paint();
    EXPECT_EQ(Frame.At(10, 10), Green);
    EXPECT_EQ(Frame.At(29, 59), Green);
    EXPECT_EQ(Frame.At(30, 10), White);
    EXPECT_EQ(Frame.At(39, 59), White);
    EXPECT_EQ(Frame.At(10, 60), White);
}

TEST_F(SmallForm, ACentredPictureIsClippedToItsBox)
{
    // 10 x 6 centred in 9 x 8: one row down, the last column cut off.
    AddBox(20, 30, 9, 8, MakePicture(10, 6, 0, true)).Center = true;
    Paint();
    for (int32_t x = 0; x < 9; ++x) {
        EXPECT_EQ(Frame.At(20 + x, 30), White) << x;
        EXPECT_EQ(Frame.At(20 + x, 31), PixelFromRgb(uint8_t(x), 0, 7)) << x;
        EXPECT_EQ(Frame.At(20 + x, 36), PixelFromRgb(uint8_t(x), 5, 7)) << x;
        EXPECT_EQ(Frame.At(20 + x, 37), White) << x;
    }
    EXPECT_EQ(Frame.At(29, 31), White);
}

TEST_F(SmallForm, LaterBoxesPaintOverEarlierOnesUntilRaised)
{
    TImage& under = AddBox(10, 10, 20, 20, MakePicture(20, 20, Red));
    AddBox(20, 20, 20, 20, MakePicture(20, 20, Green));
    Paint();
    EXPECT_EQ(Frame.At(25, 25), Green);
    EXPECT_EQ(Frame.At(15, 15), Red);

    under.BringToFront();
    Paint();
    EXPECT_EQ(Frame.At(25, 25), Red);
    EXPECT_EQ(Frame.At(35, 35), Green);
}

TEST_F(SmallForm, BoxesPartlyOutsideTheClientAreaAreClipped)
{
    AddBox(-5, -7, 10, 10, MakePicture(10, 10, 0, true));
    AddBox(95, 75, 10, 10, MakePicture(10, 10, Green));
    AddBox(100, 0, 10, 10, MakePicture(10, 10, Red)); // wholly outside
    Paint();
    EXPECT_EQ(Frame.At(0, 0), PixelFromRgb(5, 7, 7));
    EXPECT_EQ(Frame.At(4, 2), PixelFromRgb(9, 9, 7));
    EXPECT_EQ(Frame.At(5, 3), White);
    EXPECT_EQ(Frame.At(99, 79), Green);
    EXPECT_EQ(Frame.At(94, 79), White);
    for (int32_t y = 0; y < 80; ++y)
        EXPECT_NE(Frame.At(99, y), Red);
}

TEST_F(SmallForm, ScalingUsesAnAreaFilterAndIsDoneOncePerSize)
{
    // Columns alternate black and white; halved, they average to grey.
    std::vector<unsigned char> rgba;
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 8; ++x)
            rgba.insert(rgba.end(), { uint8_t(x % 2 ? 255 : 0), uint8_t(x % 2 ? 255 : 0), uint8_t(x % 2 ? 255 : 0), 255 });
    auto striped = std::make_shared<TBitmap>();
    striped->LoadFromRgba(8, 4, std::move(rgba));
    TImage& box = AddBox(0, 0, 4, 2, striped);
    box.Proportional = true;

    Paint();
    const uint32_t grey = Frame.At(1, 1);
    EXPECT_EQ(RedOf(grey), BlueOf(grey));
    EXPECT_GT(BlueOf(grey), 0x60u);
    EXPECT_LT(BlueOf(grey), 0xD0u);
    // Half the light of white is code 188, not the code halfway (128).
    EXPECT_EQ(grey, PixelFromRgb(0xBC, 0xBC, 0xBC));

    const Bitmap* first = &box.Picture.DrawnAt(4, 2);
    EXPECT_EQ(&box.Picture.DrawnAt(4, 2), first);
    EXPECT_EQ(&box.Picture.DrawnAt(8, 4), &striped->Pixels());
}

// A grey picture, given as rows of codes, scaled to a size: each target pixel
// is the average in linear light of what it covers, as the nearest code.
struct ScaleCase {
    const char* Name;
    std::vector<std::vector<uint8_t>> Rows;
    int32_t Width, Height;
    std::vector<std::vector<uint8_t>> Expected;
};

void PrintTo(const ScaleCase& c, std::ostream* out) { *out << c.Name; }

class AreaFilter : public ::testing::TestWithParam<ScaleCase> { };

TEST_P(AreaFilter, AveragesWhatEachPixelCoversInLinearLight)
{
    const ScaleCase& c = GetParam();
    std::vector<unsigned char> rgba;
    for (const auto& row : c.Rows)
        for (uint8_t code : row)
            rgba.insert(rgba.end(), { code, code, code, 255 });
    TBitmap picture;
    picture.LoadFromRgba(int32_t(c.Rows[0].size()), int32_t(c.Rows.size()), std::move(rgba));

    const Bitmap scaled = picture.ScaledTo(c.Width, c.Height);
    ASSERT_EQ(scaled.Width, c.Width);
    ASSERT_EQ(scaled.Height, c.Height);
    for (int32_t y = 0; y < c.Height; ++y) {
        for (int32_t x = 0; x < c.Width; ++x) {
            const uint8_t code = c.Expected[std::size_t(y)][std::size_t(x)];
            EXPECT_EQ(scaled.At(x, y), PixelFromRgb(code, code, code)) << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, AreaFilter,
    ::testing::Values(
        ScaleCase { "HalvedStripesAreHalfTheLight", { { 0, 255, 0, 255 } }, 2, 1, { { 188, 188 } } },
        ScaleCase { "ACheckerboardToOnePixel", { { 0, 255 }, { 255, 0 } }, 1, 1, { { 188 } } },
        ScaleCase { "OneThirdOfTheLight", { { 0, 0, 255 } }, 1, 1, { { 156 } } },
        ScaleCase { "TwoGreys", { { 100, 200 } }, 1, 1, { { 160 } } },
        // Three pixels from two: the middle one covers half of each.
        ScaleCase { "APixelSplitInTwo", { { 0, 255 } }, 3, 1, { { 0, 188, 255 } } },
        ScaleCase { "EnlargedWholeTimes", { { 0, 255 } }, 4, 2, { { 0, 0, 255, 255 }, { 0, 0, 255, 255 } } },
        // 3 x 3 to 2 x 2: each target pixel covers a quarter of the white
        // middle, which is a ninth of all it covers.
        ScaleCase { "AMiddleCoveredInPart", { { 0, 0, 0 }, { 0, 255, 0 }, { 0, 0, 0 } }, 2, 2,
            { { 94, 94 }, { 94, 94 } } },
        // Rows repeated, as in the sprites, which are scaled across once a
        // run: a run after another is its own, and a target row that covers
        // two runs averages them.
        ScaleCase { "TwoRunsOfRowsHalved",
            { { 0, 255 }, { 0, 255 }, { 0, 255 }, { 0, 255 }, { 255, 0 }, { 255, 0 }, { 255, 0 }, { 255, 0 } }, 2, 4,
            { { 0, 255 }, { 0, 255 }, { 255, 0 }, { 255, 0 } } },
        ScaleCase { "RunsCoveredInThirds", { { 0, 255 }, { 0, 255 }, { 255, 0 }, { 255, 0 }, { 255, 0 }, { 0, 255 } },
            2, 2, { { 156, 213 }, { 213, 156 } } }),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

TEST(AreaFilterCodes, AFlatPictureKeepsItsCodeExactlyAtAnySize)
{
    // The darkest codes are where the way back from linear light is coarsest.
    for (int code = 0; code < 256; ++code) {
        std::vector<unsigned char> rgba;
        for (int i = 0; i < 7 * 5; ++i)
            rgba.insert(rgba.end(), { uint8_t(code), uint8_t(255 - code), uint8_t(code / 2), 255 });
        TBitmap picture;
        picture.LoadFromRgba(7, 5, std::move(rgba));
        for (const auto& [width, height] : { std::pair { 3, 2 }, std::pair { 5, 4 }, std::pair { 11, 9 } }) {
            const Bitmap scaled = picture.ScaledTo(width, height);
            for (uint32_t pixel : scaled.Pixels)
                ASSERT_EQ(pixel, PixelFromRgb(uint8_t(code), uint8_t(255 - code), uint8_t(code / 2))) << code;
        }
    }
}

// A repaint of one area: inside it the frame is what a whole paint gives, and
// outside it nothing is touched. The form has a proportional box with
// unpainted columns, a patterned box, and a red box over part of it.
struct AreaCase {
    const char* Name;
    Rect Area;
};

void PrintTo(const AreaCase& c, std::ostream* out) { *out << c.Name; }

class PaintOfAnArea : public SmallForm, public ::testing::WithParamInterface<AreaCase> { };

TEST_P(PaintOfAnArea, PaintsTheAreaAsAWholePaintWouldAndNothingElse)
{
    AddBox(10, 10, 30, 50, MakePicture(40, 100, Green)).Proportional = true;
    AddBox(50, 20, 20, 20, MakePicture(20, 20, 0, true));
    AddBox(60, 30, 20, 20, MakePicture(20, 20, Red));
    Bitmap whole { 100, 80, std::vector<uint32_t>(100 * 80) };
    PaintForm(Form, { whole.Pixels.data(), whole.Width, whole.Height, whole.Width });

    const Rect area = GetParam().Area;
    PaintArea(Form, { Frame.Pixels.data(), Frame.Width, Frame.Height, Frame.Width }, area);
    for (int32_t y = 0; y < 80; ++y) {
        for (int32_t x = 0; x < 100; ++x) {
            const uint32_t expected = area.Contains(x, y) ? whole.At(x, y) : 0xDEADu;
            ASSERT_EQ(Frame.At(x, y), expected) << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Clipping, PaintOfAnArea,
    ::testing::Values(
        AreaCase { "InsideABox", { 52, 22, 5, 5 } },
        AreaCase { "InsideTheUpperOfTwoBoxes", { 62, 32, 5, 5 } },
        AreaCase { "StraddlingABoxEdge", { 25, 5, 30, 20 } },
        AreaCase { "OverTheUnpaintedColumnsOfABox", { 28, 40, 6, 30 } },
        AreaCase { "WhereBoxesOverlap", { 55, 25, 20, 20 } },
        AreaCase { "OutsideEveryBox", { 82, 55, 10, 10 } },
        AreaCase { "PartlyOutsideTheFrame", { 90, -5, 20, 40 } },
        AreaCase { "WhollyOutsideTheFrame", { 100, 0, 10, 10 } },
        AreaCase { "Empty", { 30, 30, 0, 10 } },
        AreaCase { "TheWholeFrame", { 0, 0, 100, 80 } }),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

struct CoalesceCase {
    const char* Name;
    std::vector<Rect> Areas;
    std::vector<Rect> Expected;
};

void PrintTo(const CoalesceCase& c, std::ostream* out) { *out << c.Name; }

class Coalescing : public ::testing::TestWithParam<CoalesceCase> { };

// The areas come out as expected, and whatever they are, they cover every
// pixel of the areas that went in, inside the bounds, and none twice.
TEST_P(Coalescing, CoversEachPixelOnce)
{
    const Rect bounds { 0, 0, 100, 80 };
    std::vector<Rect> areas = GetParam().Areas;
    CoalesceAreas(areas, bounds);
    EXPECT_EQ(areas, GetParam().Expected);

    for (int32_t y = 0; y < bounds.Height; ++y) {
        for (int32_t x = 0; x < bounds.Width; ++x) {
            const bool wanted = std::any_of(GetParam().Areas.begin(), GetParam().Areas.end(),
                [&](const Rect& area) { return area.Contains(x, y); });
            const auto covers = std::count_if(areas.begin(), areas.end(), [&](const Rect& area) { return area.Contains(x, y); });
            ASSERT_LE(covers, 1) << x << "," << y;
            if (wanted) {
                ASSERT_EQ(covers, 1) << x << "," << y;
            }
        }
    }
}

// Forty areas of one pixel, a pixel apart: too many to present one by one.
std::vector<Rect> ManySmallAreas()
{
    std::vector<Rect> areas;
    for (int32_t i = 0; i < 40; ++i)
        areas.push_back({ 2 * i, 0, 1, 1 });
    return areas;
}

INSTANTIATE_TEST_SUITE_P(DirtyAreas, Coalescing,
    ::testing::Values(
        // A box gives the area it entered, then the area it left.
        CoalesceCase { "ABoxThatSlidLeft", { { 10, 10, 30, 40 }, { 20, 10, 30, 40 } },
            { { 10, 10, 30, 40 }, { 40, 10, 10, 40 } } },
        CoalesceCase { "ABoxThatFell", { { 5, 12, 10, 10 }, { 5, 5, 10, 10 } }, { { 5, 12, 10, 10 }, { 5, 5, 10, 7 } } },
        CoalesceCase { "FarApartStaySeparate", { { 0, 0, 10, 10 }, { 50, 50, 10, 10 } }, { { 0, 0, 10, 10 }, { 50, 50, 10, 10 } } },
        CoalesceCase { "AContainedAreaIsDropped", { { 0, 0, 50, 50 }, { 10, 10, 5, 5 } }, { { 0, 0, 50, 50 } } },
        CoalesceCase { "TheSameAreaTwiceIsOne", { { 1, 2, 3, 4 }, { 1, 2, 3, 4 } }, { { 1, 2, 3, 4 } } },
        // A cross: the upright bar loses its middle and leaves a piece above
        // and one below.
        CoalesceCase { "CrossingAreasAreCut", { { 0, 10, 60, 10 }, { 20, 0, 10, 40 } },
            { { 0, 10, 60, 10 }, { 20, 0, 10, 10 }, { 20, 20, 10, 20 } } },
        // Overlapping a corner: a band below and a piece to the right.
        CoalesceCase { "AnOverlappingCornerIsCut", { { 0, 0, 30, 30 }, { 20, 20, 30, 30 } },
            { { 0, 0, 30, 30 }, { 20, 30, 30, 20 }, { 30, 20, 20, 10 } } },
        // The third area, cut by the first, leaves a piece that the second
        // covers: it goes too.
        CoalesceCase { "APieceIsCheckedAgainstEveryEarlierArea", { { 0, 0, 10, 10 }, { 10, 0, 10, 10 }, { 5, 5, 10, 10 } },
            { { 0, 0, 10, 10 }, { 10, 0, 10, 10 }, { 5, 10, 10, 5 } } },
        CoalesceCase { "ClippedToTheBounds", { { -10, -10, 20, 20 }, { 90, 70, 20, 20 } },
            { { 0, 0, 10, 10 }, { 90, 70, 10, 10 } } },
        CoalesceCase { "EmptyAndOutsideAreDropped", { { 5, 5, 0, 10 }, { 200, 200, 10, 10 } }, {} },
        CoalesceCase { "TooManyBecomeOne", ManySmallAreas(), { { 0, 0, 79, 1 } } }),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

struct SubtractCase {
    const char* Name;
    std::vector<Rect> Areas;
    std::vector<Rect> Holes;
};

void PrintTo(const SubtractCase& c, std::ostream* out) { *out << c.Name; }

class Subtracting : public ::testing::TestWithParam<SubtractCase> { };

// What is left covers every pixel of the areas that no hole covers, once
// each, and nothing else: not a pixel of a hole, none outside the areas.
TEST_P(Subtracting, LeavesWhatNoHoleCoversOnce)
{
    const SubtractCase& c = GetParam();
    std::vector<Rect> left = c.Areas;
    SubtractAreas(left, c.Holes);
    const auto inAny = [](const std::vector<Rect>& rects, int32_t x, int32_t y) {
        return std::any_of(rects.begin(), rects.end(), [&](const Rect& rect) { return rect.Contains(x, y); });
    };
    for (int32_t y = -5; y < 85; ++y) {
        for (int32_t x = -5; x < 105; ++x) {
            const bool wanted = inAny(c.Areas, x, y) && !inAny(c.Holes, x, y);
            const auto covers = std::count_if(left.begin(), left.end(), [&](const Rect& area) { return area.Contains(x, y); });
            ASSERT_EQ(covers, wanted ? 1 : 0) << x << "," << y;
        }
    }
    for (const Rect& area : left)
        EXPECT_FALSE(area.IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(StaleAreas, Subtracting,
    ::testing::Values(SubtractCase { "NoHolesKeepEverything", { { 0, 0, 10, 10 } }, {} },
        SubtractCase { "AHoleThatMissesKeepsTheArea", { { 0, 0, 10, 10 } }, { { 50, 50, 10, 10 } } },
        SubtractCase { "AHoleOverTheWholeAreaLeavesNothing", { { 10, 10, 10, 10 } }, { { 0, 0, 50, 50 } } },
        // A pipe that slid 10 pixels left: the buffer that missed its last
        // place lacks only the strip it then left, beside its new place.
        SubtractCase { "ABoxThatSlidTwice", { { 30, 0, 30, 60 }, { 60, 0, 10, 60 } },
            { { 20, 0, 30, 60 }, { 50, 0, 10, 60 } } },
        SubtractCase { "AHoleInTheMiddleLeavesARing", { { 0, 0, 60, 60 } }, { { 20, 20, 10, 10 } } },
        // The pieces the first hole leaves are cut by the second in their
        // turn.
        SubtractCase { "EachHoleCutsThePiecesOfTheOnesBefore", { { 0, 0, 60, 40 }, { 70, 0, 20, 20 } },
            { { 10, 10, 10, 10 }, { 15, 0, 70, 5 }, { 0, 30, 100, 30 } } }),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

TEST(Pictures, AFileThatIsNotItsClassFailsLoudly)
{
    const unsigned char notGif[] = { 0xFF, 0xD8, 0xFF, 0xE0, 0, 0 };
    const unsigned char brokenGif[] = { 'G', 'I', 'F', '8', '9', 'a', 1, 0 };
    EXPECT_THROW(TGIFImage().LoadFromMemory(notGif), EPictureError);
    EXPECT_THROW(TGIFImage().LoadFromMemory(brokenGif), EPictureError);
    EXPECT_THROW(TJpegImage().LoadFromMemory(brokenGif), EPictureError);
    EXPECT_THROW(TPngImage().LoadFromMemory(brokenGif), EPictureError);
    EXPECT_THROW(CreateGraphic("TPortableNetworkGraphic"), EPictureError);
}

} // namespace
