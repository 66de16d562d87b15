#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tressik {

// Digest text (32 uppercase hexadecimal digits) of the whole file at path. Raises
// EFOpenError when the file cannot be opened, is not a regular file or block device, or
// was written by another process while it was read; EReadError when a read fails.
std::u16string GetFileHash(std::u16string_view path);

// The file existence test and then GetFileHash, for a caller that does the one right
// after the other: nothing when path fails the test (FileExists), else the digest text or
// GetFileHash's error. One open serves both, so the test costs no system call of its own.
std::optional<std::u16string> GetFileHashIfExists(std::u16string_view path);

}  // namespace tressik
