#pragma once
// On Windows wchar_t and char16_t are both UTF-16 code units: the window converts at its
// edge only, unit for unit, so a path reaches the handlers exactly as the dialog or the
// list box held it.

#include <string>
#include <string_view>

namespace tressik::admin {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Win32 text is UTF-16");

inline std::wstring ToWide(std::u16string_view text) {
  return std::wstring(reinterpret_cast<const wchar_t*>(text.data()), text.size());
}

inline std::u16string ToU16(std::wstring_view text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.data()), text.size());
}

}  // namespace tressik::admin
