#pragma once
// Digests the listed files ahead of the entry being reported, on several threads, while
// the run reports them one by one in list order exactly as before.
//
// Only a bounded window of entries is ever handed out: when the reported entry ends the
// run, at most that window's worth of later files have been opened, however long the
// list. The paths are taken on the reporting thread, so the hash list is never read by
// two threads. A worker never reports anything: its outcome, the digest or the error it
// raised, waits in the entry's slot until the reporting reaches that entry.
//
// A cached small file costs about as much to hand over as to digest, so handing over is
// kept off the common path: the workers claim entries by counting, without a lock; the
// reporting thread digests entries itself rather than wait for one; and a thread sleeps
// (and must be woken through the system) only when there is nothing at all to do.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tressik {

class TDigestAhead {
 public:
  // The path of entry i, asked for on the thread that calls Take.
  using TPathOf = std::function<std::u16string(int index)>;

  // Entries 0 to count - 1, for a machine with processors processors. With fewer than 2
  // nothing runs ahead: every Take digests its own entry on the caller's thread, as a run
  // without this class would. With more, a large file that comes from the disk is also
  // read on a thread of its own ahead of its digest.
  TDigestAhead(int count, TPathOf pathOf, unsigned processors);
  // Entries not yet started are dropped; those under way end (large files stop reading
  // early) and every file is closed before this returns.
  ~TDigestAhead();
  TDigestAhead(const TDigestAhead&) = delete;
  TDigestAhead& operator=(const TDigestAhead&) = delete;

  // What GetFileHashIfExists gives for entry index: nothing when the path fails the
  // existence test, else the digest text; its error is raised here, not before. Entries
  // are taken in order, each once, from 0 on.
  std::optional<std::u16string> Take(int index);

  // Entries handed out at most beyond the one being taken, on a machine with processors
  // processors.
  static int WindowFor(unsigned processors);
  // Threads that digest besides the reporting one, which digests too: one per processor
  // in all, working always.
  static unsigned WorkersFor(unsigned processors);
  // Threads that digest only while files come from the disk: a thread that waits for the
  // disk leaves its processor to another, and the disk serves several reads at once
  // faster than one after the other. On cached files more threads than processors only
  // take turns, which costs more than it gains, so these sleep then. Spares and workers
  // together keep a fixed number of reads in flight (more only where there are more
  // processors), which also bounds the buffers in use.
  static unsigned SparesFor(unsigned processors);

 private:
  // One entry in flight. Aligned apart so that two threads finishing neighbouring
  // entries do not write to the same cache line.
  struct alignas(64) TSlot {
    std::u16string path;
    std::optional<std::u16string> digest;
    std::exception_ptr error;
    std::atomic<bool> done{false};
  };

  void StartWorkers(unsigned workers, unsigned spares);
  void HandOutUpTo(int end);
  bool TryClaim(int& index);
  bool DigestEntry(int index);
  void WaitFor(int index);
  void Work();
  bool SleepUntilWork();
  void WorkWhileSlow();
  bool ParkSpare(unsigned& seen);
  void WakeSpares();
  // waited tells whether a read of the file had to wait for the disk.
  std::optional<std::u16string> Digest(const std::u16string& path, bool& waited);
  TSlot& SlotOf(int index) { return FSlots[static_cast<std::size_t>(index) % FWindow]; }

  const int FCount;
  const TPathOf FPathOf;
  const bool FReadAhead;
  std::size_t FWindow = 0;
  std::unique_ptr<TSlot[]> FSlots;
  std::vector<std::thread> FWorkers;

  // Entries below FHandedOut have their path in their slot (written by the reporting
  // thread alone); entries below FClaimed are taken by a thread that digests them.
  alignas(64) std::atomic<int> FHandedOut{0};
  alignas(64) std::atomic<int> FClaimed{0};
  // Threads asleep, each side counted apart: the one that makes work or ends an entry
  // goes through the lock to wake them only when one is there.
  alignas(64) std::atomic<int> FIdleWorkers{0};
  std::atomic<int> FAwaited{-1};  // the entry the reporting thread sleeps on, if any
  // Spare threads parked until a read waits for the disk; each such read while one is
  // parked counts one more in FSlowReads.
  alignas(64) std::atomic<int> FParkedSpares{0};
  std::atomic<unsigned> FSlowReads{0};
  std::atomic<bool> FStopping{false};
  // Read by large digests between pieces.
  std::atomic<bool> FCancelled{false};
  std::mutex FSleepLock;
  std::condition_variable FWorkArrived;
  std::condition_variable FEntryDone;
  std::condition_variable FDiskWaited;
};

}  // namespace tressik
