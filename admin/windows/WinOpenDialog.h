#pragma once
// OpenDialog1: the system's file-open dialog with every default (the system's title, no
// filter, no folder of its own, the read-only box hidden, resizable, one file, a typed
// name that need not exist). It lives as long as the window and keeps the last picked
// path in its name buffer, so the next pick starts from it.

#include <windows.h>
// After windows.h, which it needs.
#include <commdlg.h>

#include <optional>
#include <string>
#include <vector>

namespace tressik::admin {

class TOpenDialog {
 public:
  explicit TOpenDialog(HWND owner);

  // The picked file's full path, or nothing when the person cancelled.
  std::optional<std::u16string> Execute();

 private:
  // Room for the longest path the system takes (extended-length paths).
  static constexpr DWORD kNameRoom = 32768;
  std::vector<wchar_t> FName;
  OPENFILENAMEW FParams{};
};

}  // namespace tressik::admin
