#pragma once
// What the handlers take from the system, handed in so that a test can count the reads
// of each file and stand in for files that cannot be set up on disk.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Platform.h"
#include "WorkProgress.h"

namespace tressik::admin {

// What the file existence test found: whether the entry counts as a file, and the size of
// a regular file when the test's own look at it measured one.
struct TFileFound {
  bool exists = false;
  std::optional<std::int64_t> size;

  // Implicit on purpose: a test that tells existence alone (a bool) leaves the size
  // unknown, and every file it finds is digested on the worker.
  TFileFound(bool AExists) : exists(AExists) {}
  TFileFound(bool AExists, std::optional<std::int64_t> ASize) : exists(AExists), size(ASize) {}
  explicit operator bool() const { return exists; }
};

// A digest, and the stamp of the file it read when the digest can vouch for it (the file
// was found unchanged from the open to the end of the read).
struct TDigestRead {
  std::u16string text;
  std::optional<platform::FileStamp> stamp;

  // Implicit on purpose: a digest that tells no stamp is never taken for a later look at
  // the file, so a test's digest of text alone is read afresh every time.
  TDigestRead(std::u16string AText) : text(std::move(AText)) {}
  TDigestRead(std::u16string AText, std::optional<platform::FileStamp> AStamp)
      : text(std::move(AText)), stamp(AStamp) {}
};

struct TFormServices {
  // The full path of the running program's own file.
  std::function<std::u16string()> programPath;
  // The file existence test: an entry that is not a folder, links followed; "" fails.
  // It may tell the size of a present regular file, which costs it nothing extra.
  std::function<TFileFound(std::u16string_view)> fileExists;
  // GetFileHash: the digest text of the whole file. Called from a worker thread while
  // the window stays alive (or, for a file known to be small, on the window's thread),
  // so it must not touch the widgets.
  // It tells the stamp of the file it read, where it can, and publishes into the counter
  // the file's size and the bytes read so far, cheaply (one relaxed store per piece).
  std::function<TDigestRead(std::u16string_view, TReadCounter&)> fileHash;
  // The stamp of the file at path as it is now, measured without reading it (an open that
  // reads nothing), or nothing when it cannot be told: a verification pass that starts
  // over takes an earlier pass's digest of a file whose stamp has not moved since.
  std::function<std::optional<platform::FileStamp>(std::u16string_view)> fileStamp;
  // Which file the path leads to, with its size and last-write time (exists false when
  // nothing is there), or nothing when the system cannot tell: a save compares it with
  // what the window last loaded or saved, to find another program's changes.
  std::function<std::optional<platform::FileIdentity>(std::u16string_view)> fileIdentity;

  // The real ones: OwnProgramPath, FileExists (with the size), GetFileDigest, the stamp
  // of an open and GetFileIdentity.
  static TFormServices System();
};

}  // namespace tressik::admin
