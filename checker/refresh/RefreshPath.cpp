#include "RefreshPath.h"

#include "Errors.h"
#include "Platform.h"

namespace tressik {

namespace {

// The host's tests of the path's form, before anything is looked up.
void CheckSyntax(std::u16string_view path) {
  switch (platform::CheckPathSyntax(path)) {
    case platform::PathSyntax::kValid:
      return;
    case platform::PathSyntax::kTooLong:
      throw EPathTooLongException(u"The specified path is too long");
    case platform::PathSyntax::kUnsupportedFormat:
      throw ENotSupportedException(u"The path format is not supported");
    case platform::PathSyntax::kInvalidCharacters:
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

void CheckRefreshPath(std::u16string_view path) {
  CheckSyntax(path);
  const std::u16string fullPath = FullPathOf(path);
  if (!platform::DirectoryExists(platform::FolderOf(fullPath))) ThrowFolderNotFound();
  if (!platform::FileExists(path)) {
    throw EFileNotFoundException(u"The specified file was not found");
  }
}

}  // namespace tressik
