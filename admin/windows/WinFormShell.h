#pragma once
// The Win32 window's primitives for its session: the system's message boxes and task
// dialog, the window's one file-open dialog, the close request, and the hourglass.

#include <windows.h>

#include <optional>
#include <string>

#include "BusyKeeper.h"
#include "FormShell.h"
#include "WinOpenDialog.h"
#include "WinProgressArea.h"

namespace tressik::admin {

// The hourglass, and the cursor it replaced put back.
class TWinWaitCursor : public TBusyCursor {
 public:
  void Show() override;
  void Restore() override;

 private:
  HCURSOR FPrevious = nullptr;
};

class TWinFormShell : public TFormShell {
 public:
  // window: the owner of the boxes and the dialog and the target of the close request;
  // progress: the window's progress area, which lives as long as the window.
  TWinFormShell(HWND window, TWinProgressArea& progress)
      : FWindow(window), FOpenDialog(window), FProgress(progress) {}

  TAnswer ShowBox(const TBoxRequest& box) override;
  // The dialog keeps the last picked path and starts from it.
  std::optional<std::u16string> PickFile() override { return FOpenDialog.Execute(); }
  void RequestClose() override;
  void WatchProgress(const TWorkProgress* progress) override { FProgress.Watch(progress); }

 private:
  HWND FWindow;
  TOpenDialog FOpenDialog;
  TWinProgressArea& FProgress;
};

}  // namespace tressik::admin
