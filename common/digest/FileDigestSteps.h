#pragma once
// One file's digest in steps, for a digest computed elsewhere: the lanes of a digesting
// thread feed pieces of many files to one kernel. The open, the reads and the check that
// nobody wrote the file meanwhile are those of GetFileDigestIfExists, with the bytes
// handed to the caller piece by piece, so every promise of that digest holds here too:
// the name held and its type tested before anything is opened, the held file reopened,
// the lock, the stamp measured by the open and compared after the last piece, and the
// file closed when this object ends, on every path.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Bytes.h"
#include "FileHash.h"
#include "FileStream.h"

namespace tressik {

class TFileDigestSteps {
 public:
  // The existence test and the open in one: Exists() is false when path fails the test,
  // and nothing is open then. Raises EFOpenError as GetFileHash does. Given a folder, the
  // name is looked up in the folder it holds (platform::HeldFolder).
  explicit TFileDigestSteps(std::u16string_view path, platform::HeldFolder* folder = nullptr);
  TFileDigestSteps(const TFileDigestSteps&) = delete;
  TFileDigestSteps& operator=(const TFileDigestSteps&) = delete;

  bool Exists() const { return FExists; }

  // The next piece of the file, at most count bytes, into buffer; 0 once the whole file
  // has been delivered. A read that fails raises what GetFileHash raises for it:
  // EFOpenError with the sharing-violation text when the file changed meanwhile (a read
  // cut short by a writer), EReadError otherwise.
  std::size_t ReadPiece(uint8_t* buffer, std::size_t count);
  // The same without waiting for the disk: what memory holds of the piece (maybe fewer
  // bytes), or nothing when none of it is in memory yet; the system reads it meanwhile.
  std::optional<std::size_t> ReadPieceInMemory(uint8_t* buffer, std::size_t count);

  // Every byte the open measured has been delivered (never for a pseudo-file, whose end
  // only a read that delivers nothing tells).
  bool AtEnd() const { return !FStream.ReadsToEnd() && FDelivered >= FStream.OpenStamp().size; }

  // After the last piece, with the MD5 digest of all of them: the entry's outcome, once
  // the stamp after the reads matches the open's (EFOpenError when it does not, as in
  // GetFileHash). A kernel's pseudo-file has no stamp to compare: it is read to its end.
  TFileDigest Finish(const TBytes& digest) const;

  // Whether a read so far had to wait for the disk.
  bool WaitedForStorage() const { return FStream.ReadsThatWaited() > 0; }

 private:
  const std::u16string FPath;
  bool FExists = false;
  TFileStream FStream;  // after FExists, which its open sets
  int64_t FDelivered = 0;

  // The bytes left to deliver of a measured file, at most count.
  int64_t Wanted(std::size_t count) const;
  // A read that delivered less than the file's measured size: the writer's doing when the
  // stamp changed, else a failing read.
  [[noreturn]] void RaiseReadFailure() const;
};

}  // namespace tressik
