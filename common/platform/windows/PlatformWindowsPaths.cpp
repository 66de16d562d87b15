// Full paths, the existence tests, and telling disk files from devices by their names.

#include <vector>

#include "Platform.h"
#include "PlatformWindowsInternal.h"

namespace tressik::platform {

namespace {

bool StartsWithNoCase(std::u16string_view text, std::u16string_view start) {
  if (text.size() < start.size()) return false;
  for (std::size_t i = 0; i < start.size(); ++i) {
    char16_t a = text[i];
    char16_t b = start[i];
    if (a >= u'a' && a <= u'z') a = static_cast<char16_t>(a - 32);
    if (b >= u'a' && b <= u'z') b = static_cast<char16_t>(b - 32);
    if (a != b) return false;
  }
  return true;
}

bool IsAsciiLetter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// The existence test fails outright for these; any other failure to read the attributes
// (access denied, say) leaves the answer to a directory search.
bool IsAbsentError(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
         error == ERROR_INVALID_NAME;
}

// The folder existence test's list: a folder that cannot be reached for these reasons is
// not there; for any other (access denied) it may well be.
bool IsAbsentFolderError(DWORD error) {
  return IsAbsentError(error) || error == ERROR_NOT_READY || error == ERROR_BAD_NETPATH ||
         error == ERROR_BAD_NET_NAME || error == ERROR_BAD_PATHNAME;
}

// A directory search for exactly this path: its entry, when found. A wildcard would search
// for other names, so a path holding one finds nothing.
bool SearchFinds(std::u16string_view path, DWORD& attributes) {
  if (path.find_first_of(u"*?") != std::u16string_view::npos) return false;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(windows::Wide(path).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  attributes = found.dwFileAttributes;
  return true;
}

// A link's target opened for reading with other readers allowed: it passes when the open
// succeeds, or fails only because somebody holds the file in a conflicting mode.
bool LinkTargetOpens(std::u16string_view path) {
  if (windows::NamesDeviceOrPipe(path)) return false;
  windows::Handle file(CreateFileW(windows::Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return file.Valid() || GetLastError() == ERROR_SHARING_VIOLATION;
}

}  // namespace

DWORD windows::FullPathName(std::u16string_view path, std::u16string& fullPath) {
  const std::wstring wide = Wide(path);
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD length = GetFullPathNameW(wide.c_str(), size, buffer.data(), nullptr);
    if (length == 0) return GetLastError();
    if (length < size) {
      fullPath = Narrow16(std::wstring_view(buffer.data(), length));
      return 0;
    }
    // The length needed, its NUL included.
    buffer.resize(length);
  }
}

bool windows::NamesDeviceOrPipe(std::u16string_view path) {
  std::u16string full;
  if (FullPathName(path, full) != 0) return false;
  // The system maps a device name (NUL, CON, COM1 ...) to \\.\NAME; a pipe or device may
  // also be named so directly, or with "\\?\".
  if (!StartsWithNoCase(full, u"\\\\.\\") && !StartsWithNoCase(full, u"\\\\?\\")) {
    // The console's own names open the console wherever they stand.
    const std::size_t slash = full.find_last_of(u"\\/");
    const std::u16string_view name =
        std::u16string_view(full).substr(slash == std::u16string::npos ? 0 : slash + 1);
    return StartsWithNoCase(name, u"CONIN$") || StartsWithNoCase(name, u"CONOUT$");
  }
  const std::u16string_view rest = std::u16string_view(full).substr(4);
  // A file on a drive, on a share or on a volume named by its GUID, in these namespaces.
  if (rest.size() >= 3 && IsAsciiLetter(rest[0]) && rest[1] == u':' && rest[2] == u'\\') {
    return false;
  }
  if (StartsWithNoCase(rest, u"UNC\\")) return false;
  if (StartsWithNoCase(rest, u"Volume{") && rest.find(u"}\\") != std::u16string_view::npos) {
    return false;
  }
  return true;
}

OsError GetFullPath(std::u16string_view path, std::u16string& fullPath) {
  if (windows::HoldsNul(path)) return ERROR_INVALID_NAME;
  return static_cast<OsError>(windows::FullPathName(path, fullPath));
}

bool FileExists(std::u16string_view path, std::optional<int64_t>& regularFileSize) {
  regularFileSize.reset();
  if (path.empty() || windows::HoldsNul(path)) return false;
  const std::wstring wide = windows::Wide(path);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
    const DWORD error = GetLastError();
    if (IsAbsentError(error)) return false;
    DWORD attributes = 0;
    return SearchFinds(path, attributes) && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  }
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
  // A link tells its own attributes: its target decides.
  if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return LinkTargetOpens(path);
  regularFileSize =
      static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  return true;
}

bool DirectoryExists(std::u16string_view path) {
  if (path.empty() || windows::HoldsNul(path)) return false;
  const std::wstring wide = windows::Wide(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return !IsAbsentFolderError(GetLastError());
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
  // A link to a folder passes when its target opens as a folder for reading.
  windows::Handle folder(CreateFileW(wide.c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!folder.Valid()) return false;
  BY_HANDLE_FILE_INFORMATION info;
  return GetFileInformationByHandle(folder.Get(), &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace tressik::platform
