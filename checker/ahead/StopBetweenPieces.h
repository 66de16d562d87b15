#pragma once
// A file read for a digest that asks, before each piece, whether the digest is still
// wanted: once the walk has ended, a later entry's digest stops within one piece instead
// of reading a large file to its end for an outcome nobody takes.

#include <cstdint>
#include <functional>
#include <memory>

#include "Stream.h"

namespace tressik {

// Raised out of a digest that was stopped; its outcome is never reported.
struct TDigestStopped {};

class TStopBetweenPieces final : public TStream {
 public:
  // True once the digest is no longer wanted.
  using TStop = std::function<bool()>;

  // Reads through, a stream over file (one that reads ahead, say), or file itself when
  // through is empty; raises TDigestStopped at the next piece once stop says so.
  TStopBetweenPieces(TStream& file, std::unique_ptr<TStream> through, TStop stop);

  int64_t Read(void* buffer, int64_t count) override;
  const uint8_t* ViewBuffer(int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override { return FSource.Seek(offset, origin); }
  int64_t Size() override { return FSource.Size(); }

 private:
  void StopIfAsked() const;

  const std::unique_ptr<TStream> FThrough;
  TStream& FSource;
  const TStop FStop;
};

}  // namespace tressik
