#pragma once

// A client of the X server the tests run on: it finds the game's window, sends
// input through the XTest extension exactly as a keyboard and mouse would, and
// reads the window's pixels back.

#include <Graphics.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct WindowGeometry {
    int32_t X { 0 }; // top-left corner of the client area on the screen
    int32_t Y { 0 };
    int32_t Width { 0 };
    int32_t Height { 0 };
};

class XServer {
public:
    // Connects to $DISPLAY, whose server must have the XTest extension;
    // returns nothing when there is none. A server just through a storm has
    // once refused a new client for a moment, so this tries again for up to
    // `patience`, and says so when it had to.
    static std::optional<XServer> Connect(std::chrono::milliseconds patience = std::chrono::seconds(5));
    // The same for a display named here rather than in $DISPLAY.
    static std::optional<XServer> ConnectTo(
        const std::string& display, std::chrono::milliseconds patience = std::chrono::seconds(5));

    XServer(XServer&& other) noexcept;
    XServer& operator=(XServer&&) = delete;
    ~XServer();

    // The mapped top-level window whose name is caption, if there is one now;
    // zero when there is none.
    unsigned long FindWindow(const std::string& caption);
    // The same, waiting for it to appear. Zero when none appeared in time.
    unsigned long WaitForWindow(const std::string& caption, std::chrono::milliseconds timeout);
    bool WindowExists(unsigned long window);
    // Mapped, and with every ancestor mapped: on the screen.
    bool Viewable(unsigned long window);
    // Waits until the window is viewable; false when it was not in time.
    bool WaitUntilViewable(unsigned long window, std::chrono::milliseconds timeout);

    // The windows at the top of the tree, mapped or not: every client that
    // has a window on the server has one of them.
    std::vector<unsigned long> TopLevelWindows();

    std::string WindowName(unsigned long window);
    std::string WindowClass(unsigned long window);
    WindowGeometry Geometry(unsigned long window);
    // The 32-bit values of a window's CARDINAL property; nothing when the
    // window has no such property.
    std::optional<std::vector<unsigned long>> CardinalProperty(unsigned long window, const std::string& name);

    // The client area's pixels as 0x00RRGGBB, all of them or those of one
    // area; an empty bitmap when the window cannot be read.
    Bitmap Grab(unsigned long window);
    Bitmap Grab(unsigned long window, const Rect& area);

    // Input, through the server's input devices.
    void MovePointer(int32_t screenX, int32_t screenY);
    void Click(unsigned int button); // 1 left, 2 middle, 3 right
    void HoldButton(unsigned int button, bool down);
    void TapKey(unsigned long keysym, bool withShift = false);
    // A key held down: the server repeats it until it is released.
    void HoldKey(unsigned long keysym, bool down);

    // What a window manager does for the user.
    void Resize(unsigned long window, int32_t width, int32_t height);
    void Close(unsigned long window); // the close button: WM_DELETE_WINDOW
    // Minimising. Without a window manager, iconifying asks for what nobody
    // does, so the window is also unmapped, as a window manager would.
    void Minimise(unsigned long window);
    void Map(unsigned long window);
    // The keyboard focus to a window, or back to the window under the pointer.
    void Focus(unsigned long window);
    void FocusUnderPointer();

    // A plain top-level window of the test's own, mapped, at the top left.
    unsigned long CreateWindow(int32_t width, int32_t height);
    void DestroyWindow(unsigned long window);

    // The screensaver, for the whole server: as `xset s SECONDS`, blanking
    // the screen after that long without input, counted from now.
    void SetScreenSaver(int timeoutS);
    // Whether it is on now, as the MIT-SCREEN-SAVER extension says.
    bool ScreenSaverIsOn();

private:
    explicit XServer(void* display);
    void* m_display;
};
