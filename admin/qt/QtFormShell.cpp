#include "QtFormUi.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMetaObject>
#include <QWidget>

#include "MessageBoxes.h"
#include "TextConvert.h"

namespace tressik::admin {

void TQtFormUi::TWaitCursor::Show() {
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

void TQtFormUi::TWaitCursor::Restore() {
  QGuiApplication::restoreOverrideCursor();
}

TQtFormUi::TQtFormUi(QWidget& window, QFileDialog& openDialog, QString title)
    : FWindow(window), FOpenDialog(openDialog), FTitle(std::move(title)) {}

bool TQtFormUi::AskYesNo(std::u16string_view text) {
  const TBoxShown shown(FBusy);
  return AskYesNoBox(&FWindow, ToQString(text));
}

TAnswer TQtFormUi::AskYesNoCancel(std::u16string_view text) {
  const TBoxShown shown(FBusy);
  return AskYesNoCancelBox(&FWindow, ToQString(text));
}

void TQtFormUi::ShowInfo(std::u16string_view text) {
  const TBoxShown shown(FBusy);
  ShowInfoBox(&FWindow, FTitle, ToQString(text));
}

void TQtFormUi::ShowError(std::u16string_view text) {
  const TBoxShown shown(FBusy);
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
  const TBoxShown shown(FBusy);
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

void TQtFormUi::RunBusy(const std::function<void()>& work) {
  FBusy.RunBusy(work);
}

void TQtFormUi::RunBusyBrief(const std::function<void()>& work) {
  FBusy.RunBusyBrief(work);
}

void TQtFormUi::BeginBusyStretch() {
  FBusy.BeginStretch();
}

void TQtFormUi::EndBusyStretch() {
  FBusy.EndStretch();
}

void TQtFormUi::RequestClose() {
  // Queued: the close request is decided once the button's handler has returned, the
  // same way as one from the title bar.
  QMetaObject::invokeMethod(&FWindow, &QWidget::close, Qt::QueuedConnection);
}

}  // namespace tressik::admin
