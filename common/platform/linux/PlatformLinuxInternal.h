#pragma once
// Shared by the POSIX platform files only.

#include <optional>
#include <string>
#include <string_view>

namespace tressik::platform::posix {

// Writes every byte, retrying partial writes and interrupts; 0 or the errno.
int WriteAll(int fd, std::string_view bytes);

// Gives the file open as "to" every extended attribute of the file open as "from" that
// describes the file rather than its content (ACL, security label, user.* attributes),
// and no access ACL that "from" lacks; 0 or the errno of the first that could not be
// carried over. A file system without extended attributes has none to carry.
int CopyExtendedAttributes(int from, int to);

// Whether this kernel opens a file only when it is a regular file (OpenOnlyRegularFile);
// asked of the kernel once per process.
bool CanOpenOnlyRegularFiles();

// The regular file that name (looked up in folder, links followed) leads to, opened with
// the open flags given; anything else is refused in the same call, before any driver's
// open runs. The descriptor, or -1 with errno (EFTYPE for another type of file). Only
// where CanOpenOnlyRegularFiles() says so.
int OpenOnlyRegularFile(int folder, const char* name, int flags);

// The folder part of a path, in names or in text: everything before the last "/", or "/"
// itself for an entry directly in the root folder; empty when the path holds no "/".
template <typename Char>
std::basic_string<Char> FolderPart(std::basic_string_view<Char> path) {
  const std::size_t slash = path.rfind(Char('/'));
  if (slash == std::basic_string_view<Char>::npos) return {};
  if (slash == 0) return std::basic_string<Char>(1, Char('/'));
  return std::basic_string<Char>(path.substr(0, slash));
}

}  // namespace tressik::platform::posix

namespace tressik::platform {
// Re-reads the locale's charset (after setlocale).
void ReloadCharset();
}  // namespace tressik::platform
