#pragma once
// The Qt window's primitives for its session: Qt's message boxes, the window's one file
// dialog, the close request, and the application-wide busy cursor.

#include <QString>
#include <optional>

#include "BusyKeeper.h"
#include "FormShell.h"
#include "QtProgressArea.h"

class QFileDialog;
class QWidget;

namespace tressik::admin {

// The application-wide wait cursor over Qt's override cursor.
class TQtWaitCursor : public TBusyCursor {
 public:
  void Show() override;
  void Restore() override;
};

class TQtFormShell : public TFormShell {
 public:
  // window: the parent of the boxes and the target of the close request; openDialog:
  // the window's file dialog, which lives as long as the window, as does progress.
  TQtFormShell(QWidget& window, QFileDialog& openDialog, TQtProgressArea& progress)
      : FWindow(window), FOpenDialog(openDialog), FProgress(progress) {}

  TAnswer ShowBox(const TBoxRequest& box) override;
  // The last picked path is offered again.
  std::optional<std::u16string> PickFile() override;
  void RequestClose() override;
  void WatchProgress(const TWorkProgress* progress) override { FProgress.Watch(progress); }

 private:
  QWidget& FWindow;
  QFileDialog& FOpenDialog;
  TQtProgressArea& FProgress;
  QString FLastPick;
};

}  // namespace tressik::admin
