#pragma once

// Whose pixels the window is drawn in: Windows' or the screen's.
//
// The manifest leaves the program unaware of DPI, and that stays the default:
// on a dense screen Windows enlarges the whole window as a bitmap, filtered,
// so the game is the size it is on an ordinary screen. A player who asks for
// a scale asks for each game pixel to be a block of that many of the screen's
// own pixels; Windows would stretch those blocks again and smear their edges.
// So then, before its first window, the program declares itself aware of the
// DPI of each monitor at run time, and Windows shows its pixels as they are.
//
// Each of the calls that do it is looked up when needed, since the older
// Windows lack them, and the exe must still start there: per-monitor aware,
// version 2 (Windows 10 1703, which also scales the caption and borders to
// each monitor), then version 1, for the process and else for the thread
// (the thread's wins where the process's was settled before the program ran);
// then per-monitor through shcore.dll (Windows 8.1), then aware of the
// system's DPI (Vista). Where all fail, the window stays unaware, and Windows
// stretches it as it does by default.

#include <windows.h>

#include <optional>

// Asks for the screen's own pixels, in that order, until one call succeeds.
void AskForScreenPixels();

// How much larger than its client area a window with the style is: borders
// and caption, at the DPI the window's frame is drawn at once it has moved to
// a monitor of the given DPI. Only a window aware in version 2 has its frame
// follow the monitor; any other, and a window not made yet (null), keeps the
// system's. Nothing when Windows cannot tell, with the reason in GetLastError.
std::optional<SIZE> FrameMargins(HWND window, DWORD style, UINT dpi);
