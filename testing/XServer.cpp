/*
 * Plays the user and the window manager of an X server over one Xlib connection: it finds windows
 * by caption, reads their pictures and properties, and sends input through XTest. Windows are
 * passed around as plain ids that can go stale at any moment, so Xlib's errors are ignored and a
 * failure shows in what a call returns. Calls that change something end in XSync: the server has
 * handled the request when they return, but the client that owns the window may not have reacted
 * yet, which is what the waits are for.
 */
#include "XServer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/scrnsaver.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

Display* AsDisplay(void* display) { return static_cast<Display*>(display); }

// A window that vanishes between two requests must not abort the test run.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

} // namespace

std::optional<XServer> XServer::Connect(std::chrono::milliseconds patience)
{
    const char* display = std::getenv("DISPLAY");
    // An unset DISPLAY becomes an empty name, since a std::string cannot be made from null.
    return ConnectTo(display ? display : "", patience);
}

std::optional<XServer> XServer::ConnectTo(const std::string& name, std::chrono::milliseconds patience)
{
    const auto until = std::chrono::steady_clock::now() + patience;
    // The clock is checked after a failed attempt, so there is one even without patience. If
    // attempts fail at once, a patience of 250 ms gives them at about 0, 100, 200 and 300 ms.
    for (int attempt = 1;; ++attempt) {
        if (Display* display = XOpenDisplay(name.c_str())) {
            int eventBase, errorBase, major, minor;
            // Waiting would not bring a missing extension, so this gives up at once, and closes
            // the connection here because no XServer owns it yet.
            if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
                XCloseDisplay(display);
                return std::nullopt;
            }
            if (attempt > 1)
                std::printf("connected to the X server at the %d-th attempt\n", attempt);
            // The handler holds for the whole process, not for this connection alone. Xlib's own
            // would end the process at the first request that names a vanished window.
            XSetErrorHandler(IgnoreErrors);
            return XServer(display);
        }
        if (std::chrono::steady_clock::now() >= until)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

XServer::XServer(void* display)
    : m_display(display)
{
}

XServer::XServer(XServer&& other) noexcept
    : m_display(other.m_display)
{
    // One object owns the connection; without this, the moved-from one would close it under the
    // new owner.
    other.m_display = nullptr;
}

XServer::~XServer()
{
    if (m_display)
        XCloseDisplay(AsDisplay(m_display));
}

std::string XServer::WindowName(unsigned long window)
{
    Display* display = AsDisplay(m_display);
    // Prefer the UTF-8 name that modern clients set, then the old one.
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string name;
    // The length is in units of 32 bits, so up to 4096 bytes of the name are read. A window
    // without this property still gives Success, but no data, and falls through to the old name.
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success
        && data) {
        name.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
        return name;
    }
    char* oldName = nullptr;
    if (XFetchName(display, window, &oldName) && oldName) {
        name = oldName;
        XFree(oldName);
    }
    return name;
}

std::string XServer::WindowClass(unsigned long window)
{
    XClassHint hint {};
    std::string result;
    if (XGetClassHint(AsDisplay(m_display), window, &hint)) {
        // The instance and the class joined, such as "xterm/XTerm"; a window without the hint
        // gives an empty string.
        result = std::string(hint.res_name ? hint.res_name : "") + "/" + (hint.res_class ? hint.res_class : "");
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    return result;
}

// Looks only at the root's direct children, so a window that a window manager has put inside a
// frame is not found. The server lists them from the bottom of the stack up: of two with the same
// caption, the lower one is returned.
unsigned long XServer::FindWindow(const std::string& caption)
{
    Display* display = AsDisplay(m_display);
    Window root, parent;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return 0;
    std::vector<Window> windows(children, children + count);
    XFree(children);
    for (Window window : windows) {
        XWindowAttributes attributes;
        // A window gone since the listing fails here and is passed over. Unmapped ones are skipped
        // before their name is asked for.
        if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable
            && WindowName(window) == caption)
            return window;
    }
    return 0;
}

