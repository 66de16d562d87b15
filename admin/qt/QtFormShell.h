#pragma once
// The window's side of TFormUi: Qt's message boxes, the window's one file dialog, the
// application-wide busy cursor and the worker that keeps the window alive meanwhile.

#include <QString>
#include <optional>

#include "BusyKeeper.h"
#include "FormUi.h"
#include "QtWindowLoop.h"

class QFileDialog;
class QWidget;

namespace tressik::admin {

class TQtFormUi : public TFormUi {
 public:
  // window: the parent of the boxes and the target of the close request; openDialog:
  // the window's file dialog, which lives as long as the window; title: the application
  // title of the information and error boxes.
  TQtFormUi(QWidget& window, QFileDialog& openDialog, QString title);

  bool AskYesNo(std::u16string_view text) override;
  TAnswer AskYesNoCancel(std::u16string_view text) override;
  void ShowInfo(std::u16string_view text) override;
  void ShowError(std::u16string_view text) override;
  std::optional<std::u16string> PickFile() override;
  void RunBusy(const std::function<void()>& work) override;
  // On the window's thread, with no hand-off; in a stretch the event loop still turns
  // once the window has gone a while without (input swallowed).
  void RunBusyBrief(const std::function<void()>& work) override;
  void BeginBusyStretch() override;
  void EndBusyStretch() override;
  void RequestClose() override;

  const QString& Title() const { return FTitle; }

 private:
  QWidget& FWindow;
  QFileDialog& FOpenDialog;
  QString FTitle;
  QString FLastPick;

  // The application-wide busy cursor, restored.
  class TWaitCursor : public TBusyCursor {
   public:
    void Show() override;
    void Restore() override;
  };

  TQtWindowLoop FWindowLoop;
  TWaitCursor FWaitCursor;
  TBusyKeeper FBusy{FWindowLoop, FWaitCursor};  // after the loop and the cursor it uses
};

}  // namespace tressik::admin
