// The parts of Platform.h that read the same on every host: each is built from the host's
// own functions only, so it is written once here rather than once per host folder.

#include <optional>
#include <string>
#include <string_view>

#include "Platform.h"
#include "PlatformHost.h"

namespace tressik::platform {

// --- Error texts ---

std::u16string ErrorText(OsError error) {
  // Our own codes that no host has a text for read alike everywhere.
  switch (error) {
    case kOk:
      return u"";
    case kNotRegularFile:
      return u"Not a regular file";
    case kChangedWhileRead:
      return u"The file was changed while it was read";
    case kFileReplaced:
      return u"The file was replaced while it was opened";
    default:
      return SystemErrorText(error);
  }
}

// --- File names ---

std::size_t NameStart(std::u16string_view path) {
  const std::size_t last = path.find_last_of(NameSeparators());
  return last == std::u16string_view::npos ? 0 : last + 1;
}

std::size_t ExtensionStart(std::u16string_view path) {
  // A "." in a folder name, or before a drive's ":", is no extension: only one in the last
  // name counts.
  const std::size_t dot = path.find_last_of(u'.');
  if (dot == std::u16string_view::npos || dot < NameStart(path)) return std::u16string_view::npos;
  return dot;
}

// A name read from the file system decodes like any other bytes in the 8-bit code page,
// so an undecodable byte becomes the escape EncodeFileName turns back into it.
std::u16string DecodeFileName(std::string_view bytes) {
  return DecodeLocale(bytes);
}

std::u16string ExpandFileName(std::u16string_view path) {
  std::u16string fullPath;
  if (GetFullPath(path, fullPath) != kOk) return std::u16string(path);
  return fullPath;
}

bool FileExists(std::u16string_view path) {
  std::optional<int64_t> unused;
  return FileExists(path, unused);
}

// --- A save's temporary file ---

// The mark between the target's name and the process; packaging/debian/postrm is
// configured with it from here.
constexpr std::string_view kSaveTempMark = ".tmp";

std::string SaveTempSuffix(uint64_t process, unsigned attempt) {
  return std::string(kSaveTempMark) + std::to_string(process) + "-" + std::to_string(attempt);
}

bool IsSaveTempSuffix(std::string_view suffix) {
  if (!suffix.starts_with(kSaveTempMark)) return false;
  suffix.remove_prefix(kSaveTempMark.size());
  const size_t dash = suffix.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash + 1 == suffix.size()) return false;
  const auto digits = [](std::string_view part) {
    return part.find_first_not_of("0123456789") == std::string_view::npos;
  };
  return digits(suffix.substr(0, dash)) && digits(suffix.substr(dash + 1));
}

// --- File ---
// Only the closing of the native handle is the host's (File::CloseNativeHandle); owning
// it, moving it and forgetting it are the same everywhere.

File::~File() {
  Close();
}

File::File(File&& other) noexcept
    : FHandle(other.FHandle),
      FOpenStamp(other.FOpenStamp),
      FReadsToEnd(other.FReadsToEnd),
      FReadsThatWaited(other.FReadsThatWaited) {
  other.FHandle = kNoHandle;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    FHandle = other.FHandle;
    FOpenStamp = other.FOpenStamp;
    FReadsToEnd = other.FReadsToEnd;
    FReadsThatWaited = other.FReadsThatWaited;
    other.FHandle = kNoHandle;
  }
  return *this;
}

void File::Close() {
  if (FHandle != kNoHandle) CloseNativeHandle(FHandle);
  FHandle = kNoHandle;
  FOpenStamp = {};
  FReadsToEnd = false;
  FReadsThatWaited = 0;
}

void File::Adopt(THandle handle, const FileStamp& stamp, bool toEnd) {
  FHandle = handle;
  FOpenStamp = stamp;
  FReadsToEnd = toEnd;
}

}  // namespace tressik::platform
