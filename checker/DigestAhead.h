#pragma once
// Digests the listed files ahead of the entry being reported, on several threads, while
// the run reports them one by one in list order exactly as before.
//
// Only a bounded window of entries is ever handed out: when the reported entry ends the
// run, at most that window's worth of later files have been opened, however long the
// list. The paths are taken on the reporting thread, so the hash list is never read by
// two threads. A worker never reports anything: its outcome, the digest or the error it
// raised, waits in the entry's slot until the reporting reaches that entry.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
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

  // Entries 0 to count - 1. With threads below 2 nothing runs ahead: every Take digests
  // its own entry on the caller's thread, as a run without this class would. With more,
  // a large file is also read on a thread of its own ahead of its digest.
  TDigestAhead(int count, TPathOf pathOf, unsigned threads);
  // Entries not yet started are dropped; those under way end (large files stop reading
  // early) and every file is closed before this returns.
  ~TDigestAhead();
  TDigestAhead(const TDigestAhead&) = delete;
  TDigestAhead& operator=(const TDigestAhead&) = delete;

  // What GetFileHashIfExists gives for entry index: nothing when the path fails the
  // existence test, else the digest text; its error is raised here, not before. Entries
  // are taken in order, each once, from 0 on.
  std::optional<std::u16string> Take(int index);

  // Entries handed out at most beyond the one being taken, for threads workers.
  static int WindowFor(unsigned threads);

 private:
  struct TSlot {
    std::u16string path;
    bool done = false;
    std::optional<std::u16string> digest;
    std::exception_ptr error;
  };

  void StartWorkers(unsigned threads);
  void HandOutUpTo(int end);
  void Work();
  std::optional<std::u16string> Digest(const std::u16string& path);
  TSlot& SlotOf(int index) { return FSlots[static_cast<std::size_t>(index) % FSlots.size()]; }

  const int FCount;
  const TPathOf FPathOf;
  const bool FReadAhead;
  std::vector<TSlot> FSlots;
  std::vector<std::thread> FWorkers;

  std::mutex FLock;
  std::condition_variable FWorkArrived;
  std::condition_variable FEntryDone;
  int FHandedOut = 0;  // entries below this have a path in their slot
  int FStarted = 0;    // entries below this are taken by a worker
  int FAwaited = -1;   // the entry Take waits for, if any
  int FIdle = 0;       // workers waiting for an entry
  bool FStopping = false;
  // Read by large digests between pieces, without the lock.
  std::atomic<bool> FCancelled{false};
};

}  // namespace tressik
