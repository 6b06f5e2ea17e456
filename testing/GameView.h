#pragma once

// What the reliability checks share: programs started with the arguments,
// environment and folder a check chooses, the kernel's accounts of them, and
// the screen compared with the rules' predictions.

#include <ChildProcess.h>
#include <Prediction.h>
#include <XServer.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The X server of $DISPLAY with XTest. A server just through a storm has
// once refused a new client for a moment, so this tries for a few seconds,
// and says so when it had to try again.
std::optional<XServer> ConnectToX();

// A figure in kB from /proc/PID/status (VmRSS, VmHWM), -1 when it cannot be read.
long StatusKb(int pid, const std::string& field);

// Waits until the process has used no CPU time at all for `quiet`; false when
// it was still busy after the timeout.
bool WaitUntilIdle(int pid, std::chrono::milliseconds quiet, std::chrono::seconds timeout);

// The path of a program, if it is on the PATH.
std::optional<std::string> FindProgram(const std::string& name);

// A folder of its own under the temporary folder, removed with this object.
class TemporaryFolder {
public:
    TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder();
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// A duration from the environment of the check (not of the game), in seconds.
double SecondsFromEnvironment(const char* name, double fallback);

// The game's window as a player sees it, with the rules' predictions beside.
class GameView {
public:
    explicit GameView(XServer& x)
        : X(x)
    {
    }

    // The window at rest: the same picture for longer than several ticks.
    // Empty when it never came to rest within the timeout.
    std::optional<Bitmap> WaitForFrozenFrame(unsigned long window, std::chrono::seconds timeout);

    // Waits until the window shows the no-input game at a tick of at least
    // `from`; returns that tick, or -1 after the timeout.
    int WaitForTick(unsigned long window, int from, std::chrono::seconds timeout);

    // The tick from `from` to `to` of the no-input game that the picture
    // shows, or -1.
    int TickShown(const Bitmap& picture, int from, int to);

    // The end the rules allow for the script, with any opening for pair 1,
    // that the picture shows.
    std::optional<Outcome> MatchEnd(const Bitmap& picture, Script script);

    XServer& X;

private:
    const Outcome& Prediction(int ticks);
    std::map<int, Outcome> m_noInput;
};

// The world of an outcome painted at another client size, as a fresh full
// repaint of the window at that size would show it.
Bitmap PaintAt(const Outcome& outcome, int32_t width, int32_t height);

// Where the game's program and the traced game are, in this build.
std::string GameProgram();
std::string ClockTraceProgram();
