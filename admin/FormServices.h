#pragma once
// What the handlers take from the system, handed in so that a test can count the reads
// of each file and stand in for files that cannot be set up on disk.

#include <functional>
#include <string>
#include <string_view>

namespace tressik::admin {

struct TFormServices {
  // The full path of the running program's own file.
  std::function<std::u16string()> programPath;
  // The file existence test: an entry that is not a folder, links followed; "" fails.
  std::function<bool(std::u16string_view)> fileExists;
  // GetFileHash: the digest text of the whole file. Called from a worker thread while
  // the window stays alive, so it must not touch the widgets.
  std::function<std::u16string(std::u16string_view)> fileHash;

  // The real ones: OwnProgramPath, FileExists and GetFileHash.
  static TFormServices System();
};

}  // namespace tressik::admin
