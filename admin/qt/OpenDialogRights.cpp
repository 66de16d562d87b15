#include "OpenDialogRights.h"

#include <QFileDialog>

namespace tressik::admin {

void ConfineOpenDialog(QFileDialog& dialog, bool administrator) {
  dialog.setOption(QFileDialog::ReadOnly, true);
  if (administrator) dialog.setOption(QFileDialog::DontUseNativeDialog, true);
}

}  // namespace tressik::admin