unsigned long XServer::WaitForWindow(const std::string& caption, std::chrono::milliseconds timeout)
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    // The clock is checked first, so a timeout of zero returns 0 without a look.
    while (std::chrono::steady_clock::now() < until) {
        if (const unsigned long window = FindWindow(caption))
            return window;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

bool XServer::WindowExists(unsigned long window)
{
    XWindowAttributes attributes;
    // This makes a round trip to the server, so the answer is current; for a window that is gone
    // the error is swallowed and the result is 0.
    return XGetWindowAttributes(AsDisplay(m_display), window, &attributes) != 0;
}

bool XServer::Viewable(unsigned long window)
{
    XWindowAttributes attributes {};
    return XGetWindowAttributes(AsDisplay(m_display), window, &attributes) && attributes.map_state == IsViewable;
}

bool XServer::WaitUntilViewable(unsigned long window, std::chrono::milliseconds timeout)
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    // Looks before it checks the clock, so even a timeout of zero gets one look.
    while (!Viewable(window)) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

WindowGeometry XServer::Geometry(unsigned long window)
{
    Display* display = AsDisplay(m_display);
    XWindowAttributes attributes {};
    XGetWindowAttributes(display, window, &attributes);
    int x = 0, y = 0;
    Window child;
    // The attributes give a position relative to the parent, so the window's own corner is
    // translated to the root's coordinates instead. For a window that is gone, everything stays at
    // zero.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return { x, y, attributes.width, attributes.height };
}

Bitmap XServer::Grab(unsigned long window)
{
    const WindowGeometry geometry = Geometry(window);
    return Grab(window, { 0, 0, geometry.Width, geometry.Height });
}

Bitmap XServer::Grab(unsigned long window, const Rect& area)
{
    Bitmap bitmap;
    // The area counts from the window's own corner. The server refuses one that reaches outside
    // the window, or a window that is not viewable; the bitmap then comes back without pixels.
    XImage* image = XGetImage(AsDisplay(m_display), window, area.Left, area.Top, unsigned(area.Width),
        unsigned(area.Height), AllPlanes, ZPixmap);
    if (!image)
        return bitmap;
    bitmap.Width = area.Width;
    bitmap.Height = area.Height;
    bitmap.Pixels.resize(std::size_t(area.Width) * std::size_t(area.Height));
    // A 24-bit visual in 32-bit words of this machine's byte order is our
    // pixel layout already: rows are copied whole, which matters for the
    // large windows of a dense screen. Any other layout goes pixel by pixel.
    const bool ourLayout = image->bits_per_pixel == 32 && image->red_mask == 0xFF0000 && image->green_mask == 0xFF00
        && image->blue_mask == 0xFF && image->byte_order == (std::endian::native == std::endian::little ? LSBFirst : MSBFirst);
    for (int32_t y = 0; y < area.Height; ++y) {
        uint32_t* row = &bitmap.Pixels[std::size_t(y) * std::size_t(area.Width)];
        if (ourLayout) {
            // A row of the image may be padded at its end, so the source advances by
            // bytes_per_line and the target by the width.
            std::memcpy(row, image->data + std::size_t(y) * std::size_t(image->bytes_per_line), std::size_t(area.Width) * 4);
            // The top byte carries no colour and may hold anything: 0xFF102030 becomes 0x102030,
            // so that equal colours compare equal.
            for (int32_t x = 0; x < area.Width; ++x)
                row[x] &= 0xFFFFFF;
        } else {
            for (int32_t x = 0; x < area.Width; ++x)
                row[x] = uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF;
        }
    }
    XDestroyImage(image);
    return bitmap;
}

// Takes coordinates of the root, as Geometry gives them: for the point 10, 20 of a window at 100,
// 50, move to 110, 70.
void XServer::MovePointer(int32_t screenX, int32_t screenY)
{
    Display* display = AsDisplay(m_display);
    XTestFakeMotionEvent(display, DefaultScreen(display), screenX, screenY, CurrentTime);
    XSync(display, False);
}

// The click lands wherever the pointer is, so MovePointer comes first.
void XServer::Click(unsigned int button)
{
    Display* display = AsDisplay(m_display);
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    XSync(display, False);
}

// A keycode names a key, not a symbol: on a US keyboard "1" and "!" give the same one, and only
// withShift tells them apart. Shift goes down before the key and up after it, so that it is held
// for the whole tap.
void XServer::TapKey(unsigned long keysym, bool withShift)
{
    Display* display = AsDisplay(m_display);
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    const KeyCode key = XKeysymToKeycode(display, keysym);
    if (withShift)
        XTestFakeKeyEvent(display, shift, True, CurrentTime);
    XTestFakeKeyEvent(display, key, True, CurrentTime);
    XTestFakeKeyEvent(display, key, False, CurrentTime);
    if (withShift)
        XTestFakeKeyEvent(display, shift, False, CurrentTime);
    XSync(display, False);
}

// The button stays down in the server after the call, for all clients, until a second call with
// false lets it go.
void XServer::HoldButton(unsigned int button, bool down)
{
    Display* display = AsDisplay(m_display);
    XTestFakeButtonEvent(display, button, down ? True : False, CurrentTime);
    XSync(display, False);
}

void XServer::HoldKey(unsigned long keysym, bool down)
{
    Display* display = AsDisplay(m_display);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, keysym), down ? True : False, CurrentTime);
    XSync(display, False);
}

