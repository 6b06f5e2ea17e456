// The keyboard: the keymap through xkbcommon, compiled when first needed, the
// table from keysyms to the toolkit's key codes, the modifiers, and the key
// repeat Wayland leaves to the client, counted by a timer at the compositor's
// rate and delay.

#include "WaylandState.h"

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace Wayland {

namespace {

// One table from the keysyms of a key's first level to virtual-key codes.
// The first level is the key as marked, whatever the modifiers: shift+space is
// the space bar, and a letter is its letter on any layout.
uint16_t VirtualKeyFromKeysym(xkb_keysym_t sym)
{
    if (sym >= XKB_KEY_a && sym <= XKB_KEY_z)
        return uint16_t(VirtualKey::LetterA + (sym - XKB_KEY_a));
    if (sym >= XKB_KEY_A && sym <= XKB_KEY_Z)
        return uint16_t(VirtualKey::LetterA + (sym - XKB_KEY_A));
    if (sym >= XKB_KEY_0 && sym <= XKB_KEY_9)
        return uint16_t(VirtualKey::Digit0 + (sym - XKB_KEY_0));
    if (sym >= XKB_KEY_F1 && sym <= XKB_KEY_F12)
        return uint16_t(VirtualKey::F1 + (sym - XKB_KEY_F1));
    switch (sym) {
    case XKB_KEY_space: return VirtualKey::Space;
    case XKB_KEY_Return: return VirtualKey::Return;
    case XKB_KEY_KP_Enter: return VirtualKey::Return;
    case XKB_KEY_Escape: return VirtualKey::Escape;
    case XKB_KEY_Tab: return VirtualKey::Tab;
    case XKB_KEY_ISO_Left_Tab: return VirtualKey::Tab;
    case XKB_KEY_BackSpace: return VirtualKey::Back;
    case XKB_KEY_Pause: return VirtualKey::Pause;
    case XKB_KEY_Shift_L: return VirtualKey::Shift;
    case XKB_KEY_Shift_R: return VirtualKey::Shift;
    case XKB_KEY_Control_L: return VirtualKey::Control;
    case XKB_KEY_Control_R: return VirtualKey::Control;
    case XKB_KEY_Alt_L: return VirtualKey::Menu;
    case XKB_KEY_Alt_R: return VirtualKey::Menu;
    case XKB_KEY_Prior: return VirtualKey::Prior;
    case XKB_KEY_Next: return VirtualKey::Next;
    case XKB_KEY_End: return VirtualKey::End;
    case XKB_KEY_Home: return VirtualKey::Home;
    case XKB_KEY_Left: return VirtualKey::Left;
    case XKB_KEY_Up: return VirtualKey::Up;
    case XKB_KEY_Right: return VirtualKey::Right;
    case XKB_KEY_Down: return VirtualKey::Down;
    case XKB_KEY_Insert: return VirtualKey::Insert;
    case XKB_KEY_Delete: return VirtualKey::Delete;
    default: return VirtualKey::Unknown;
    }
}

void StopRepeat(WaylandState& s)
{
    s.Keyboard.Repeat.Key = 0;
    const itimerspec off {};
    timerfd_settime(s.Keyboard.Repeat.Timer, 0, &off, nullptr);
}

// The held key repeats after the compositor's delay, at its rate, as long as
// it stays down.
void StartRepeat(WaylandState& s, uint32_t key, uint16_t virtualKey)
{
    KeyRepeat& repeat = s.Keyboard.Repeat;
    repeat.Key = key;
    repeat.VirtualKey = virtualKey;
    itimerspec timer {};
    timer.it_value.tv_sec = repeat.DelayMs / 1000;
    timer.it_value.tv_nsec = long(repeat.DelayMs % 1000) * 1'000'000;
    if (repeat.Rate == 1)
        timer.it_interval.tv_sec = 1;
    else
        timer.it_interval.tv_nsec = 1'000'000'000 / repeat.Rate;
    timerfd_settime(repeat.Timer, 0, &timer, nullptr);
}

// The keymap is compiled when a key or a button is first pressed, not when
// the compositor sends it: that comes before the first frame, and compiling it
// takes longer than everything else the window needs, and most of a megabyte.
bool EnsureKeymap(WaylandState& s)
{
    if (s.Keyboard.PendingKeymapFd < 0)
        return s.Keyboard.State != nullptr;
    const int fd = s.Keyboard.PendingKeymapFd;
    s.Keyboard.PendingKeymapFd = -1;
    void* text = mmap(nullptr, s.Keyboard.PendingKeymapSize, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (text == MAP_FAILED)
        return s.Keyboard.State != nullptr;
    if (!s.Keyboard.Context)
        s.Keyboard.Context
            = xkb_context_new(xkb_context_flags(XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    // The text ends with its NUL, which is not part of the keymap.
    xkb_keymap* keymap = s.Keyboard.Context
        ? xkb_keymap_new_from_buffer(s.Keyboard.Context, static_cast<const char*>(text),
            std::strlen(static_cast<const char*>(text)), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS)
        : nullptr;
    munmap(text, s.Keyboard.PendingKeymapSize);
    if (!keymap)
        return s.Keyboard.State != nullptr;
    if (s.Keyboard.State)
        xkb_state_unref(s.Keyboard.State);
    if (s.Keyboard.Keymap)
        xkb_keymap_unref(s.Keyboard.Keymap);
    s.Keyboard.Keymap = keymap;
    s.Keyboard.State = xkb_state_new(keymap);
    if (s.Keyboard.State)
        xkb_state_update_mask(s.Keyboard.State, s.Keyboard.Modifiers[0], s.Keyboard.Modifiers[1],
            s.Keyboard.Modifiers[2], 0, 0, s.Keyboard.Modifiers[3]);
    return s.Keyboard.State != nullptr;
}

void OnKeymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size)
{
    auto& s = *static_cast<WaylandState*>(data);
    if (s.Keyboard.PendingKeymapFd >= 0)
        close(s.Keyboard.PendingKeymapFd);
    s.Keyboard.PendingKeymapFd = -1;
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
        close(fd);
        return;
    }
    s.Keyboard.PendingKeymapFd = fd;
    s.Keyboard.PendingKeymapSize = size;
}

// Keys already held when the window gets the keyboard were pressed elsewhere:
// they press nothing here.
void OnKeyboardEnter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) { }

void OnKeyboardLeave(void* data, wl_keyboard*, uint32_t, wl_surface*) { StopRepeat(*static_cast<WaylandState*>(data)); }

void OnKey(void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state)
{
    auto& s = *static_cast<WaylandState*>(data);
    if (state != WL_KEYBOARD_KEY_STATE_PRESSED) {
        if (key == s.Keyboard.Repeat.Key)
            StopRepeat(s);
        return;
    }
    PlatformEvent event { PlatformEvent::Kind::KeyDown };
    // xkbcommon numbers keys 8 above the kernel's codes, as X11 does.
    const xkb_keycode_t code = key + 8;
    if (EnsureKeymap(s)) {
        const xkb_layout_index_t layout = xkb_state_key_get_layout(s.Keyboard.State, code);
        const xkb_keysym_t* syms = nullptr;
        if (layout != XKB_LAYOUT_INVALID
            && xkb_keymap_key_get_syms_by_level(s.Keyboard.Keymap, code, layout, 0, &syms) > 0)
            event.Key = VirtualKeyFromKeysym(syms[0]);
    } else if (key == KEY_SPACE) {
        // Without a keymap the space bar still plays: it is the same key on
        // every layout.
        event.Key = VirtualKey::Space;
    }
    event.Shift = ShiftState(s);
    s.Events.push_back(event);
    if (s.Keyboard.Repeat.Rate > 0 && (!s.Keyboard.Keymap || xkb_keymap_key_repeats(s.Keyboard.Keymap, code)))
        StartRepeat(s, key, event.Key);
}

void OnModifiers(
    void* data, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group)
{
    auto& s = *static_cast<WaylandState*>(data);
    s.Keyboard.Modifiers[0] = depressed;
    s.Keyboard.Modifiers[1] = latched;
    s.Keyboard.Modifiers[2] = locked;
    s.Keyboard.Modifiers[3] = group;
    if (s.Keyboard.State)
        xkb_state_update_mask(s.Keyboard.State, depressed, latched, locked, 0, 0, group);
}

void OnRepeatInfo(void* data, wl_keyboard*, int32_t rate, int32_t delay)
{
    auto& s = *static_cast<WaylandState*>(data);
    s.Keyboard.Repeat.Rate = std::clamp(rate, 0, 1000);
    s.Keyboard.Repeat.DelayMs = std::max(delay, 0);
    if (s.Keyboard.Repeat.Rate == 0)
        StopRepeat(s);
}

const wl_keyboard_listener KeyboardListener { OnKeymap, OnKeyboardEnter, OnKeyboardLeave, OnKey, OnModifiers,
    OnRepeatInfo };

} // namespace

TShiftState ShiftState(WaylandState& s)
{
    if (!EnsureKeymap(s))
        return {};
    const auto active = [&](const char* name) {
        return xkb_state_mod_name_is_active(s.Keyboard.State, name, XKB_STATE_MODS_EFFECTIVE) > 0;
    };
    return { active(XKB_MOD_NAME_SHIFT), active(XKB_MOD_NAME_CTRL), active(XKB_MOD_NAME_ALT) };
}

// The repeats the timer counted since it was last read, each a KeyDown, as
// X11 sends them; a stall of the process does not turn into a burst longer
// than a second's worth.
void ReadRepeats(WaylandState& s)
{
    uint64_t count = 0;
    if (read(s.Keyboard.Repeat.Timer, &count, sizeof count) != sizeof count || !s.Keyboard.Repeat.Key)
        return;
    count = std::min<uint64_t>(count, uint64_t(std::max(s.Keyboard.Repeat.Rate, 1)));
    for (uint64_t i = 0; i < count; ++i) {
        PlatformEvent event { PlatformEvent::Kind::KeyDown };
        event.Key = s.Keyboard.Repeat.VirtualKey;
        event.Shift = ShiftState(s);
        s.Events.push_back(event);
    }
}

void AttachKeyboard(WaylandState& s, wl_seat* seat)
{
    s.Keyboard.Proxy = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(s.Keyboard.Proxy, &KeyboardListener, &s);
}

void DetachKeyboard(WaylandState& s)
{
    StopRepeat(s);
    wl_keyboard_destroy(s.Keyboard.Proxy);
    s.Keyboard.Proxy = nullptr;
}

void DestroyKeyboard(WaylandKeyboard& keyboard)
{
    if (keyboard.State)
        xkb_state_unref(keyboard.State);
    if (keyboard.Keymap)
        xkb_keymap_unref(keyboard.Keymap);
    if (keyboard.Context)
        xkb_context_unref(keyboard.Context);
    if (keyboard.PendingKeymapFd >= 0)
        close(keyboard.PendingKeymapFd);
    if (keyboard.Proxy)
        wl_keyboard_destroy(keyboard.Proxy);
}

} // namespace Wayland
