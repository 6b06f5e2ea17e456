#include "Unit1.h"

TForm1* Form1 = nullptr;
BasicWorld<TImage> GameWorld;
SeededOpenings GameOpenings;

TForm1::TForm1()
{
    LoadLayout(*this, Form1Layout);
}

TForm1::~TForm1()
{
    // The world's references die with the boxes they point at. Only this
    // form's own: another form may have set the world up with its boxes.
    if (GameWorld.Bird == Image1)
        GameWorld.Bird = nullptr;
    for (int slot = 1; slot <= PipeSlots::Count; ++slot) {
        const TImage* pipe = GameWorld.Pipes[slot];
        if (pipe == Image2 || pipe == Image3 || pipe == Image4 || pipe == Image5)
            GameWorld.Pipes[slot] = nullptr;
    }
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::FormCreate(TObject*)
{
    GameOpenings.Seed(MillisecondTicks());
    GameWorld.Openings = &GameOpenings;
    DoubleBuffered = true;
    GameWorld.Velocity = HopVelocity;
    // The slots pair a lower pipe with the upper pipe two slots on, so slot 2
    // is the second lower pipe (Image4) and slot 3 the first upper one (Image3).
    GameWorld.Pipes[1] = Image2;
    GameWorld.Pipes[2] = Image4;
    GameWorld.Pipes[3] = Image3;
    GameWorld.Pipes[4] = Image5;
    GameWorld.Bird = Image1;
    // Drawn last, the bird stays visible over any pipe it touches.
    Image1->BringToFront();
    KeyPreview = true;
}

void TForm1::FormKeyDown(TObject*, uint16_t& Key, TShiftState)
{
    if (Key == VirtualKey::Space)
        Hop(GameWorld);
}

void TForm1::FormMouseDown(TObject*, TMouseButton, TShiftState, int32_t, int32_t)
{
    Hop(GameWorld);
}

void TForm1::Timer1Timer(TObject*)
{
    // The play area is the client area as it is now: a resized window moves
    // the floor and the place where pipes come back at once.
    if (Tick(GameWorld, { ClientWidth, ClientHeight }) == TickOutcome::StopClock)
        Timer1->Enabled = false;
}
