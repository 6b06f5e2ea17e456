#include "Compositor.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A picture of one flat colour, or of distinct pixels when pattern is set, so a
// test can tell which source pixel landed where.
std::shared_ptr<const TGraphic> MakePicture(int32_t width, int32_t height, uint32_t rgb, bool pattern = false)
{
    std::vector<unsigned char> rgba;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t pixel = pattern ? PixelFromRgb(uint8_t(x), uint8_t(y), 7) : rgb;
            rgba.insert(rgba.end(), { uint8_t(pixel >> 16), uint8_t(pixel >> 8), uint8_t(pixel), 255 });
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
    static constexpr uint32_t White = 0xFFFFFF;
    static constexpr uint32_t Green = 0x00A000;
    static constexpr uint32_t Red = 0xFF0000;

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
    EXPECT_EQ(Frame.At(0, 0), 0x112233u);
    EXPECT_EQ(Frame.At(99, 79), 0x112233u);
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
    EXPECT_EQ(grey >> 16 & 0xFF, grey & 0xFF);
    EXPECT_GT(grey & 0xFF, 0x60u);
    EXPECT_LT(grey & 0xFF, 0xD0u);

    const Bitmap* first = &box.Picture.DrawnAt(4, 2);
    EXPECT_EQ(&box.Picture.DrawnAt(4, 2), first);
    EXPECT_EQ(&box.Picture.DrawnAt(8, 4), &striped->Pixels());
}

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
