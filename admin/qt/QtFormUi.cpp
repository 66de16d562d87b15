#include "QtFormUi.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMetaObject>
#include <QScopeGuard>
#include <QWidget>

#include "MessageBoxes.h"
#include "TextConvert.h"

namespace tressik::admin {

TQtFormUi::TBusyCursor::TBusyCursor() {
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

TQtFormUi::TBusyCursor::~TBusyCursor() {
  QGuiApplication::restoreOverrideCursor();
}

class TQtFormUi::TBoxShown {
 public:
  explicit TBoxShown(TQtFormUi& ui) : FUi(ui) { FUi.FBusyCursor.reset(); }
  ~TBoxShown() { FUi.FQuietSince = TBusyRunner::TClock::now(); }
  TBoxShown(const TBoxShown&) = delete;
  TBoxShown& operator=(const TBoxShown&) = delete;

 private:
  TQtFormUi& FUi;
};

TQtFormUi::TQtFormUi(QWidget& window, QFileDialog& openDialog, QString title)
    : FWindow(window), FOpenDialog(openDialog), FTitle(std::move(title)) {}

bool TQtFormUi::AskYesNo(std::u16string_view text) {
  const TBoxShown shown(*this);
  return AskYesNoBox(&FWindow, ToQString(text));
}

TAnswer TQtFormUi::AskYesNoCancel(std::u16string_view text) {
  const TBoxShown shown(*this);
  return AskYesNoCancelBox(&FWindow, ToQString(text));
}

void TQtFormUi::ShowInfo(std::u16string_view text) {
  const TBoxShown shown(*this);
  ShowInfoBox(&FWindow, FTitle, ToQString(text));
}

void TQtFormUi::ShowError(std::u16string_view text) {
  const TBoxShown shown(*this);
  ShowErrorBox(&FWindow, FTitle, ToQString(text));
}

namespace {

// The name field's completion list is a pop-up window of its own. When Enter in the list
// accepts the dialog, the list stays on screen, holding the mouse, and the next click
// (on "Save", say) only closes it. Nothing of the dialog may outlive it.
void CloseCompletionLists(QFileDialog& dialog) {
  for (QCompleter* completer : dialog.findChildren<QCompleter*>()) {
    if (completer->popup() != nullptr) completer->popup()->hide();
  }
}

}  // namespace

std::optional<std::u16string> TQtFormUi::PickFile() {
  const TBoxShown shown(*this);
  // The last picked path is offered again.
  if (!FLastPick.isEmpty()) FOpenDialog.selectFile(FLastPick);
  const int result = FOpenDialog.exec();
  CloseCompletionLists(FOpenDialog);
  if (result != QDialog::Accepted) return std::nullopt;
  const QStringList picked = FOpenDialog.selectedFiles();
  if (picked.isEmpty()) return std::nullopt;
  FLastPick = picked.first();
  return ToU16(FLastPick);
}

void TQtFormUi::UnderBusyCursor(const std::function<void()>& run) {
  if (!FBusyCursor) FBusyCursor.emplace();
  // Down again on every path out (an error box may follow), unless a stretch keeps it up
  // for the next digest.
  bool keepUp = false;
  const auto putDown = qScopeGuard([&] {
    if (!keepUp) FBusyCursor.reset();
  });
  run();
  keepUp = FStretches > 0;
}

void TQtFormUi::RunBusy(const std::function<void()>& work) {
  UnderBusyCursor([&] {
    if (FStretches == 0) {
      FRunner.Run(work);
    } else {
      FRunner.Run(work, FQuietSince);
    }
  });
}

void TQtFormUi::RunBusyBrief(const std::function<void()>& work) {
  UnderBusyCursor([&] {
    work();
    if (FStretches > 0) FRunner.TurnLoopWhenDue(FQuietSince);
  });
}

void TQtFormUi::BeginBusyStretch() {
  if (FStretches++ == 0) FQuietSince = TBusyRunner::TClock::now();
}

void TQtFormUi::EndBusyStretch() {
  if (--FStretches == 0) FBusyCursor.reset();
}

void TQtFormUi::RequestClose() {
  // Queued: the close request is decided once the button's handler has returned, the
  // same way as one from the title bar.
  QMetaObject::invokeMethod(&FWindow, &QWidget::close, Qt::QueuedConnection);
}

}  // namespace tressik::admin
