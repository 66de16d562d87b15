#include "HashListLocation.h"

#include "Platform.h"

namespace tressik {

std::u16string ChangeExtensionTo(std::u16string_view programPath, std::u16string_view ending) {
  std::u16string path(programPath);
  // The host decides what a separator is: a "." in a folder name is no extension.
  const std::size_t extension = platform::ExtensionStart(path);
  if (extension != std::u16string::npos) path.erase(extension);
  path += ending;
  return path;
}

}  // namespace tressik
