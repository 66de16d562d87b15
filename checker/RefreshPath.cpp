#include "RefreshPath.h"

#include "Errors.h"
#include "Platform.h"

namespace tressik {

namespace {

void CheckLength(std::u16string_view path) {
  // A name without a form in the locale's charset names no file: it has no length the OS
  // could refuse, and the existence tests below turn it down instead.
  const auto bytes = platform::EncodeFileName(path);
  if (bytes && bytes->size() >= platform::MaxPathBytes()) {
    throw EPathTooLongException(u"The specified path is too long");
  }
}

void CheckCharacters(std::u16string_view path) {
  // The empty text is the only blank path on POSIX (a name of blanks is a valid name), and
  // NUL the only character no path may hold: the OS would read the name only up to it.
  if (path.empty() || path.find(u'\0') != std::u16string_view::npos) {
    throw EArgumentException(u"Invalid characters in path");
  }
}

[[noreturn]] void ThrowFolderNotFound() {
  throw EDirectoryNotFoundException(u"The specified path was not found");
}

std::u16string FullPathOf(std::u16string_view path) {
  std::u16string fullPath;
  const platform::OsError error = platform::GetFullPath(path, fullPath);
  if (error == platform::kOk) return fullPath;
  // Not found here means the current folder itself is gone, so the path's folder is too.
  if (platform::IsNotFound(error)) ThrowFolderNotFound();
  throw ENotSupportedException(platform::ErrorText(error));
}

}  // namespace

std::u16string FolderOfFullPath(std::u16string_view fullPath) {
  const size_t slash = fullPath.rfind(u'/');
  if (slash == std::u16string_view::npos) return {};
  if (slash == 0) return u"/";
  return std::u16string(fullPath.substr(0, slash));
}

void CheckRefreshPath(std::u16string_view path) {
  CheckLength(path);
  CheckCharacters(path);
  const std::u16string fullPath = FullPathOf(path);
  if (!platform::DirectoryExists(FolderOfFullPath(fullPath))) ThrowFolderNotFound();
  if (!platform::FileExists(path)) {
    throw EFileNotFoundException(u"The specified file was not found");
  }
}

}  // namespace tressik
