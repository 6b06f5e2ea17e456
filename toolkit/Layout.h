#pragma once

// A form described as data: its settings, its components with their settings
// and pictures, and which of the form's methods handle which event. Loading a
// layout creates the components, binds them to the form's fields and wires the
// handlers, the way a form designer's saved description would be realised.

#include "Controls.h"
#include "Graphics.h"

#include <cstddef>
#include <map>
#include <memory>
#include <span>

// A picture stored in a layout: the picture class that reads it, and the
// bytes of a complete image file.
struct StoredPicture {
    const char* ClassName { nullptr };
    const unsigned char* Bytes { nullptr };
    std::size_t Size { 0 };
};

template <class Form>
struct ImageLayout {
    TImage* Form::*Field;
    const char* Name;
    int32_t Left;
    int32_t Top;
    int32_t Width;
    int32_t Height;
    StoredPicture Picture;
    bool Center { false };
    bool Proportional { false };
    void (Form::*OnMouseDown)(TObject*, TMouseButton, TShiftState, int32_t, int32_t) { nullptr };
};

template <class Form>
struct TimerLayout {
    TTimer* Form::*Field;
    const char* Name;
    uint32_t Interval;
    bool Enabled { true };
    void (Form::*OnTimer)(TObject*) { nullptr };
};

template <class Form>
struct FormLayout {
    const char* Name;
    const char* Caption;
    int32_t Left;
    int32_t Top;
    int32_t ClientWidth;
    int32_t ClientHeight;
    TColor Color;
    StoredPicture Icon;
    void (Form::*OnCreate)(TObject*);
    void (Form::*OnKeyDown)(TObject*, uint16_t&, TShiftState);
    void (Form::*OnMouseDown)(TObject*, TMouseButton, TShiftState, int32_t, int32_t);
    // Image boxes in declaration order, which is also their stacking order.
    std::span<const ImageLayout<Form>> Images;
    std::span<const TimerLayout<Form>> Timers;
};

// Decodes stored pictures, each set of bytes once however many boxes show it.
class PictureLoader {
public:
    std::shared_ptr<const TGraphic> Load(const StoredPicture& stored);

private:
    std::map<const unsigned char*, std::shared_ptr<const TGraphic>> m_decoded;
};

namespace LayoutDetail {

template <class Form, class... Args>
std::function<void(Args...)> Bind(Form& form, void (Form::*method)(Args...))
{
    if (!method)
        return {};
    return [&form, method](Args... args) { (form.*method)(std::forward<Args>(args)...); };
}

} // namespace LayoutDetail

template <class Form>
void LoadLayout(Form& form, const FormLayout<Form>& layout)
{
    using LayoutDetail::Bind;
    form.Name = layout.Name;
    form.Caption = layout.Caption;
    form.Left = layout.Left;
    form.Top = layout.Top;
    form.ClientWidth = layout.ClientWidth;
    form.ClientHeight = layout.ClientHeight;
    form.Color = layout.Color;
    form.OnCreate = Bind(form, layout.OnCreate);
    form.OnKeyDown = Bind(form, layout.OnKeyDown);
    form.OnMouseDown = Bind(form, layout.OnMouseDown);

    PictureLoader pictures;
    if (layout.Icon.Bytes)
        form.Icon.Assign(pictures.Load(layout.Icon));
    for (const ImageLayout<Form>& entry : layout.Images) {
        TImage* image = form.CreateImage(entry.Name);
        image->Left = entry.Left;
        image->Top = entry.Top;
        image->Width = entry.Width;
        image->Height = entry.Height;
        image->Center = entry.Center;
        image->Proportional = entry.Proportional;
        if (entry.Picture.Bytes)
            image->Picture.Assign(pictures.Load(entry.Picture));
        image->OnMouseDown = Bind(form, entry.OnMouseDown);
        form.*entry.Field = image;
    }
    for (const TimerLayout<Form>& entry : layout.Timers) {
        TTimer* timer = form.CreateTimer(entry.Name);
        timer->Interval = entry.Interval;
        timer->Enabled = entry.Enabled;
        timer->OnTimer = Bind(form, entry.OnTimer);
        form.*entry.Field = timer;
    }
}
