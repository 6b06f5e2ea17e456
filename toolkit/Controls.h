#pragma once

// The components a form is built from: the form itself, image boxes and timers,
// with the events they raise.

#include "Graphics.h"
#include "Input.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TForm;

class TObject {
public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TKeyEvent = std::function<void(TObject* Sender, uint16_t& Key, TShiftState Shift)>;
using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y)>;

class TComponent : public TObject {
public:
    std::string Name;
};

// An image box: its picture is drawn in the box at Left, Top of the form's
// client area, Width by Height pixels. Whoever moves the box moves the picture;
// a game may keep its own state in these fields (the game's rules move the
// boxes themselves), so they are plain fields, read afresh for every frame.
class TImage final : public TComponent {
public:
    explicit TImage(TForm& parent)
        : m_parent(parent)
    {
    }

    int32_t Left { 0 };
    int32_t Top { 0 };
    int32_t Width { 0 };
    int32_t Height { 0 };

    TPicture Picture;
    bool Center { false };
    bool Proportional { false };
    bool Stretch { false };
    bool StretchInEnabled { true };
    bool StretchOutEnabled { true };
    bool KeepOriginXWhenClipped { false };
    bool KeepOriginYWhenClipped { false };
    TMouseEvent OnMouseDown;

    Rect BoundsRect() const { return { Left, Top, Width, Height }; }

    // Moves this box to the top of its form's stacking order.
    void BringToFront();

private:
    TForm& m_parent;
};

// A periodic timer. Its schedule is kept by the application's event loop, which
// arms it when it becomes enabled and drops it when it is disabled.
class TTimer final : public TComponent {
public:
    uint32_t Interval { 1000 };
    bool Enabled { true };
    TNotifyEvent OnTimer;

private:
    friend class TApplication;
    std::optional<int64_t> m_deadlineNs;
};

class TForm : public TComponent {
public:
    TForm() = default;
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;
    ~TForm() override;

    std::string Caption;
    int32_t Left { 0 };
    int32_t Top { 0 };
    int32_t ClientWidth { 0 };
    int32_t ClientHeight { 0 };
    TColor Color { clWhite };
    // The window's icon, shown by docks and task switchers.
    TPicture Icon;
    // Frames are always composed off-screen and shown whole; the flag is kept
    // because forms set it, and it is what the backends honour.
    bool DoubleBuffered { false };
    // No control of ours takes the keyboard focus, so the form sees every key
    // either way; the flag is kept for the code that sets it.
    bool KeyPreview { false };

    TNotifyEvent OnCreate;
    TKeyEvent OnKeyDown;
    TMouseEvent OnMouseDown;

    TImage* CreateImage(std::string name);
    TTimer* CreateTimer(std::string name);

    // Image boxes from the bottom of the stacking order to the top.
    const std::vector<TImage*>& StackingOrder() const { return m_stacking; }
    const std::vector<TTimer*>& Timers() const { return m_timers; }
    void BringToFront(TImage& image);

    // The topmost box under a point of the client area, if any.
    TImage* ImageAt(int32_t x, int32_t y) const;

private:
    // The form owns its components and frees them with itself.
    std::vector<std::unique_ptr<TComponent>> m_components;
    std::vector<TImage*> m_stacking;
    std::vector<TTimer*> m_timers;
};
