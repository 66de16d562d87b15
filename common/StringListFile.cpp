// Loading and saving the string list. A load changes nothing unless the whole file was
// read; a save goes through the atomic replacement, so a failure never costs the old list.

#include <cstdint>
#include <limits>

#include "Errors.h"
#include "Platform.h"
#include "StringList.h"

namespace tressik {

namespace {

constexpr size_t kFirstRead = size_t{1} << 16;

// The whole content in one piece. The size from the file's attributes sizes the buffer so
// that one read normally takes it all; reading goes on until the end reports itself, in
// case the file grew meanwhile.
std::string ReadWholeFile(platform::File& file) {
  size_t capacity = kFirstRead;
  platform::FileStamp stamp;
  if (file.Stamp(stamp) == platform::kOk && stamp.size > 0 &&
      static_cast<uint64_t>(stamp.size) < std::numeric_limits<size_t>::max() / 2) {
    capacity = static_cast<size_t>(stamp.size) + 1;
  }
  std::string bytes(capacity, '\0');
  size_t used = 0;
  for (;;) {
    if (used == bytes.size()) bytes.resize(bytes.size() * 2);
    const int64_t got = file.Read(bytes.data() + used, static_cast<int64_t>(bytes.size() - used));
    if (got < 0) throw EReadError(std::u16string(kReadErrorText));
    if (got == 0) break;
    used += static_cast<size_t>(got);
  }
  bytes.resize(used);
  return bytes;
}

}  // namespace

void TStringList::LoadFromFile(std::u16string_view path) {
  std::string bytes;
  {
    platform::File file;
    if (const platform::OsError error = file.OpenRead(path); error != platform::kOk) {
      throw EFOpenError(
          CannotOpenMessage(platform::ExpandFileName(path), platform::ErrorText(error)));
    }
    bytes = ReadWholeFile(file);
  }
  TDecodedText decoded = DecodeListBytes(bytes);
  std::vector<std::u16string> lines = SplitLines(decoded.text);
  // Only now, with nothing left to fail, does the list change.
  FLines = std::move(lines);
  FEncoding = decoded.encoding;
}

void TStringList::SaveToFile(std::u16string_view path) const {
  const std::string bytes = EncodeListBytes(FLines, FEncoding.value_or(DefaultEncoding()));
  const platform::SaveResult result = platform::SaveFileAtomically(path, bytes);
  switch (result.failedAt) {
    case platform::SaveStage::kNone:
      return;
    case platform::SaveStage::kCreate:
      throw EFCreateError(
          CannotCreateMessage(platform::ExpandFileName(path), platform::ErrorText(result.error)));
    case platform::SaveStage::kWrite:
      throw EWriteError(std::u16string(kWriteErrorText));
  }
}

}  // namespace tressik
