#include "WinFormShell.h"

#include "WinMessageBoxes.h"

namespace tressik::admin {

void TWinWaitCursor::Show() {
  FPrevious = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
}

void TWinWaitCursor::Restore() {
  // A thread that never had a cursor (the mouse has not been over the window yet) would
  // get none at all, and the pointer would vanish over the window until it moved.
  SetCursor(FPrevious != nullptr ? FPrevious : LoadCursorW(nullptr, IDC_ARROW));
}

TAnswer TWinFormShell::ShowBox(const TBoxRequest& box) {
  return tressik::admin::ShowBox(FWindow, box);
}

void TWinFormShell::RequestClose() {
  // Posted: the close request is decided once the button's handler has returned, the
  // same way as one from the title bar.
  PostMessageW(FWindow, WM_CLOSE, 0, 0);
}

}  // namespace tressik::admin
