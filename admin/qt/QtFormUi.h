#pragma once
// The window's side of TFormUi: Qt's message boxes, the window's one file dialog, the
// application-wide busy cursor and the worker that keeps the window alive meanwhile.

#include <QString>
#include <optional>

#include "BusyRunner.h"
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
  TQtWindowLoop FWindowLoop;  // before FRunner, which turns it
  TBusyRunner FRunner{FWindowLoop};

  // Runs run under the busy cursor, down again afterwards unless a stretch keeps it up.
  void UnderBusyCursor(const std::function<void()>& run);

  // The application-wide busy cursor, restored on every path.
  class TBusyCursor {
   public:
    TBusyCursor();
    ~TBusyCursor();
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
  };
  // Up while a digest runs, and in a stretch from one digest to the next.
  std::optional<TBusyCursor> FBusyCursor;
  int FStretches = 0;  // open busy stretches
  // In a stretch: when the window's event loop last turned (a box, or the runner).
  TBusyRunner::TClock::time_point FQuietSince;
  // Before a box: the cursor down; afterwards the box's own loop has turned.
  class TBoxShown;
};

}  // namespace tressik::admin
