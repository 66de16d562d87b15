#pragma once
// The window's boxes on Windows: each is modal over its owner and centred on the screen.

#include <windows.h>

#include <string_view>

#include "FormShell.h"

namespace tressik::admin {

// Yes/No with the task dialog, whose Esc and close box answer No; the other boxes with
// MessageBoxW. Raises when the box cannot be shown.
TAnswer ShowBox(HWND owner, const TBoxRequest& request);

}  // namespace tressik::admin
