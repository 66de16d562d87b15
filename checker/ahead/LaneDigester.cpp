#include "LaneDigester.h"

#include <algorithm>

#include "Bytes.h"

namespace tressik {

namespace {

// The outcome of an entry whose digest was stopped: the walk that wanted it has ended.
struct TLaneStopped {};

}  // namespace

TLaneDigester::TLaneDigester(TMd5Kernel kernel, std::size_t lanes, TDigestWindow& window,
                             const std::atomic<bool>& cancelled)
    : FWindow(window),
      FCancelled(cancelled),
      FLanes(kernel),
      FBuffers(std::clamp<std::size_t>(lanes, 1, FLanes.LaneCount())),
      FEntries(FBuffers.LaneCount()) {}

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
    if (FBusy == 0) return FWaited;
    if (Stopped()) {
      StopAll();
      return FWaited;
    }
    for (std::size_t lane = 0; lane < FEntries.size(); ++lane) {
      if (FEntries[lane].file != nullptr && FLanes.State(lane) == TMd5Lanes::TLaneState::Open &&
          !FLanes.Waiting(lane)) {
        Feed(lane);
      }
    }
    FLanes.Compress();
    for (std::size_t lane = 0; lane < FEntries.size(); ++lane) {
      if (FEntries[lane].file != nullptr && FLanes.State(lane) == TMd5Lanes::TLaneState::Done) {
        Collect(lane);
      }
    }
    // Entries handed out meanwhile fill the lanes freed.
    claimable = true;
  }
}

bool TLaneDigester::Fill(std::size_t lane) {
  int index;
  while (FWindow.TryClaim(index)) {
    try {
      auto file = std::make_unique<TFileDigestSteps>(FWindow.ClaimedPath(index));
      if (!file->Exists()) {
        FWindow.Complete(index, std::nullopt, nullptr);
        continue;
      }
      FLanes.Start(lane);
      FEntries[lane] = TEntry{index, std::move(file)};
      ++FBusy;
      return true;
    } catch (...) {
      FWindow.Complete(index, std::nullopt, std::current_exception());
    }
  }
  return false;
}

// The piece stays untouched until the lane has absorbed it: the lane is fed again only
// once it no longer waits.
void TLaneDigester::Feed(std::size_t lane) {
  TFileDigestSteps& file = *FEntries[lane].file;
  try {
    if (!file.AtEnd()) {
      uint8_t* const piece = FBuffers.Piece(lane);
      const std::size_t got = file.ReadPiece(piece, FBuffers.PieceSize());
      if (got > 0) {
        FLanes.Update(lane, piece, got);
        // The end waits for the lane to absorb the blocks it holds.
        if (!file.AtEnd() || FLanes.Waiting(lane)) return;
      }
    }
    FLanes.Finish(lane);
  } catch (...) {
    FLanes.Abandon(lane);
    End(lane, std::nullopt, std::current_exception());
  }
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
  if (entry.file->WaitedForStorage()) FWaited = true;
  entry.file.reset();
  FWindow.Complete(entry.index, std::move(digest), std::move(error));
}

void TLaneDigester::StopAll() {
  for (std::size_t lane = 0; lane < FEntries.size(); ++lane) {
    if (FEntries[lane].file == nullptr) continue;
    FLanes.Abandon(lane);
    End(lane, std::nullopt, std::make_exception_ptr(TLaneStopped{}));
  }
}

}  // namespace tressik
