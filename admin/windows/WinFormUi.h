#pragma once
// The window's side of TFormUi on Windows: the system's message boxes and task dialog,
// the window's one file-open dialog, the hourglass, and the worker that keeps the window
// alive while a digest runs.

#include <windows.h>

#include <optional>
#include <string>

#include "BusyRunner.h"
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
  bool CursorBusy() const { return FBusyCursor.has_value(); }
  const std::u16string& Title() const { return FTitle; }

 private:
  // The hourglass, set at once, and the remembered cursor put back on every path.
  class TBusyCursor {
   public:
    TBusyCursor();
    ~TBusyCursor();
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;

   private:
    HCURSOR FPrevious;
  };
  // Before a box: the hourglass down; afterwards the box's own loop has taken the
  // window's messages.
  class TBoxShown;

  // Runs run under the hourglass, down again afterwards unless a stretch keeps it up.
  void UnderBusyCursor(const std::function<void()>& run);

  HWND FWindow;
  std::u16string FTitle;
  TOpenDialog FOpenDialog;
  TWinWindowLoop FWindowLoop;
  TBusyRunner FRunner{FWindowLoop};
  std::optional<TBusyCursor> FBusyCursor;
  int FStretches = 0;
  TBusyRunner::TClock::time_point FQuietSince;
};

}  // namespace tressik::admin
