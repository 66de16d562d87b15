#pragma once

#include <string>
#include <string_view>

namespace tressik {

// Returns when the path may be given a new last-write time; otherwise raises, in this
// order of tests:
//   the host's tests of the path's form (platform::CheckPathSyntax says what each host
//   refuses):
//     EPathTooLongException "The specified path is too long",
//     ENotSupportedException "The path format is not supported",
//     EArgumentException "Invalid characters in path";
//   ENotSupportedException with the OS's text: the full path cannot be formed;
//   EDirectoryNotFoundException "The specified path was not found": the full path's
//     folder is not a folder;
//   EFileNotFoundException "The specified file was not found": no file at the path.
void CheckRefreshPath(std::u16string_view path);

}  // namespace tressik
