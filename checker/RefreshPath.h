#pragma once

#include <string>
#include <string_view>

namespace tressik {

// Returns when the path may be given a new last-write time; otherwise raises, in this
// order of tests:
//   EPathTooLongException "The specified path is too long": the path in the locale's
//     charset is MaxPathBytes() bytes or longer;
//   EArgumentException "Invalid characters in path": the path is empty or holds a NUL;
//   ENotSupportedException with the OS's text: the full path cannot be formed;
//   EDirectoryNotFoundException "The specified path was not found": the full path's
//     folder is not a folder;
//   EFileNotFoundException "The specified file was not found": no file at the path.
// ":" and "<>| are ordinary characters in POSIX names and pass.
void CheckRefreshPath(std::u16string_view path);

// The folder part of a full path: everything before its last "/", or "/" itself for an
// entry directly in the root folder. Empty when the path holds no "/".
std::u16string FolderOfFullPath(std::u16string_view fullPath);

}  // namespace tressik
