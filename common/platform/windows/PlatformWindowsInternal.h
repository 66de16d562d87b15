#pragma once
// Shared by the Windows platform files only.

#include <windows.h>

#include <string>
#include <string_view>

namespace tressik::platform::windows {

// UTF-16 text as the wide strings the API takes (wchar_t is 16 bits here), NUL-terminated.
inline std::wstring Wide(std::u16string_view text) {
  return std::wstring(text.begin(), text.end());
}
inline std::u16string Narrow16(std::wstring_view text) {
  return std::u16string(text.begin(), text.end());
}

// Text for a person in the code page: a character it lacks becomes "?", never a
// similar-looking one (the output must not name another file).
std::string EncodeShown(UINT codePage, std::u16string_view text);

// A name the API would cut short at its first NUL names no file.
inline bool HoldsNul(std::u16string_view path) {
  return path.find(u'\0') != std::u16string_view::npos;
}

// Closes a handle on every path.
class Handle {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : FHandle(handle) {}
  ~Handle() { Reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE Get() const { return FHandle; }
  bool Valid() const { return FHandle != INVALID_HANDLE_VALUE && FHandle != nullptr; }
  HANDLE Release() {
    const HANDLE handle = FHandle;
    FHandle = INVALID_HANDLE_VALUE;
    return handle;
  }
  void Reset(HANDLE handle = INVALID_HANDLE_VALUE) {
    if (Valid()) CloseHandle(FHandle);
    FHandle = handle;
  }

 private:
  HANDLE FHandle;
};

// The full path as GetFullPathNameW forms it (the buffer grows for long paths); 0 or the
// system's error.
DWORD FullPathName(std::u16string_view path, std::u16string& fullPath);

// A device (NUL, CON, COM1, \\.\PhysicalDrive0) or pipe: anything but a file on a disk.
// Told from the name alone, the way the system itself maps it, since opening such an
// object already acts on it (a pipe's server is connected, a port is taken).
bool NamesDeviceOrPipe(std::u16string_view path);

// Writes every byte to the handle; 0 or the system's error.
DWORD WriteAll(HANDLE handle, std::string_view bytes);

// 100-nanosecond intervals between 1601-01-01 (FILETIME's start) and 1970-01-01.
inline constexpr int64_t kFileTimeAtUnixEpoch = 116444736000000000LL;

}  // namespace tressik::platform::windows
