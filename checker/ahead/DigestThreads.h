#pragma once
// The threads that digest the window's entries besides the reporting thread, and when
// each of them works, sleeps, wakes and parks:
// - workers work always: each claims the next entry handed out and digests it, and sleeps
//   only when nothing is handed out. The reporting thread wakes them once half a window
//   waits for them (or the list's last entries do), not for every entry: each wake-up
//   costs a trip through the system, and meanwhile it digests what waits itself.
// - spares work only while the files come from the disk: parked from the start, woken by
//   any read that waited for the disk, they work as workers do until they meet a run of
//   files in memory, and park again.
// A thread sleeps, and must be woken through the system, only when there is nothing at all
// for it to do.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "DigestWindow.h"
#include "LaneDigester.h"
#include "Md5Kernel.h"
#include "Sleepers.h"

namespace tressik {

// How the workers digest in MD5 lanes (TLaneDigester): the kernel, the lanes each uses,
// and what tells them the digests are no longer wanted.
struct TLaneUse {
  TMd5Kernel kernel = TMd5Kernel::Scalar;
  std::size_t lanes = 1;
  const std::atomic<bool>* cancelled = nullptr;
};

class TDigestThreads {
 public:
  // Each entry is digested with digestOf, or, given lanes, the workers digest theirs in
  // lanes, several at once (the spares still one at a time, as they mostly wait).
  // afterDone runs on the thread that marked entries done, after it did: once per entry
  // digested alone, once per batch in lanes.
  TDigestThreads(TDigestWindow& window, TDigestWindow::TDigestOf digestOf,
                 std::optional<TLaneUse> lanes = std::nullopt,
                 std::function<void()> afterDone = nullptr);
  // Stop.
  ~TDigestThreads();
  TDigestThreads(const TDigestThreads&) = delete;
  TDigestThreads& operator=(const TDigestThreads&) = delete;

  // As many of each as the system gives; with none at all, nothing runs.
  void Start(unsigned workers, unsigned spares);
  bool Running() const { return !FThreads.empty(); }
  // Closes the window, wakes every thread and waits until all have ended.
  void Stop();

  // The reporting thread, after it handed out more entries; last: the list's last ones.
  void HandedOut(bool last);
  // Digests a claimed entry on the calling thread, the reporting one included; a read that
  // waited for the disk wakes the spares. Tells whether one did.
  bool DigestEntry(int index);

 private:
  void Work();
  // Nothing when the workers digest one entry at a time, or the lanes cannot be had.
  std::unique_ptr<TLaneDigester> MakeLanes();
  void WakeSparesAfterWait();
  bool SleepUntilWork();
  void WorkWhileSlow();
  bool ParkSpare(unsigned& seen);

  TDigestWindow& FWindow;
  const TDigestWindow::TDigestOf FDigestOf;
  const std::optional<TLaneUse> FLanes;
  const std::function<void()> FAfterDone;
  std::vector<std::thread> FThreads;

  // Threads asleep, each kind counted apart: the one that makes work or meets the disk goes
  // through the lock to wake them only when one is there.
  alignas(64) std::atomic<int> FIdleWorkers{0};
  TSleepers FWorkersAsleep;
  // Each read that waited for the disk while a spare was parked counts one more.
  alignas(64) std::atomic<int> FParkedSpares{0};
  std::atomic<unsigned> FSlowReads{0};
  TSleepers FSparesParked;
};

}  // namespace tressik
