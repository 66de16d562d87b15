#include "QtFormShell.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMetaObject>
#include <QWidget>

#include "MessageBoxes.h"
#include "TextConvert.h"

namespace tressik::admin {

void TQtWaitCursor::Show() {
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

void TQtWaitCursor::Restore() {
  QGuiApplication::restoreOverrideCursor();
}

TAnswer TQtFormShell::ShowBox(const TBoxRequest& box) {
  return tressik::admin::ShowBox(&FWindow, box);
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

std::optional<std::u16string> TQtFormShell::PickFile() {
  if (!FLastPick.isEmpty()) FOpenDialog.selectFile(FLastPick);
  const int result = FOpenDialog.exec();
  CloseCompletionLists(FOpenDialog);
  if (result != QDialog::Accepted) return std::nullopt;
  const QStringList picked = FOpenDialog.selectedFiles();
  if (picked.isEmpty()) return std::nullopt;
  FLastPick = picked.first();
  return ToU16(FLastPick);
}

void TQtFormShell::RequestClose() {
  // Queued: the close request is decided once the button's handler has returned, the
  // same way as one from the title bar.
  QMetaObject::invokeMethod(&FWindow, &QWidget::close, Qt::QueuedConnection);
}

}  // namespace tressik::admin
