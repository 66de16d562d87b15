#pragma once
// One digesting thread's MD5 lanes, each fed from a different entry of the window: the
// thread claims entries in list order into free lanes, reads a piece of each lane's file
// whenever its lane has absorbed the last one, and lets one kernel call advance all lanes
// at once. A lane whose file ends is finished and takes the next entry; a file that fails
// (to open, mid-read, or its stamp after the reads) ends its own entry with its own error
// and leaves the other lanes as they are. Each file goes through the steps of
// GetFileDigestIfExists (TFileDigestSteps), so its outcome is the one a digest in place
// gives, and it is closed before its entry is marked done. A large file left alone in the
// lanes, with nothing to claim, is read ahead on a thread of its own instead, and its
// pieces compressed where that thread put them.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "DigestWindow.h"
#include "FileDigestSteps.h"
#include "Md5Kernel.h"
#include "Md5LaneBuffers.h"
#include "Md5Lanes.h"
#include "Platform.h"

namespace tressik {

class TLaneDigester {
 public:
  // At most lanes of the kernel's lanes are used (each holds a file open), at least one.
  // Once cancelled is set, or the window closed, the entries under way stop within one
  // piece: their files are closed and their outcome is an error nobody reports.
  // afterDone, when given, runs on this thread each time it has marked entries done.
  TLaneDigester(TMd5Kernel kernel, std::size_t lanes, TDigestWindow& window,
                const std::atomic<bool>& cancelled, std::function<void()> afterDone = nullptr);
  TLaneDigester(const TLaneDigester&) = delete;
  TLaneDigester& operator=(const TLaneDigester&) = delete;

  // Digests the entries it can claim until every lane is empty and nothing is left to
  // claim, or the digests are stopped. Tells whether a read waited for the disk.
  bool DigestWhileClaimable();

 private:
  struct TEntry {
    int index = -1;
    std::unique_ptr<TFileDigestSteps> file;
    bool readAheadTried = false;  // once alone in the thread (DigestAlone)
  };

  bool Stopped() const;
  // Claims entries until one has a file to digest in the lane; false once none is left.
  bool Fill(std::size_t lane);
  // The next entry of the run claimed for the free lanes, claiming a new run when it is
  // used up; false when nothing is left to claim.
  bool NextClaimed(int& index);
  // The one busy lane, while nothing is left to claim, digested from large pieces read
  // ahead of it.
  void DigestAlone();
  void FeedFromMemory();
  // Gives the lane its file's next piece, or its end; false when the piece is not in
  // memory and the disk is not to be waited for.
  bool Feed(std::size_t lane, bool waitForDisk);
  // A lane whose digest is done: its entry's outcome.
  void Collect(std::size_t lane);
  // Closes the lane's file and keeps its entry's outcome for Publish.
  void End(std::size_t lane, std::optional<TFileDigest> digest, std::exception_ptr error);
  // Marks the entries ended so far done with their outcomes.
  void Publish();
  // The same at the end of a round that began at roundStart, once enough have ended or
  // the first would wait too long for the next round's end; before the thread may wait
  // (for the disk, for work) everything is published.
  void PublishEnough(std::chrono::steady_clock::time_point roundStart);
  static constexpr std::size_t kEndedToPublish = 16;
  static constexpr std::chrono::microseconds kHoldEndedAtMost{250};
  void StopAll();

  TDigestWindow& FWindow;
  const std::atomic<bool>& FCancelled;
  const std::function<void()> FAfterDone;
  // Neighbouring entries mostly share a folder: each name is looked up in it alone.
  platform::HeldFolder FFolder;
  TMd5Lanes FLanes;
  TMd5LaneBuffers FBuffers;
  std::vector<TEntry> FEntries;
  std::vector<TDigestWindow::TOutcome> FEnded;       // closed, not yet marked done
  std::chrono::steady_clock::time_point FHeldSince;  // when the first of them ended
  std::size_t FBusy = 0;
  bool FWaited = false;
  // Entries claimed together and not yet in a lane: FRunNext to FRunEnd - 1. Used up by
  // the lanes free when it was claimed, or ended by StopAll.
  int FRunNext = 0;
  int FRunEnd = 0;
};

}  // namespace tressik
