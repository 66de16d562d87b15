#include "LaneDigester.h"

#include <algorithm>
#include <utility>

#include "Bytes.h"
#include "ReadAheadStream.h"
#include "StopBetweenPieces.h"

namespace tressik {

namespace {

// The piece read into a lane at a time. A cached piece costs its copy and a system call
// around it; at 16 KiB the call cost about as much as the copy. At 64 KiB it is a quarter
// of it, and a thread's buffers (1.5 MiB for AVX2's 24 lanes, 2 MiB for AVX-512's 32)
// still stay far below the checker's memory bound. Larger pieces gained little more.
constexpr std::size_t kLanePieceSize = 64 * 1024;

// Left of a file, at least, for a lane alone in its thread to have it read ahead: a
// reading thread pays for itself over several of its pieces, not over one.
constexpr int64_t kAloneFrom = 4 * kLoneReadAheadPiece;

}  // namespace

TLaneDigester::TLaneDigester(TMd5Kernel kernel, std::size_t lanes, TDigestWindow& window,
                             const std::atomic<bool>& cancelled, std::function<void()> afterDone)
    : FWindow(window),
      FCancelled(cancelled),
      FAfterDone(std::move(afterDone)),
      FLanes(kernel),
      FBuffers(std::clamp<std::size_t>(lanes, 1, FLanes.LaneCount()), kLanePieceSize),
      FEntries(FBuffers.LaneCount()) {
  // Never more than kEndedToPublish and one per lane between two calls of Publish: keeping
  // them allocates nothing.
  FEnded.reserve(kEndedToPublish + FEntries.size());
}

bool TLaneDigester::Stopped() const {
  return FCancelled.load(std::memory_order_relaxed) || FWindow.Closed();
}

bool TLaneDigester::DigestWhileClaimable() {
  FWaited = false;
  bool claimable = true;
  for (;;) {
    for (std::size_t lane = 0; claimable && lane < FEntries.size(); ++lane) {
      if (FEntries[lane].file == nullptr) claimable = Fill(lane);
    }
    if (FBusy == 0) {
      Publish();
      return FWaited;
    }
    if (Stopped()) {
      StopAll();
      Publish();
      return FWaited;
    }
    if (FBusy == 1 && !claimable) DigestAlone();
    const auto roundStart = std::chrono::steady_clock::now();
    FeedFromMemory();
    FLanes.Compress();
    for (std::size_t lane = 0; lane < FEntries.size(); ++lane) {
      if (FEntries[lane].file != nullptr && FLanes.State(lane) == TMd5Lanes::TLaneState::Done) {
        Collect(lane);
      }
    }
    PublishEnough(roundStart);
    // Entries handed out meanwhile fill the lanes freed.
    claimable = true;
  }
}

// A lane alone in its thread with nothing left to claim (the last large file of a set, or
// one that holds the reporting back): its file is read ahead on a thread of its own, in
// large pieces, and each piece is compressed where that thread put it, on one chain, so
// that this processor does nothing but compress. Between pieces it looks whether the
// digests are still wanted, and whether entries wait to be claimed: those fill the other
// lanes again, while the file goes on through its reading thread. A piece the reader
// cannot lend (it ended early, its read failed) is left to the ordinary path, which meets
// the failure the way every lane does.
void TLaneDigester::DigestAlone() {
  std::size_t lane = 0;
  while (FEntries[lane].file == nullptr) ++lane;
  TEntry& entry = FEntries[lane];
  if (FLanes.State(lane) != TMd5Lanes::TLaneState::Open || FLanes.Waiting(lane)) return;
  if (!entry.readAheadTried) {
    if (entry.file->Left() < kAloneFrom) return;
    entry.readAheadTried = true;
    entry.file->ReadThrough(
        [this](TFileStream& file) { return TryReadAhead(file, FCancelled, kLoneReadAheadPiece); });
  }
  if (!entry.file->ReadsThrough()) return;
  // The entries ended before are not to wait for the whole file.
  Publish();
  std::exception_ptr error;
  try {
    while (!entry.file->AtEnd() && !Stopped() && FWindow.Unclaimed() == 0) {
      std::size_t got = 0;
      const uint8_t* piece = entry.file->ViewPiece(kLoneReadAheadPiece, got);
      if (piece == nullptr) return;
      FLanes.Update(lane, piece, got);
      // The piece is lent until the next read: every block of it is absorbed first.
      FLanes.CompressAll();
    }
    return;
  } catch (...) {
    error = std::current_exception();
  }
  FLanes.Abandon(lane);
  End(lane, std::nullopt, std::move(error));
}

// Every lane that has absorbed its last piece gets the next one from memory; a lane whose
// file is not in memory yet waits for the disk while the others go on. Only when every
// lane waits for the disk does the thread wait, for the earliest entry among them: the
// one the reporting reaches first.
void TLaneDigester::FeedFromMemory() {
  std::optional<std::size_t> earliest;
  std::size_t ready = 0;
  for (std::size_t lane = 0; lane < FEntries.size(); ++lane) {
    if (FEntries[lane].file == nullptr) continue;
    if (FLanes.State(lane) != TMd5Lanes::TLaneState::Open || FLanes.Waiting(lane)) {
      ++ready;
    } else if (Feed(lane, false)) {
      ++ready;
    } else if (!earliest || FEntries[lane].index < FEntries[*earliest].index) {
      earliest = lane;
    }
  }
  if (ready == 0 && earliest) {
    // Nothing ended waits for this thread's disk.
    Publish();
    Feed(*earliest, true);
  }
}

// An outcome is published only once the catch block that took its error has ended: the
// exception's last reference may then be dropped on either thread.
bool TLaneDigester::Fill(std::size_t lane) {
  int index;
  while (NextClaimed(index)) {
    std::exception_ptr error;
    try {
      auto file = std::make_unique<TFileDigestSteps>(FWindow.ClaimedPath(index), &FFolder);
      if (file->Exists()) {
        FLanes.Start(lane);
        FEntries[lane] = TEntry{index, std::move(file)};
        ++FBusy;
        return true;
      }
    } catch (...) {
      error = std::current_exception();
    }
    FWindow.Complete(index, std::nullopt, std::move(error));
    if (FAfterDone) FAfterDone();
  }
  return false;
}

// A run is never longer than the lanes free: each of them takes one entry of it at least,
// so the run is used up by the time they are filled. Nor does it take more than half of
// what waits: with few entries left, another thread's lanes get their share, where one
// thread taking them all would digest them on its processor alone.
bool TLaneDigester::NextClaimed(int& index) {
  if (FRunNext == FRunEnd) {
    int first;
    int count;
    const int free = static_cast<int>(FEntries.size() - FBusy);
    const int share = std::max(1, (FWindow.Unclaimed() + 1) / 2);
    if (!FWindow.TryClaimRun(std::min(free, share), first, count)) return false;
    FRunNext = first;
    FRunEnd = first + count;
  }
  index = FRunNext++;
  return true;
}

// The piece stays untouched until the lane has absorbed it: the lane is fed again only
// once it no longer waits. False when the piece is not in memory and waitForDisk is not
// set: the lane stays as it is.
bool TLaneDigester::Feed(std::size_t lane, bool waitForDisk) {
  TFileDigestSteps& file = *FEntries[lane].file;
  std::exception_ptr error;
  try {
    if (!file.AtEnd()) {
      uint8_t* const piece = FBuffers.Piece(lane);
      const std::optional<std::size_t> got =
          waitForDisk ? file.ReadPiece(piece, FBuffers.PieceSize())
                      : file.ReadPieceInMemory(piece, FBuffers.PieceSize());
      if (!got) return false;
      if (*got > 0) {
        FLanes.Update(lane, piece, *got);
        // The end waits for the lane to absorb the blocks it holds.
        if (!file.AtEnd() || FLanes.Waiting(lane)) return true;
      }
    }
    FLanes.Finish(lane);
    return true;
  } catch (...) {
    error = std::current_exception();
  }
  FLanes.Abandon(lane);
  End(lane, std::nullopt, std::move(error));
  return true;
}

void TLaneDigester::Collect(std::size_t lane) {
  const TMd5Digest digest = FLanes.Digest(lane);
  std::optional<TFileDigest> outcome;
  std::exception_ptr error;
  try {
    outcome = FEntries[lane].file->Finish(TBytes(digest.begin(), digest.end()));
  } catch (...) {
    error = std::current_exception();
  }
  End(lane, std::move(outcome), std::move(error));
}

void TLaneDigester::End(std::size_t lane, std::optional<TFileDigest> digest,
                        std::exception_ptr error) {
  TEntry entry = std::move(FEntries[lane]);
  FEntries[lane] = TEntry{};
  --FBusy;
  entry.file->EndReadThrough();
  if (entry.file->WaitedForStorage()) FWaited = true;
  entry.file.reset();
  if (FEnded.empty()) FHeldSince = std::chrono::steady_clock::now();
  FEnded.push_back(TDigestWindow::TOutcome{entry.index, std::move(digest), std::move(error)});
}

// Each wake-up of the reporting thread takes its processor from a digesting thread for a
// while: with few lanes (the scalar kernel's three), a round's ended entries are kept
// until there are enough of them, but only while one more round like the last one keeps
// them within kHoldEndedAtMost: the reporting keeps pace, also when rounds are long.
void TLaneDigester::PublishEnough(std::chrono::steady_clock::time_point roundStart) {
  if (FEnded.empty()) return;
  // A round of many lanes ends enough entries at once when they are small.
  if (FEntries.size() >= kEndedToPublish) {
    Publish();
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  if (FEnded.size() < kEndedToPublish &&
      (now - FHeldSince) + (now - roundStart) < kHoldEndedAtMost) {
    return;
  }
  Publish();
}

// The entries ended since the last call marked done together before anyone is woken or
// decides them: whoever looks finds them all done instead of stopping again at each. The
// order of the marks does not matter: a thread deciding meanwhile stops at the first not
// yet marked, and this one decides the rest (afterDone) once all are.
void TLaneDigester::Publish() {
  if (FEnded.empty()) return;
  FWindow.CompleteAll(FEnded);
  FEnded.clear();
  if (FAfterDone) FAfterDone();
}

void TLaneDigester::StopAll() {
  for (; FRunNext < FRunEnd; ++FRunNext) {
    FEnded.push_back(
        TDigestWindow::TOutcome{FRunNext, std::nullopt, std::make_exception_ptr(TDigestStopped{})});
  }
  for (std::size_t lane = 0; lane < FEntries.size(); ++lane) {
    if (FEntries[lane].file == nullptr) continue;
    FLanes.Abandon(lane);
    End(lane, std::nullopt, std::make_exception_ptr(TDigestStopped{}));
  }
}

}  // namespace tressik
