#include "DigestAhead.h"

#include <algorithm>
#include <memory>

#include "DigestCrew.h"
#include "FileHash.h"
#include "FileStream.h"
#include "Hash.h"
#include "Md5Lanes.h"
#include "ReadAheadStream.h"
#include "ReadAheadWhenSlow.h"
#include "StopBetweenPieces.h"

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
    : TDigestAhead(
          count, [pathOf = std::move(pathOf)](int i, std::u16string& path) { path = pathOf(i); },
          processors, kernel) {}

TDigestAhead::TDigestAhead(int count, TPathInto pathInto, unsigned processors,
                           std::optional<TMd5Kernel> kernel)
    : FCount(count),
      FPathOf(std::move(pathInto)),
      FCrew(DigestCrewFor(processors, processors >= 2 ? LanesOf(kernel) : 0)),
      FReadAhead(processors >= 2),
      FWindow(WindowSize(count, FCrew)),
      FThreads(
          FWindow,
          [this](const std::u16string& path, bool& waited) { return Digest(path, waited); },
          FCrew.lanes > 0 ? std::optional<TLaneUse>(TLaneUse{*kernel, FCrew.lanes, &FCancelled})
                          : std::nullopt,
          [this] { DecideWhileAway(); }) {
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
    FPathOf(index, FPath);
    return Digest(FPath, waited);
  }
  HandOut(index);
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

void TDigestAhead::Walk(TReporting& reporting) {
  struct TWalking {
    TDigestAhead& ahead;
    ~TWalking() { ahead.FReporting = nullptr; }
  } walking{*this};
  FReporting = &reporting;
  if (!FThreads.Running()) {
    WalkInPlace(reporting);
    return;
  }
  if (FCount > 0) reporting.Begin(0);
  while (FNext < FCount && !FWalkEnded) {
    const int index = FNext;
    HandOut(index);
    if (!FWindow.IsDone(index)) {
      reporting.Idle();
      if (FCrew.lanes > 0) {
        SleepWhileOthersDecide();
      } else {
        AwaitOrHelp(index);
      }
    }
    // The entry may have been decided meanwhile, while the reporting thread was away.
    if (!FWalkEnded && FNext == index) DecideNext();
  }
  if (FWalkError) std::rethrow_exception(FWalkError);
}

// Nobody digests ahead: each entry where it is decided, and nothing runs meanwhile.
void TDigestAhead::WalkInPlace(TReporting& reporting) {
  for (int index = 0; index < FCount; ++index) {
    reporting.Begin(index);
    reporting.Idle();
    FNext = index;
    FPathOf(index, FPath);
    bool waited;
    if (!reporting.Decide(index, [&] { return Digest(FPath, waited); })) return;
  }
}

void TDigestAhead::HandOut(int from) {
  const int end = std::min(FCount, from + FWindow.Size());
  if (FWindow.HandOutUpTo(end, FPathOf)) FThreads.HandedOut(end == FCount);
}

// Until the entry is done, the reporting thread digests the entries that nobody has
// claimed (not when the workers digest in lanes: they are faster, and it only waits); it
// returns early once the entry was decided while it was away, or the walk has ended.
void TDigestAhead::AwaitOrHelp(int index) {
  while (FNext == index && !FWalkEnded && !FWindow.IsDone(index)) {
    int other;
    if (FCrew.lanes > 0 || !FWindow.TryClaim(other)) {
      FWindow.SleepUntilDone(index);
    } else if (other == index) {
      FThreads.DigestEntry(other);
    } else {
      DigestLaterEntry(other);
    }
  }
}

// A sleep and a wake-up per entry the lanes finish, and the other thread's processor taken
// for each, would cost more than the deciding itself: the threads that finish entries
// decide them, each handing out what follows, and the reporting thread wakes once, when
// every entry is decided or the walk has ended.
void TDigestAhead::SleepWhileOthersDecide() {
  FAwayAt = FCount;
  FRoleFree.store(true);
  DecideWhileAway();
  FReportingAsleep.SleepUntil([this] { return FWalkEnded || FNext >= FCount; });
  for (bool free = true; !FRoleFree.compare_exchange_weak(free, false); free = true) {
    std::this_thread::yield();
  }
  FAwayAt = -1;
}

