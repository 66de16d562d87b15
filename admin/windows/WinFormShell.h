#pragma once
// The window's side of TFormUi on Windows: the system's message boxes and task dialog,
// the window's one file-open dialog, the hourglass, and the worker that keeps the window
// alive while a digest runs.

#include <windows.h>

#include <optional>
#include <string>

#include "BusyKeeper.h"
#include "FormUi.h"
#include "WinOpenDialog.h"
#include "WinWindowLoop.h"

namespace tressik::admin {

class TWinFormUi : public TFormUi {
 public:
  // window: the owner of the boxes and the target of the close request; title: the
  // application title of the information and error boxes.
  TWinFormUi(HWND window, std::u16string title);

  bool AskYesNo(std::u16string_view text) override;
  TAnswer AskYesNoCancel(std::u16string_view text) override;
  void ShowInfo(std::u16string_view text) override;
  void ShowError(std::u16string_view text) override;
  std::optional<std::u16string> PickFile() override;
  void RunBusy(const std::function<void()>& work) override;
  // On the window's thread, with no hand-off; in a stretch the window still takes its
  // messages once it has gone a while without (input dropped).
  void RunBusyBrief(const std::function<void()>& work) override;
  void BeginBusyStretch() override;
  void EndBusyStretch() override;
  void RequestClose() override;

  // True while the hourglass is up: the window answers WM_SETCURSOR with it.
  bool CursorBusy() const { return FBusy.CursorUp(); }
  const std::u16string& Title() const { return FTitle; }

 private:
  // The hourglass, and the cursor it replaced put back.
  class TWaitCursor : public TBusyCursor {
   public:
    void Show() override;
    void Restore() override;

   private:
    HCURSOR FPrevious = nullptr;
  };

  HWND FWindow;
  std::u16string FTitle;
  TOpenDialog FOpenDialog;
  TWinWindowLoop FWindowLoop;
  TWaitCursor FWaitCursor;
  TBusyKeeper FBusy{FWindowLoop, FWaitCursor};  // after the loop and the cursor it uses
};

}  // namespace tressik::admin
