#pragma once
// QString and std::u16string are both UTF-16: the window converts at its edge only,
// unit for unit, so a path reaches common/ exactly as the dialog or the list held it.

#include <QString>
#include <string>
#include <string_view>

namespace tressik::admin {

inline QString ToQString(std::u16string_view text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

inline std::u16string ToU16(const QString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                        static_cast<size_t>(text.size()));
}

}  // namespace tressik::admin
