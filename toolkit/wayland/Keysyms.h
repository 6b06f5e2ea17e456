#pragma once

// The keysym table, kept apart from the protocol so that it can be checked
// alone: the toolkit's key code for the keysym of a key's first level. It
// needs xkbcommon's names of keysyms only, not the library.

#include <Input.h>

#include <xkbcommon/xkbcommon-keysyms.h>

#include <cstdint>

namespace Wayland {

// One table from the keysyms of a key's first level to virtual-key codes.
// The first level is the key as marked, whatever the modifiers: shift+space is
// the space bar, and a letter is its letter on any layout.
inline uint16_t VirtualKeyFromKeysym(uint32_t sym)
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

} // namespace Wayland
