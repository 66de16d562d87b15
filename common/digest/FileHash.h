#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Platform.h"

namespace tressik {

// Digest text (32 uppercase hexadecimal digits) of the whole file at path. Raises
// EFOpenError when the file cannot be opened, is not a regular file or block device, or
// was written by another process while it was read; EReadError when a read fails.
std::u16string GetFileHash(std::u16string_view path);

// The file existence test and then GetFileHash, for a caller that does the one right
// after the other: nothing when path fails the test (FileExists), else the digest text or
// GetFileHash's error. One open serves both, so the test costs no system call of its own.
std::optional<std::u16string> GetFileHashIfExists(std::u16string_view path);

class TFileStream;
class TStream;
// Gives the stream that the digest reads from the open file in its place (a stream that
// reads it ahead, say), or nothing to read the file directly. The file is measured and
// closed as ever; what it makes is destroyed before the file is closed.
using TReadThrough = std::function<std::unique_ptr<TStream>(TFileStream& file)>;
// A digest and the file it was made of, as the open that read it measured it: the file
// the entry was judged by, and the only one whose time the refresh may set.
struct TFileDigest {
  std::u16string text;
  platform::FileId file;
  // The file's stamp as the open measured it, found unchanged at the digest's end: nothing
  // for a file read to its end (a kernel's pseudo-file), whose stamp tells nothing of its
  // content.
  std::optional<platform::FileStamp> stamp;
};

// GetFileHash, telling as well which file was read and its stamp.
TFileDigest GetFileDigest(std::u16string_view path);

// GetFileHashIfExists, reading through what readThrough makes of the open file, telling as
// well which file was read. When waitedForStorage is given, it tells as well whether any
// read of the file had to wait for the disk, on every way out (an error raised too).
std::optional<TFileDigest> GetFileDigestIfExists(std::u16string_view path,
                                                 const TReadThrough& readThrough,
                                                 bool* waitedForStorage = nullptr);

// GetFileDigestIfExists without the file.
std::optional<std::u16string> GetFileHashIfExists(std::u16string_view path,
                                                  const TReadThrough& readThrough,
                                                  bool* waitedForStorage = nullptr);

}  // namespace tressik
