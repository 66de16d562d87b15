#include "HashListLocation.h"

namespace tressik {

std::u16string ChangeExtensionTo(std::u16string_view programPath, std::u16string_view ending) {
  std::u16string path(programPath);
  // "/" is the only separator here; a "." in a folder name is no extension.
  const auto last = path.find_last_of(u"./");
  if (last != std::u16string::npos && path[last] == u'.') path.erase(last);
  path += ending;
  return path;
}

}  // namespace tressik
