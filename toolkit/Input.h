#pragma once

// The words of input that the toolkit, its backends and key and mouse handlers
// share: mouse buttons, the modifier keys held, and virtual-key codes. The
// backends need these and nothing of the widgets, so they stand alone.

#include <cstdint>

enum class TMouseButton {
    mbLeft,
    mbRight,
    mbMiddle,
    mbExtra1,
    mbExtra2,
};

struct TShiftState {
    bool Shift { false };
    bool Ctrl { false };
    bool Alt { false };
    bool operator==(const TShiftState&) const = default;
};

// Virtual-key codes, the 16-bit key numbers key handlers receive. Each backend
// translates its own keys to these in one table.
namespace VirtualKey {
inline constexpr uint16_t Unknown = 0;
inline constexpr uint16_t Back = 0x08;
inline constexpr uint16_t Tab = 0x09;
inline constexpr uint16_t Return = 0x0D;
inline constexpr uint16_t Shift = 0x10;
inline constexpr uint16_t Control = 0x11;
inline constexpr uint16_t Menu = 0x12; // Alt
inline constexpr uint16_t Pause = 0x13;
inline constexpr uint16_t Escape = 0x1B;
inline constexpr uint16_t Space = 0x20;
inline constexpr uint16_t Prior = 0x21;
inline constexpr uint16_t Next = 0x22;
inline constexpr uint16_t End = 0x23;
inline constexpr uint16_t Home = 0x24;
inline constexpr uint16_t Left = 0x25;
inline constexpr uint16_t Up = 0x26;
inline constexpr uint16_t Right = 0x27;
inline constexpr uint16_t Down = 0x28;
inline constexpr uint16_t Insert = 0x2D;
inline constexpr uint16_t Delete = 0x2E;
inline constexpr uint16_t Digit0 = 0x30; // '0' to '9' follow in order
inline constexpr uint16_t LetterA = 0x41; // 'A' to 'Z' follow in order
inline constexpr uint16_t F1 = 0x70; // F1 to F12 follow in order
} // namespace VirtualKey
