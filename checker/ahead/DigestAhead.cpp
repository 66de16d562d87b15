#include "DigestAhead.h"

#include <algorithm>
#include <memory>

#include "DigestCrew.h"
#include "FileHash.h"
#include "FileStream.h"
#include "Hash.h"
#include "Md5Lanes.h"
#include "ReadAheadWhenSlow.h"

namespace tressik {

namespace {

// A reading thread pays for itself over many pieces, not over a few.
constexpr int64_t kReadAheadFrom = 8 * kReadPieceSize;

// The window's size: none when nothing runs ahead.
int WindowSize(int count, const TDigestCrew& crew) {
  return crew.workers > 0 && count >= 2 ? crew.window : 0;
}

// The kernel's lanes, as TMd5Lanes counts them, for sizing the crew.
std::size_t LanesOf(std::optional<TMd5Kernel> kernel) {
  return kernel ? TMd5Lanes(*kernel).LaneCount() : 0;
}

}  // namespace

int TDigestAhead::WindowFor(unsigned processors, std::optional<TMd5Kernel> kernel) {
  return DigestCrewFor(processors, LanesOf(kernel)).window;
}

TDigestAhead::TDigestAhead(int count, TPathOf pathOf, unsigned processors,
                           std::optional<TMd5Kernel> kernel)
    : FCount(count),
      FPathOf(std::move(pathOf)),
      FCrew(DigestCrewFor(processors, processors >= 2 ? LanesOf(kernel) : 0)),
      FReadAhead(processors >= 2),
      FWindow(WindowSize(count, FCrew)),
      FThreads(
          FWindow,
          [this](const std::u16string& path, bool& waited) { return Digest(path, waited); },
          FCrew.lanes > 0 ? std::optional<TLaneUse>(TLaneUse{*kernel, FCrew.lanes, &FCancelled})
                          : std::nullopt) {
  if (FWindow.Size() > 0) FThreads.Start(FCrew.workers, FCrew.spares);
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
    if (FCrew.lanes == 0 && FWindow.TryClaim(other)) {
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
