#include "FileDigestSteps.h"

#include <algorithm>

#include "Errors.h"
#include "FileHashCheck.h"
#include "HashMessageDigest.h"

namespace tressik {

TFileDigestSteps::TFileDigestSteps(std::u16string_view path)
    : FPath(path), FStream(path, &FExists) {}

std::size_t TFileDigestSteps::ReadPiece(uint8_t* buffer, std::size_t count) {
  if (FStream.ReadsToEnd()) {
    // Read as GetFileHash reads it: until the end reports itself.
    const int64_t got = FStream.Read(buffer, static_cast<int64_t>(count));
    if (got == 0 && FStream.ReadFailed()) throw EReadError(std::u16string(kReadErrorText));
    return static_cast<std::size_t>(got);
  }
  const int64_t wanted =
      std::min<int64_t>(FStream.Size() - FDelivered, static_cast<int64_t>(count));
  if (wanted <= 0) return 0;
  try {
    FStream.ReadBuffer(buffer, wanted);
  } catch (const EReadError&) {
    // A file cut short by a writer is that writer's doing, not a failing disk.
    RaiseIfChanged(FStream.OpenStamp(), StampReaderOf(FStream), FPath);
    throw;
  }
  FDelivered += wanted;
  return static_cast<std::size_t>(wanted);
}

TFileDigest TFileDigestSteps::Finish(const TBytes& digest) const {
  if (!FStream.ReadsToEnd()) RaiseIfChanged(FStream.OpenStamp(), StampReaderOf(FStream), FPath);
  return TFileDigest{THashMessageDigest5().FormatDigest(digest), FStream.OpenStamp().id};
}

}  // namespace tressik
