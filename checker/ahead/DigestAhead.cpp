#include "DigestAhead.h"

#include <algorithm>
#include <memory>

#include "DigestCrew.h"
#include "FileHash.h"
#include "FileStream.h"
#include "Hash.h"
#include "ReadAheadWhenSlow.h"

namespace tressik {

namespace {

// A reading thread pays for itself over many pieces, not over a few.
constexpr int64_t kReadAheadFrom = 8 * kReadPieceSize;

// The window's size: none when nothing runs ahead.
int WindowSize(int count, const TDigestCrew& crew) {
  return crew.workers > 0 && count >= 2 ? crew.window : 0;
}

}  // namespace

int TDigestAhead::WindowFor(unsigned processors) {
  return DigestCrewFor(processors).window;
}

TDigestAhead::TDigestAhead(int count, TPathOf pathOf, unsigned processors)
    : FCount(count),
      FPathOf(std::move(pathOf)),
      FReadAhead(processors >= 2),
      FWindow(WindowSize(count, DigestCrewFor(processors))),
      FThreads(FWindow,
               [this](const std::u16string& path, bool& waited) { return Digest(path, waited); }) {
  const TDigestCrew crew = DigestCrewFor(processors);
  if (FWindow.Size() > 0) FThreads.Start(crew.workers, crew.spares);
}

TDigestAhead::~TDigestAhead() {
  FCancelled.store(true, std::memory_order_relaxed);
  FThreads.Stop();
}

// The reporting thread digests whatever is waiting before it sleeps; it sleeps only on an
// entry that another thread is digesting.
std::optional<TFileDigest> TDigestAhead::Take(int index) {
  if (!FThreads.Running()) {
    bool waited;
    return Digest(FPathOf(index), waited);
  }
  const int end = std::min(FCount, index + FWindow.Size());
  if (FWindow.HandOutUpTo(end, FPathOf)) FThreads.HandedOut(end == FCount);
  while (!FWindow.IsDone(index)) {
    int other;
    if (FWindow.TryClaim(other)) {
      FThreads.DigestEntry(other);
    } else {
      FWindow.SleepUntilDone(index);
    }
  }
  return FWindow.Take(index);
}

std::optional<TFileDigest> TDigestAhead::Digest(const std::u16string& path, bool& waited) {
  if (!FReadAhead) return GetFileDigestIfExists(path, nullptr, &waited);
  return GetFileDigestIfExists(
      path,
      [this](TFileStream& file) -> std::unique_ptr<TStream> {
        if (file.Size() < kReadAheadFrom) return nullptr;
        return std::make_unique<TReadAheadWhenSlow>(file, FCancelled);
      },
      &waited);
}

}  // namespace tressik
