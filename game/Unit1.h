#pragma once

// The game window: the form with its five image boxes and its clock, the
// handlers that connect input and the clock to the game rules, and the world.
// Here the toolkit and the rules meet: the world's bodies are the form's image
// boxes, which have the place and size the rules move.

#include <Controls.h>
#include <Layout.h>
#include <World.h>

class TForm1 final : public TForm {
public:
    TForm1();
    ~TForm1() override;

    TImage* Image1 { nullptr };
    TImage* Image2 { nullptr };
    TImage* Image3 { nullptr };
    TImage* Image4 { nullptr };
    TImage* Image5 { nullptr };
    TTimer* Timer1 { nullptr };

    void FormCreate(TObject* Sender);
    void FormKeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift);
    void FormMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
    void Timer1Timer(TObject* Sender);
};

// How Form1 is laid out: window settings, boxes, clock, sprites and wiring.
extern const FormLayout<TForm1> Form1Layout;

extern TForm1* Form1;

// The world lives beside the form, not in it: one world for the whole process,
// whose references point at the form's image boxes once FormCreate has run.
extern BasicWorld<TImage> GameWorld;
extern SeededOpenings GameOpenings;
