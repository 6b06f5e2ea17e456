#pragma once

// The application object: it owns the platform backend and the main form, and
// runs the event loop that delivers input, timer events and repaints.

#include "Backend.h"
#include "Controls.h"

#include <memory>
#include <optional>
#include <span>
#include <vector>

class TApplication {
public:
    TApplication() = default;
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;
    ~TApplication();

    // Connects to the platform. Throws EPlatformError.
    void Initialize(const PlatformOptions& options = {});
    // The same with a given backend: tests pass a headless one.
    void Initialize(std::unique_ptr<Backend> backend);

    // Creates the main form: the form's constructor builds it from its layout,
    // then its timers are armed, OnCreate runs and the window opens.
    template <class Form>
    void CreateForm(Form*& reference)
    {
        auto form = std::make_unique<Form>();
        reference = form.get();
        Adopt(std::move(form));
    }

    // Runs the event loop until the main window is closed, or until the
    // platform runs the turns itself (see Backend::RunsTheTurns).
    void Run();

    // Waits for the next event or timer deadline and handles it, then repaints
    // what changed. Returns false once the window has been closed.
    bool HandleMessage();

    Backend& Platform() { return *m_backend; }
    TForm* MainForm() { return m_mainForm.get(); }

private:
    void Adopt(std::unique_ptr<TForm> form);
    void Dispatch(const PlatformEvent& event);
    std::optional<int64_t> RunTurn(std::span<const PlatformEvent> events);
    void UpdateTimers(int64_t nowNs);
    void FireDueTimers(int64_t nowNs);
    std::optional<int64_t> NextDeadline() const;
    void Repaint();

    // What was last shown, to find what moved since: each box and the part of
    // the frame its picture covered.
    struct Painted {
        const TImage* Image;
        Rect Footprint;
    };

    std::unique_ptr<Backend> m_backend;
    std::unique_ptr<TForm> m_mainForm;
    std::vector<Painted> m_painted;
    std::vector<Rect> m_dirty;
    bool m_fullRepaint { true };
    bool m_terminated { false };
};

// The one application object of the program.
extern TApplication Application;
