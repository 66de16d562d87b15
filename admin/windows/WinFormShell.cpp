#include "WinFormUi.h"

#include "WinMessageBoxes.h"

namespace tressik::admin {

void TWinFormUi::TWaitCursor::Show() {
  FPrevious = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
}

void TWinFormUi::TWaitCursor::Restore() {
  // A thread that never had a cursor (the mouse has not been over the window yet) would
  // get none at all, and the pointer would vanish over the window until it moved.
  SetCursor(FPrevious != nullptr ? FPrevious : LoadCursorW(nullptr, IDC_ARROW));
}

TWinFormUi::TWinFormUi(HWND window, std::u16string title)
    : FWindow(window), FTitle(std::move(title)), FOpenDialog(window) {}

bool TWinFormUi::AskYesNo(std::u16string_view text) {
  const TBoxShown shown(FBusy);
  return AskYesNoBox(FWindow, text);
}

TAnswer TWinFormUi::AskYesNoCancel(std::u16string_view text) {
  const TBoxShown shown(FBusy);
  return AskYesNoCancelBox(FWindow, text);
}

void TWinFormUi::ShowInfo(std::u16string_view text) {
  const TBoxShown shown(FBusy);
  ShowInfoBox(FWindow, FTitle, text);
}

void TWinFormUi::ShowError(std::u16string_view text) {
  const TBoxShown shown(FBusy);
  ShowErrorBox(FWindow, FTitle, text);
}

std::optional<std::u16string> TWinFormUi::PickFile() {
  const TBoxShown shown(FBusy);
  return FOpenDialog.Execute();
}

void TWinFormUi::RunBusy(const std::function<void()>& work) {
  FBusy.RunBusy(work);
}

void TWinFormUi::RunBusyBrief(const std::function<void()>& work) {
  FBusy.RunBusyBrief(work);
}

void TWinFormUi::BeginBusyStretch() {
  FBusy.BeginStretch();
}

void TWinFormUi::EndBusyStretch() {
  FBusy.EndStretch();
}

void TWinFormUi::RequestClose() {
  // Posted: the close request is decided once the button's handler has returned, the
  // same way as one from the title bar.
  PostMessageW(FWindow, WM_CLOSE, 0, 0);
}

}  // namespace tressik::admin
