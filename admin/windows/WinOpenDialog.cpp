#include "WinOpenDialog.h"

#include <commdlg.h>

#include "Errors.h"
#include "WinText.h"

namespace tressik::admin {

TOpenDialog::TOpenDialog(HWND owner) : FName(kNameRoom, L'\0') {
  FParams.lStructSize = sizeof(FParams);
  FParams.hwndOwner = owner;
  FParams.lpstrFile = FName.data();
  FParams.nMaxFile = kNameRoom;
  // The folder browsed to stays the dialog's own: the program's current folder, against
  // which a relative entry of the list is looked up, is the same before and after a pick.
  FParams.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_NOCHANGEDIR;
}

std::optional<std::u16string> TOpenDialog::Execute() {
  if (GetOpenFileNameW(&FParams)) {
    return ToU16(std::wstring_view(FName.data()));
  }
  // Cancelled, or the dialog itself failed: a failure must not pass for a cancel.
  if (const DWORD error = CommDlgExtendedError(); error != 0) {
    throw EOSError(u"The file-open dialog failed with error " + ToU16(std::to_wstring(error)));
  }
  return std::nullopt;
}

}  // namespace tressik::admin
