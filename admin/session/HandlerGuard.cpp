#include "HandlerGuard.h"

#include <exception>

#include "ErrorDescription.h"

namespace tressik::admin {

std::u16string ErrorBoxText(std::u16string_view message) {
  std::u16string text(message);
  if (!text.empty() && text.back() > u'.') text += u'.';
  return text;
}

bool RunGuarded(TFormUi& ui, const std::function<void()>& handler) noexcept {
  try {
    handler();
    return true;
  } catch (...) {
    try {
      ui.ShowError(ErrorBoxText(DescribeError(std::current_exception()).message));
    } catch (...) {
      // Not even the box could be shown (memory exhausted): the window goes on running.
    }
    return false;
  }
}

}  // namespace tressik::admin
