#include "AppTitle.h"

#include "Platform.h"

namespace tressik::admin {

std::u16string ApplicationTitle(std::u16string_view programPath, const TLowerCase& lowerCase) {
  std::u16string_view name = programPath.substr(platform::NameStart(programPath));
  if (const size_t dot = name.find(u'.'); dot != std::u16string_view::npos) {
    name = name.substr(0, dot);
  }
  if (name.empty()) return std::u16string();
  // Built by appending: GCC 12 misreads string + string as an overlapping copy.
  std::u16string title(1, name.front());
  title += lowerCase(name.substr(1));
  return title;
}

std::u16string BoxTitle(const std::function<std::u16string()>& programPath,
                        std::u16string_view fallbackPath, const TLowerCase& lowerCase) {
  std::u16string path;
  try {
    path = programPath();
  } catch (...) {
    path = std::u16string(fallbackPath);
  }
  return ApplicationTitle(path, lowerCase);
}

}  // namespace tressik::admin
