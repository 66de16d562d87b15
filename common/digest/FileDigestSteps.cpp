#include "FileDigestSteps.h"

#include <algorithm>

#include "Errors.h"
#include "FileHashCheck.h"
#include "HashMessageDigest.h"

namespace tressik {

TFileDigestSteps::TFileDigestSteps(std::u16string_view path, platform::HeldFolder* folder)
    : FPath(path), FStream(path, &FExists, folder) {}

int64_t TFileDigestSteps::Wanted(std::size_t count) const {
  return std::min<int64_t>(FStream.OpenStamp().size - FDelivered, static_cast<int64_t>(count));
}

void TFileDigestSteps::RaiseReadFailure() const {
  // A file cut short by a writer is that writer's doing, not a failing disk.
  RaiseIfChanged(FStream.OpenStamp(), StampReaderOf(FStream), FPath);
  throw EReadError(std::u16string(kReadErrorText));
}

std::size_t TFileDigestSteps::ReadPiece(uint8_t* buffer, std::size_t count) {
  if (FStream.ReadsToEnd()) {
    // Read as GetFileHash reads it: until the end reports itself.
    const int64_t got = FStream.Read(buffer, static_cast<int64_t>(count));
    if (got == 0 && FStream.ReadFailed()) throw EReadError(std::u16string(kReadErrorText));
    return static_cast<std::size_t>(got);
  }
  const int64_t wanted = Wanted(count);
  if (wanted <= 0) return 0;
  try {
    FStream.ReadBuffer(buffer, wanted);
  } catch (const EReadError&) {
    RaiseReadFailure();
  }
  FDelivered += wanted;
  return static_cast<std::size_t>(wanted);
}

std::optional<std::size_t> TFileDigestSteps::ReadPieceInMemory(uint8_t* buffer, std::size_t count) {
  // A pseudo-file is made as it is read: no disk to wait for.
  if (FStream.ReadsToEnd()) return ReadPiece(buffer, count);
  const int64_t wanted = Wanted(count);
  if (wanted <= 0) return 0;
  const int64_t got = FStream.ReadIfInMemory(buffer, wanted);
  if (got == platform::File::kNotInMemory) return std::nullopt;
  if (got <= 0) RaiseReadFailure();
  FDelivered += got;
  return static_cast<std::size_t>(got);
}

TFileDigest TFileDigestSteps::Finish(const TBytes& digest) const {
  // A file read to its end has no stamp that vouches for its content.
  std::optional<platform::FileStamp> stamp;
  if (!FStream.ReadsToEnd()) {
    RaiseIfChanged(FStream.OpenStamp(), StampReaderOf(FStream), FPath);
    stamp = FStream.OpenStamp();
  }
  return TFileDigest{THashMessageDigest5().FormatDigest(digest), FStream.OpenStamp().id, stamp};
}

}  // namespace tressik
