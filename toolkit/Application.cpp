#include "Application.h"

#include "Compositor.h"

#include <algorithm>

TApplication Application;

TApplication::~TApplication()
{
    // The form goes before the backend that shows it.
    m_mainForm.reset();
    m_backend.reset();
}

void TApplication::Initialize(const PlatformOptions& options)
{
    Initialize(CreatePlatformBackend(options));
}

void TApplication::Initialize(std::unique_ptr<Backend> backend)
{
    m_backend = std::move(backend);
    m_backend->SetLoopTurn([this](std::span<const PlatformEvent> events) { return RunTurn(events); });
}

void TApplication::Adopt(std::unique_ptr<TForm> form)
{
    m_mainForm = std::move(form);
    TForm& mainForm = *m_mainForm;

    if (mainForm.OnCreate)
        mainForm.OnCreate(&mainForm);

    const TGraphic* icon = mainForm.Icon.Graphic();
    m_backend->OpenWindow({ mainForm.Caption, mainForm.Left, mainForm.Top, mainForm.ClientWidth,
        mainForm.ClientHeight, icon ? icon->PixelsWithAlpha() : Bitmap {} });
    m_fullRepaint = true;
    Repaint();

    // Timers start counting once the first frame is shown, so the first
    // event comes one interval after the player first sees the form, however
    // long the platform took to open the window (under Wine, most of an
    // interval), and always after OnCreate.
    UpdateTimers(m_backend->NowNs());
}

void TApplication::Run()
{
    while (HandleMessage()) { }
}

bool TApplication::HandleMessage()
{
    if (m_terminated)
        return false;

    UpdateTimers(m_backend->NowNs());
    PlatformEvent event;
    const bool arrived = m_backend->WaitEvent(NextDeadline(), event);
    // An event that arrives late may find a deadline passed as well: the turn
    // runs the due timers after it.
    RunTurn(arrived ? std::span<const PlatformEvent>(&event, 1) : std::span<const PlatformEvent>());
    return !m_terminated && !m_backend->RunsTheTurns();
}

std::optional<int64_t> TApplication::RunTurn(std::span<const PlatformEvent> events)
{
    // What follows a wait: the events that came, then the due timers and the
    // repaint. HandleMessage runs it after its own wait, and a platform that
    // holds the loop for a while (Windows, during a drag) for the events it
    // gathered meanwhile.
    if (!m_mainForm)
        return std::nullopt;
    for (const PlatformEvent& event : events)
        Dispatch(event);
    if (m_terminated)
        return std::nullopt;
    const int64_t now = m_backend->NowNs();
    UpdateTimers(now);
    FireDueTimers(now);
    Repaint();
    // A handler may have stopped a timer or started one.
    UpdateTimers(now);
    return NextDeadline();
}

void TApplication::Dispatch(const PlatformEvent& event)
{
    TForm& form = *m_mainForm;
    switch (event.Type) {
    case PlatformEvent::Kind::Quit:
        m_terminated = true;
        break;
    case PlatformEvent::Kind::KeyDown:
        if (form.OnKeyDown) {
            uint16_t key = event.Key;
            form.OnKeyDown(&form, key, event.Shift);
        }
        break;
    case PlatformEvent::Kind::MouseDown:
        // The topmost box under the pointer takes the press, handler or not; a
        // press that meets no box goes to the form.
        if (TImage* image = form.ImageAt(event.X, event.Y)) {
            if (image->OnMouseDown)
                image->OnMouseDown(image, event.Button, event.Shift, event.X - image->Left, event.Y - image->Top);
        } else if (form.OnMouseDown) {
            form.OnMouseDown(&form, event.Button, event.Shift, event.X, event.Y);
        }
        break;
    case PlatformEvent::Kind::Resized:
        form.ClientWidth = event.X;
        form.ClientHeight = event.Y;
        m_fullRepaint = true;
        break;
    case PlatformEvent::Kind::Exposed:
        m_fullRepaint = true;
        break;
    }
}

void TApplication::UpdateTimers(int64_t nowNs)
{
    for (TTimer* timer : m_mainForm->Timers()) {
        if (!timer->Enabled || timer->Interval == 0 || !timer->OnTimer)
            timer->m_deadlineNs.reset();
        else if (!timer->m_deadlineNs)
            timer->m_deadlineNs = nowNs + int64_t(timer->Interval) * 1'000'000;
    }
}

void TApplication::FireDueTimers(int64_t nowNs)
{
    for (TTimer* timer : m_mainForm->Timers()) {
        if (!timer->m_deadlineNs || *timer->m_deadlineNs > nowNs)
            continue;
        // Deadlines stay on the grid of whole intervals from the start, so a
        // tick that is a little late does not delay the ones after it and the
        // period does not drift. A tick late by more than a quarter interval
        // means the process stalled (or was not woken): the grid starts again
        // from that tick, so the next one is a whole interval later rather
        // than a few milliseconds, and the missed deadlines are skipped, not
        // delivered all at once.
        const int64_t intervalNs = int64_t(timer->Interval) * 1'000'000;
        if (nowNs - *timer->m_deadlineNs > intervalNs / 4)
            timer->m_deadlineNs = nowNs + intervalNs;
        else
            *timer->m_deadlineNs += intervalNs;
        timer->OnTimer(timer);
    }
}

std::optional<int64_t> TApplication::NextDeadline() const
{
    std::optional<int64_t> next;
    for (const TTimer* timer : m_mainForm->Timers()) {
        if (timer->m_deadlineNs && (!next || *timer->m_deadlineNs < *next))
            next = timer->m_deadlineNs;
    }
    return next;
}

void TApplication::Repaint()
{
    const TForm& form = *m_mainForm;
    const auto& stacking = form.StackingOrder();

    bool restacked = m_painted.size() != stacking.size();
    m_dirty.clear();
    for (std::size_t i = 0; !restacked && i < stacking.size(); ++i) {
        const Painted& before = m_painted[i];
        if (before.Image != stacking[i]) {
            restacked = true;
        } else if (const Rect now = Footprint(*stacking[i]); now != before.Footprint) {
            // The areas the picture entered and left, in that order, so that
            // what they share is cut out of the second.
            m_dirty.push_back(now);
            m_dirty.push_back(before.Footprint);
        }
    }
    if (!m_fullRepaint && !restacked && m_dirty.empty())
        return;

    // Only what changed is painted, each area alone, so a tick costs what
    // moved whatever the size of the window.
    const FrameView frame = m_backend->Frame();
    const Rect client { 0, 0, frame.Width, frame.Height };
    if (m_fullRepaint || restacked)
        m_dirty.assign(1, client);
    else
        CoalesceAreas(m_dirty, client);
    for (const Rect& area : m_dirty)
        PaintArea(form, frame, area);
    if (!m_dirty.empty())
        m_backend->Present(m_dirty);

    m_painted.clear();
    for (const TImage* image : stacking)
        m_painted.push_back({ image, Footprint(*image) });
    m_fullRepaint = false;
}
