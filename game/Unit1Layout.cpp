// Form1 as a designer would have saved it. The sprites are the bytes of the
// image files in assets/, compiled in, so nothing is read from disk.

#include "Unit1.h"

#include <cstddef>

extern const unsigned char BirdGif[];
extern const std::size_t BirdGifSize;
extern const unsigned char PipeJpeg[];
extern const std::size_t PipeJpegSize;
extern const unsigned char IconPng[];
extern const std::size_t IconPngSize;

namespace {

const StoredPicture BirdSprite { "TGIFImage", BirdGif, BirdGifSize };
const StoredPicture PipeSprite { "TJpegImage", PipeJpeg, PipeJpegSize };
const StoredPicture WindowIcon { "TPngImage", IconPng, IconPngSize };

const ImageLayout<TForm1> Form1Images[] = {
    // field          name      left  top   width height picture    center proportional OnMouseDown
    { &TForm1::Image1, "Image1", 136, 192, 49, 36, BirdSprite, true, false, nullptr },
    { &TForm1::Image2, "Image2", 184, 272, 90, 266, PipeSprite, false, true, &TForm1::FormMouseDown },
    { &TForm1::Image3, "Image3", 184, -160, 90, 290, PipeSprite, false, true, &TForm1::FormMouseDown },
    { &TForm1::Image4, "Image4", 456, 272, 91, 264, PipeSprite, false, true, &TForm1::FormMouseDown },
    { &TForm1::Image5, "Image5", 448, -168, 91, 295, PipeSprite, false, true, &TForm1::FormMouseDown },
};

const TimerLayout<TForm1> Form1Timers[] = {
    { &TForm1::Timer1, "Timer1", 100, true, &TForm1::Timer1Timer },
};

} // namespace

const FormLayout<TForm1> Form1Layout {
    .Name = "Form1",
    .Caption = "Quillow",
    .Left = 278,
    .Top = 182,
    .ClientWidth = 552,
    .ClientHeight = 466,
    .Color = clWhite,
    .Icon = WindowIcon,
    .OnCreate = &TForm1::FormCreate,
    .OnKeyDown = &TForm1::FormKeyDown,
    .OnMouseDown = &TForm1::FormMouseDown,
    .Images = Form1Images,
    .Timers = Form1Timers,
};