// The role is given up for the digest and taken back after it. An entry done in between
// by a thread that found the role still taken is looked at once the role is free.
void TDigestAhead::DigestLaterEntry(int other) {
  FAwayAt = other;
  FRoleFree.store(true);
  DecideWhileAway();
  FThreads.DigestEntry(other);
  for (bool free = true; !FRoleFree.compare_exchange_weak(free, false); free = true) {
    std::this_thread::yield();
  }
  FAwayAt = -1;
}

void TDigestAhead::DecideNext() {
  const int index = FNext;
  FNext = index + 1;
  if (!FReporting->Decide(index, [this, index] { return FWindow.Take(index); })) {
    EndWalk();
    return;
  }
  if (FNext < FCount) FReporting->Begin(FNext);
}

void TDigestAhead::EndWalk() {
  FWalkEnded = true;
  FCancelled.store(true, std::memory_order_relaxed);
}

// Whoever holds the role releases it, then looks again when it stopped at an entry not yet
// done: another thread that finished that one while the role was held left it to the
// holder.
bool TDigestAhead::DecideWhileAway() {
  for (;;) {
    if (!FRoleFree.load() || FWalkEnded || FNext >= FCount || !FWindow.IsDone(FNext)) {
      return FWalkEnded;
    }
    bool free = true;
    if (!FRoleFree.compare_exchange_strong(free, false)) return FWalkEnded;
    const bool stoppedBeforeAway = DecideReady();
    FRoleFree.store(true);
    if (!stoppedBeforeAway) return FWalkEnded;
  }
}

// Whatever the reporting raises here is kept for Walk to raise, and ends the walk, which
// stops the reporting thread's digest too. True when it stopped at an entry before the
// reporting thread's own that is not done yet.
bool TDigestAhead::DecideReady() {
  bool decided = false;
  try {
    while (!FWalkEnded && FNext < FAwayAt && FWindow.IsDone(FNext)) {
      DecideNext();
      decided = true;
    }
    if (decided && !FWalkEnded) {
      HandOut(FNext);
      FReporting->Idle();
    }
  } catch (...) {
    FWalkError = std::current_exception();
    EndWalk();
  }
  if (FWalkEnded || FNext >= FCount) FReportingAsleep.Wake();
  return !FWalkEnded && FNext < FAwayAt;
}

// Between the pieces of a file, a digest asks whether it is still wanted: on another
// thread until the walk has ended; on the reporting thread, which meanwhile decides the
// entries before its own when it is away, until that ends the walk. A file of one piece
// has nothing in between.
std::optional<TFileDigest> TDigestAhead::Digest(const std::u16string& path, bool& waited) {
  TStopBetweenPieces::TStop stop;
  if (std::this_thread::get_id() == FReportingThread) {
    stop = [this] { return DecideWhileAway(); };
  } else {
    stop = [this] { return FCancelled.load(std::memory_order_relaxed); };
  }
  return GetFileDigestIfExists(
      path,
      [&](TFileStream& file) -> std::unique_ptr<TStream> {
        const bool measured = !file.ReadsToEnd();
        if (measured && file.Size() <= kReadPieceSize) return nullptr;
        std::unique_ptr<TStream> ahead;
        if (FReadAhead && measured && file.Size() >= kReadAheadFrom) {
          // With nothing else digested, the other processors are free for a reading thread.
          ahead = FThreads.Running() ? std::make_unique<TReadAheadWhenSlow>(file, FCancelled)
                                     : TryReadAhead(file, FCancelled, kLoneReadAheadPiece);
        }
        return std::make_unique<TStopBetweenPieces>(file, std::move(ahead), stop);
      },
      &waited);
}

}  // namespace tressik
