#pragma once
// The progress area of the Win32 window: a line of text and a progress bar in the empty
// stretch of the button bar, shown only while long work reports something. Neither is a
// tab stop, and the window's Tab order never names them.

#include <windows.h>

#include "FormLayout.h"
#include "WinScale.h"
#include "WorkProgress.h"

namespace tressik::admin {

class TWinProgressArea {
 public:
  // The timer id the window's WM_TIMER names for this area.
  static constexpr UINT_PTR kTimerId = 0x7E55;

  // Made as children of window, hidden.
  void Create(HWND window, HINSTANCE instance);
  void SetFont(HFONT font);
  // Places the text and the bar as the layout says, in the window's pixels.
  void Place(const TFormLayout& layout, TLayoutSize design, TLayoutSize pixels, unsigned dpi);

  // TFormShell::WatchProgress.
  void Watch(const TWorkProgress* progress);
  // The window's WM_TIMER for kTimerId.
  void Look();

 private:
  void Hide();

  HWND FWindow = nullptr;
  HWND FText = nullptr;
  HWND FBar = nullptr;
  const TWorkProgress* FProgress = nullptr;
  bool FMarquee = false;
};

}  // namespace tressik::admin
