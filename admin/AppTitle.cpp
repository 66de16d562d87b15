#include "AppTitle.h"

namespace tressik::admin {

namespace {

// What ends a program path's folder part on this host: the same characters that end a
// name before its extension (platform::ExtensionStart).
#ifdef _WIN32
constexpr std::u16string_view kFolderEnds = u"\\:";
#else
constexpr std::u16string_view kFolderEnds = u"/";
#endif

}  // namespace

std::u16string ApplicationTitle(std::u16string_view programPath, const TLowerCase& lowerCase) {
  std::u16string_view name = programPath;
  if (const size_t end = name.find_last_of(kFolderEnds); end != std::u16string_view::npos) {
    name.remove_prefix(end + 1);
  }
  if (const size_t dot = name.find(u'.'); dot != std::u16string_view::npos) {
    name = name.substr(0, dot);
  }
  if (name.empty()) return std::u16string();
  // Built by appending: GCC 12 misreads string + string as an overlapping copy.
  std::u16string title(1, name.front());
  title += lowerCase(name.substr(1));
  return title;
}

}  // namespace tressik::admin
