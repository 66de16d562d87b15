#pragma once
// The four boxes of the window: the Yes/No question, the Yes/No/Cancel question, the
// information box and the error box. Each is modal over its owner and centred on the
// screen.

#include <windows.h>

#include <string_view>

#include "FormUi.h"

namespace tressik::admin {

inline constexpr std::u16string_view kQuestionTitle = u"Confirm";

// "Confirm", "&Yes" and "&No", Yes the default; No, Esc and the close box are No.
bool AskYesNoBox(HWND owner, std::u16string_view text);
// The same with "Cancel"; Esc and the close box are Cancel.
TAnswer AskYesNoCancelBox(HWND owner, std::u16string_view text);
// The application title, no icon, "OK".
void ShowInfoBox(HWND owner, std::u16string_view title, std::u16string_view text);
// The application title, the error icon, "OK".
void ShowErrorBox(HWND owner, std::u16string_view title, std::u16string_view text);

}  // namespace tressik::admin
