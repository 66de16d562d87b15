#pragma once

#include <string>
#include <string_view>

namespace tressik {

// Digest text (32 uppercase hexadecimal digits) of the whole file at path. Raises
// EFOpenError when the file cannot be opened, is not a regular file or block device, or
// was written by another process while it was read; EReadError when a read fails.
std::u16string GetFileHash(std::u16string_view path);

}  // namespace tressik
