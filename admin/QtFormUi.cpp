#include "QtFormUi.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QMetaObject>
#include <QWidget>

#include "MessageBoxes.h"
#include "TextConvert.h"

namespace tressik::admin {

namespace {

// The application-wide busy cursor, restored on every path.
class TBusyCursor {
 public:
  TBusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TBusyCursor() { QGuiApplication::restoreOverrideCursor(); }
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};

}  // namespace

TQtFormUi::TQtFormUi(QWidget& window, QFileDialog& openDialog, QString title)
    : FWindow(window), FOpenDialog(openDialog), FTitle(std::move(title)) {}

bool TQtFormUi::AskYesNo(std::u16string_view text) {
  return AskYesNoBox(&FWindow, ToQString(text));
}

TAnswer TQtFormUi::AskYesNoCancel(std::u16string_view text) {
  return AskYesNoCancelBox(&FWindow, ToQString(text));
}

void TQtFormUi::ShowInfo(std::u16string_view text) {
  ShowInfoBox(&FWindow, FTitle, ToQString(text));
}

void TQtFormUi::ShowError(std::u16string_view text) {
  ShowErrorBox(&FWindow, FTitle, ToQString(text));
}

std::optional<std::u16string> TQtFormUi::PickFile() {
  // The last picked path is offered again.
  if (!FLastPick.isEmpty()) FOpenDialog.selectFile(FLastPick);
  if (FOpenDialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList picked = FOpenDialog.selectedFiles();
  if (picked.isEmpty()) return std::nullopt;
  FLastPick = picked.first();
  return ToU16(FLastPick);
}

void TQtFormUi::RunBusy(const std::function<void()>& work) {
  const TBusyCursor busy;
  FRunner.Run(work);
}

void TQtFormUi::RequestClose() {
  // Queued: the close request is decided once the button's handler has returned, the
  // same way as one from the title bar.
  QMetaObject::invokeMethod(&FWindow, &QWidget::close, Qt::QueuedConnection);
}

}  // namespace tressik::admin
