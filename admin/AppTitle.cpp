#include "AppTitle.h"

#include "TextConvert.h"

namespace tressik::admin {

std::u16string ApplicationTitle(std::u16string_view programPath) {
  std::u16string_view name = programPath;
  if (const size_t slash = name.find_last_of(u'/'); slash != std::u16string_view::npos) {
    name.remove_prefix(slash + 1);
  }
  if (const size_t dot = name.find(u'.'); dot != std::u16string_view::npos) {
    name = name.substr(0, dot);
  }
  if (name.empty()) return std::u16string();
  // Unicode lower case, as the title of a program named in any script deserves.
  const QString rest = ToQString(name.substr(1)).toLower();
  // Built by appending: GCC 12 misreads string + string as an overlapping copy.
  std::u16string title(1, name.front());
  title += ToU16(rest);
  return title;
}

}  // namespace tressik::admin