void XServer::Resize(unsigned long window, int32_t width, int32_t height)
{
    Display* display = AsDisplay(m_display);
    XResizeWindow(display, window, unsigned(width), unsigned(height));
    XSync(display, False);
}

void XServer::Close(unsigned long window)
{
    Display* display = AsDisplay(m_display);
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // Sends the message a window manager sends when its close button is used, so the client can
    // end in its own way. With no event mask it goes to the client that created the window,
    // whatever events that client selected.
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
}

// Unlike FindWindow, this includes windows that are unmapped or have no name, from the bottom of
// the stack to the top.
std::vector<unsigned long> XServer::TopLevelWindows()
{
    Display* display = AsDisplay(m_display);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<unsigned long> windows;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) && children) {
        windows.assign(children, children + count);
        XFree(children);
    }
    return windows;
}

std::optional<std::vector<unsigned long>> XServer::CardinalProperty(unsigned long window, const std::string& name)
{
    Display* display = AsDisplay(m_display);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const Atom property = XInternAtom(display, name.c_str(), False);
    // Asks for up to 4 MiB, in units of 32 bits. A property that is not set reports the type None
    // and so gives nothing, while one that is set but has no items gives an empty vector.
    if (XGetWindowProperty(display, window, property, 0, 1 << 20, False, XA_CARDINAL, &type, &format, &count, &after,
            &data) != Success
        || type != XA_CARDINAL || format != 32) {
        if (data)
            XFree(data);
        return std::nullopt;
    }
    // Xlib hands 32-bit items over as longs, whatever the size of a long.
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    std::vector<unsigned long> values(items, items + count);
    XFree(data);
    return values;
}

void XServer::SetScreenSaver(int timeoutS)
{
    Display* display = AsDisplay(m_display);
    XSetScreenSaver(display, timeoutS, 0, PreferBlanking, AllowExposures);
    // Turns off a saver that is already on and restarts the idle time, so that the new timeout
    // counts from this call. The interval of 0 above means no periodic change of its pattern.
    XResetScreenSaver(display);
    XSync(display, False);
}

bool XServer::ScreenSaverIsOn()
{
    Display* display = AsDisplay(m_display);
    int eventBase = 0;
    int errorBase = 0;
    if (!XScreenSaverQueryExtension(display, &eventBase, &errorBase))
        return false;
    // Zero is the state for off, so a query that fails reads as off. A server without the
    // extension gives false as well.
    XScreenSaverInfo info {};
    XScreenSaverQueryInfo(display, DefaultRootWindow(display), &info);
    return info.state == ScreenSaverOn;
}

void XServer::Minimise(unsigned long window)
{
    Display* display = AsDisplay(m_display);
    // This only sends a request to the window manager. Without one nobody acts on it, so the
    // window is unmapped as well; Map brings it back.
    XIconifyWindow(display, window, DefaultScreen(display));
    XUnmapWindow(display, window);
    XSync(display, False);
}

void XServer::Map(unsigned long window)
{
    Display* display = AsDisplay(m_display);
    XMapWindow(display, window);
    XSync(display, False);
}

void XServer::Focus(unsigned long window)
{
    Display* display = AsDisplay(m_display);
    // If the window goes away later, the focus falls back to whatever is under the pointer. The
    // server refuses a window that is not viewable, and the focus then stays where it was.
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
}

// PointerRoot is a special value in place of a window: keys then go to the window the pointer is
// over at the time.
void XServer::FocusUnderPointer() { Focus(PointerRoot); }

unsigned long XServer::CreateWindow(int32_t width, int32_t height)
{
    Display* display = AsDisplay(m_display);
    const Window window
        = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, unsigned(width), unsigned(height), 0, 0, 0);
    // The window belongs to this connection, so it disappears with the XServer if DestroyWindow
    // has not removed it before. It has no caption for FindWindow to match.
    Map(window);
    return window;
}

void XServer::DestroyWindow(unsigned long window)
{
    Display* display = AsDisplay(m_display);
    // Unlike Close, this does not ask the client: the server removes the window and its children
    // at once.
    XDestroyWindow(display, window);
    XSync(display, False);
}
