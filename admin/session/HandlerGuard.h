#pragma once
// The one place where the window's errors end: every handler runs through RunGuarded, so
// no exception ever unwinds through a toolkit's event loop or a window procedure. The
// handler stops at the point of failure and the error box shows the error's message.

#include <functional>
#include <string>
#include <string_view>

#include "FormUi.h"

namespace tressik::admin {

// The error box's text: the message with a full stop appended when its last character
// lies above "." (letters and digits get one; ".", ")" or a blank at the end get none).
std::u16string ErrorBoxText(std::u16string_view message);

// Runs handler; any error it raises is shown in the error box. Returns true when the
// handler ended normally. Never raises.
bool RunGuarded(TFormUi& ui, const std::function<void()>& handler) noexcept;

}  // namespace tressik::admin
