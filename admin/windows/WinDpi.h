#pragma once
// The window's sizes are given at 96 dpi; on another screen they scale with the window's
// own DPI (the program is per-monitor aware). The calls that tell a window's DPI came
// with Windows 10: they are looked up at run time, so the program still starts on an
// older system, where the system-wide DPI serves.

#include <windows.h>

#include "WinScale.h"

namespace tressik::admin {

// The DPI of the screen the window is on (the system's before it has one).
UINT WindowDpi(HWND window);
// The outer size of a window of this style whose client area is clientWidth x clientHeight.
SIZE OuterSizeFor(int clientWidth, int clientHeight, DWORD style, DWORD exStyle, UINT dpi);

}  // namespace tressik::admin
