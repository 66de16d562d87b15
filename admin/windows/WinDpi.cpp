/*
 * Finds a window's DPI and turns a client size into an outer size, preferring per-window calls
 * looked up in user32 and using the system-wide ones when a lookup gives null.
 */
#include "WinDpi.h"

namespace tressik::admin {

namespace {

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using AdjustForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);

template <typename Fn>
Fn User32Function(const char* name) {
  // Adds no reference to the module, so there is nothing to release.
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (user32 == nullptr) return nullptr;
  // The cast through void(*)() keeps GCC's -Wcast-function-type quiet: the signature is
  // the documented one of the named function.
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(user32, name)));
}

UINT SystemDpi() {
  const HDC screen = GetDC(nullptr);
  if (screen == nullptr) return kDesignDpi;
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : kDesignDpi;
}

}  // namespace

UINT WindowDpi(HWND window) {
  // Looked up on the first call only; a null result is kept too.
  static const GetDpiForWindowFn getDpiForWindow =
      User32Function<GetDpiForWindowFn>("GetDpiForWindow");
  if (window != nullptr && getDpiForWindow != nullptr) {
    if (const UINT dpi = getDpiForWindow(window); dpi != 0) return dpi;
  }
  return SystemDpi();
}

SIZE OuterSizeFor(int clientWidth, int clientHeight, DWORD style, DWORD exStyle, UINT dpi) {
  static const AdjustForDpiFn adjustForDpi =
      User32Function<AdjustForDpiFn>("AdjustWindowRectExForDpi");
  RECT rect{0, 0, clientWidth, clientHeight};
  if (adjustForDpi != nullptr) {
    adjustForDpi(&rect, style, FALSE, exStyle, dpi);
  } else {
    AdjustWindowRectEx(&rect, style, FALSE, exStyle);
  }
  // The frame pushes left and top below zero, so the size is a difference: 400 x 300 adjusted to
  // (-8, -31, 408, 308) gives 416 x 339.
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace tressik::admin
