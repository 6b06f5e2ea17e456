// The keyboard: the keymap through xkbcommon, compiled when first needed, the
// table from keysyms to the toolkit's key codes, the modifiers, and the key
// repeat Wayland leaves to the client, counted by a timer at the compositor's
// rate and delay.

#include "Keysyms.h"
#include "WaylandState.h"

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cstring>

namespace Wayland {

namespace {

void StopRepeat(KeyRepeat& repeat)
{
    repeat.Key = 0;
    const itimerspec off {};
    timerfd_settime(repeat.Timer, 0, &off, nullptr);
}

// The held key repeats after the compositor's delay, at its rate, as long as
// it stays down.
void StartRepeat(KeyRepeat& repeat, uint32_t key, uint16_t virtualKey)
{
    repeat.Key = key;
    repeat.VirtualKey = virtualKey;
    const itimerspec timer = RepeatTimerSetting(repeat.Rate, repeat.DelayMs);
    timerfd_settime(repeat.Timer, 0, &timer, nullptr);
}

// The keymap is compiled when a key or a button is first pressed, not when
// the compositor sends it: that comes before the first frame, and compiling it
// takes longer than everything else the window needs, and most of a megabyte.
bool EnsureKeymap(WaylandKeyboard& keyboard)
{
    if (keyboard.PendingKeymapFd < 0)
        return keyboard.State != nullptr;
    const int fd = keyboard.PendingKeymapFd;
    keyboard.PendingKeymapFd = -1;
    void* text = mmap(nullptr, keyboard.PendingKeymapSize, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (text == MAP_FAILED)
        return keyboard.State != nullptr;
    if (!keyboard.Context)
        keyboard.Context
            = xkb_context_new(xkb_context_flags(XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    // The text ends with its NUL, which is not part of the keymap.
    xkb_keymap* keymap = keyboard.Context
        ? xkb_keymap_new_from_buffer(keyboard.Context, static_cast<const char*>(text),
            std::strlen(static_cast<const char*>(text)), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS)
        : nullptr;
    munmap(text, keyboard.PendingKeymapSize);
    if (!keymap)
        return keyboard.State != nullptr;
    if (keyboard.State)
        xkb_state_unref(keyboard.State);
    if (keyboard.Keymap)
        xkb_keymap_unref(keyboard.Keymap);
    keyboard.Keymap = keymap;
    keyboard.State = xkb_state_new(keymap);
    if (keyboard.State)
        xkb_state_update_mask(keyboard.State, keyboard.Modifiers[0], keyboard.Modifiers[1], keyboard.Modifiers[2], 0, 0,
            keyboard.Modifiers[3]);
    return keyboard.State != nullptr;
}

void OnKeymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size)
{
    auto& keyboard = static_cast<WaylandState*>(data)->Keyboard;
    if (keyboard.PendingKeymapFd >= 0)
        close(keyboard.PendingKeymapFd);
    keyboard.PendingKeymapFd = -1;
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
        close(fd);
        return;
    }
    keyboard.PendingKeymapFd = fd;
    keyboard.PendingKeymapSize = size;
}

// Keys already held when the window gets the keyboard were pressed elsewhere:
// they press nothing here.
void OnKeyboardEnter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) { }

void OnKeyboardLeave(void* data, wl_keyboard*, uint32_t, wl_surface*)
{
    StopRepeat(static_cast<WaylandState*>(data)->Keyboard.Repeat);
}

void OnKey(void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state)
{
    auto& s = *static_cast<WaylandState*>(data);
    if (state != WL_KEYBOARD_KEY_STATE_PRESSED) {
        if (key == s.Keyboard.Repeat.Key)
            StopRepeat(s.Keyboard.Repeat);
        return;
    }
    PlatformEvent event { PlatformEvent::Kind::KeyDown };
    // xkbcommon numbers keys 8 above the kernel's codes, as X11 does.
    const xkb_keycode_t code = key + 8;
    if (EnsureKeymap(s.Keyboard)) {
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
    event.Shift = ShiftState(s.Keyboard);
    s.Events.push_back(event);
    if (s.Keyboard.Repeat.Rate > 0 && (!s.Keyboard.Keymap || xkb_keymap_key_repeats(s.Keyboard.Keymap, code)))
        StartRepeat(s.Keyboard.Repeat, key, event.Key);
}

void OnModifiers(
    void* data, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group)
{
    auto& keyboard = static_cast<WaylandState*>(data)->Keyboard;
    keyboard.Modifiers[0] = depressed;
    keyboard.Modifiers[1] = latched;
    keyboard.Modifiers[2] = locked;
    keyboard.Modifiers[3] = group;
    if (keyboard.State)
        xkb_state_update_mask(keyboard.State, depressed, latched, locked, 0, 0, group);
}

void OnRepeatInfo(void* data, wl_keyboard*, int32_t rate, int32_t delay)
{
    auto& keyboard = static_cast<WaylandState*>(data)->Keyboard;
    keyboard.Repeat.Rate = RepeatRate(rate);
    keyboard.Repeat.DelayMs = RepeatDelayMs(delay);
    if (keyboard.Repeat.Rate == 0)
        StopRepeat(keyboard.Repeat);
}

const wl_keyboard_listener KeyboardListener { OnKeymap, OnKeyboardEnter, OnKeyboardLeave, OnKey, OnModifiers,
    OnRepeatInfo };

} // namespace

TShiftState ShiftState(WaylandKeyboard& keyboard)
{
    if (!EnsureKeymap(keyboard))
        return {};
    const auto active = [&](const char* name) {
        return xkb_state_mod_name_is_active(keyboard.State, name, XKB_STATE_MODS_EFFECTIVE) > 0;
    };
    return { active(XKB_MOD_NAME_SHIFT), active(XKB_MOD_NAME_CTRL), active(XKB_MOD_NAME_ALT) };
}

// Sends the repeats the timer counted since it was last read.
void ReadRepeats(WaylandState& s)
{
    uint64_t count = 0;
    if (read(s.Keyboard.Repeat.Timer, &count, sizeof count) != sizeof count || !s.Keyboard.Repeat.Key)
        return;
    count = RepeatsToSend(count, s.Keyboard.Repeat.Rate);
    for (uint64_t i = 0; i < count; ++i) {
        PlatformEvent event { PlatformEvent::Kind::KeyDown };
        event.Key = s.Keyboard.Repeat.VirtualKey;
        event.Shift = ShiftState(s.Keyboard);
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
    StopRepeat(s.Keyboard.Repeat);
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
