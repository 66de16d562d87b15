#pragma once
// Digests the listed files ahead of the entry being reported, on several threads, while
// the run reports them one by one in list order, exactly as a walk on one thread would.
//
// Only a bounded window of entries is ever handed out (TDigestWindow): when the reported
// entry ends the run, at most that window's worth of later files have been opened, however
// long the list. The paths are taken on the reporting thread, so the hash list is never
// read by two threads. A digesting thread never reports anything: its outcome, the digest
// or the error it raised, waits in the entry's slot until the reporting reaches that entry.
//
// A cached small file costs about as much to hand over as to digest, so handing over is
// kept off the common path: the threads (TDigestThreads) claim entries by counting,
// without a lock; the reporting thread digests entries itself rather than wait for one;
// and a thread sleeps only when there is nothing at all to do.
//
// A walk (Walk) reports each entry as soon as it is decided, and ends at once. Deciding
// is a role that the reporting thread holds, except while it digests a later entry
// itself: meanwhile the entries before that one are decided as soon as they are done, by
// the thread that finishes one or by the reporting thread between its file's pieces,
// whichever takes the role (a read of the later file that hangs holds nothing back). Once
// the walk has ended every digest still under way stops within one piece.
//
// Given an MD5 kernel, each thread digests several entries at once in its lanes
// (TLaneDigester), one piece of each file per kernel call, and checks between calls
// whether the walk has ended. Those threads outrun the reporting thread digesting one
// file at a time, so there is one on every processor and the reporting thread digests
// nothing: once it would wait, it leaves the role free and sleeps, and each thread that
// finishes entries decides them and hands out what follows, until the walk has ended.

#include <atomic>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "DigestCrew.h"
#include "DigestThreads.h"
#include "DigestWindow.h"
#include "Md5Kernel.h"
#include "Sleepers.h"

namespace tressik {

class TDigestAhead {
 public:
  // The path of entry i, asked for on the thread that calls Take: given, or written into a
  // string whose room serves entry after entry.
  using TPathOf = std::function<std::u16string(int index)>;
  using TPathInto = TDigestWindow::TPathOf;

  // Entries 0 to count - 1, for a machine with processors processors. With fewer than 2
  // nothing runs ahead: every Take digests its own entry on the caller's thread, as a run
  // without this class would. With more, a large file that comes from the disk is also
  // read on a thread of its own ahead of its digest, and so is the large file of a list of
  // one entry, cached or not: nothing else needs the other processors then.
  // Given an MD5 kernel (one Md5KernelAvailable accepts), the threads digest in its lanes,
  // several files each at once, and the reporting thread digests nothing itself.
  TDigestAhead(int count, TPathInto pathInto, unsigned processors,
               std::optional<TMd5Kernel> kernel = std::nullopt);
  TDigestAhead(int count, TPathOf pathOf, unsigned processors,
               std::optional<TMd5Kernel> kernel = std::nullopt);
  // Entries not yet started are dropped; those under way end (large files stop reading
  // early) and every file is closed before this returns.
  ~TDigestAhead();
  TDigestAhead(const TDigestAhead&) = delete;
  TDigestAhead& operator=(const TDigestAhead&) = delete;

  // What GetFileDigestIfExists gives for an entry, or its error raised.
  using TTake = std::function<std::optional<TFileDigest>()>;

  // What a walk does with the entries, in list order, on the thread that calls Walk.
  class TReporting {
   public:
    virtual ~TReporting() = default;
    // Once the entries before it are decided, before the entry is awaited (its head).
    virtual void Begin(int index) = 0;
    // Calls take once for the entry's outcome; false ends the walk.
    virtual bool Decide(int index, const TTake& take) = 0;
    // The walk is about to wait for a digest or to make one: what is decided goes out.
    virtual void Idle() = 0;
  };

  // Entries 0 to count - 1 through reporting, until Decide returns false or one of the
  // three raises; what it raised is raised here, once every digest under way has been
  // told to stop. Neither Walk nor Take may have been called before.
  void Walk(TReporting& reporting);

  // What GetFileDigestIfExists gives for entry index: nothing when the path fails the
  // existence test, else the digest text and the file read; its error is raised here, not
  // before. Entries are taken in order, each once, from 0 on.
  std::optional<TFileDigest> Take(int index);

  // Entries handed out at most beyond the one being taken, on a machine with processors
  // processors.
  static int WindowFor(unsigned processors, std::optional<TMd5Kernel> kernel = std::nullopt);

 private:
  std::optional<TFileDigest> Digest(const std::u16string& path, bool& waited);
  void WalkInPlace(TReporting& reporting);
  void HandOut(int from);
  void AwaitOrHelp(int index);
  // In lanes: the reporting thread sleeps and the threads that finish entries decide them,
  // until every entry is decided or the walk has ended.
  void SleepWhileOthersDecide();
  void DecideNext();
  void EndWalk();
  // The reporting thread digests entry other, later than the one awaited, without the role.
  void DigestLaterEntry(int other);
  // On any thread while the reporting thread digests a later entry: takes the role if it
  // is free and decides the entries before that one that are done. True once the walk
  // has ended.
  bool DecideWhileAway();
  // The entries before the reporting thread's own that are done, with the role held; true
  // when it stopped at one of them not yet done.
  bool DecideReady();

  const int FCount;
  const TPathInto FPathOf;
  std::u16string FPath;  // the entry digested in place
  const TDigestCrew FCrew;
  // Large files are read ahead on a thread of their own once they come from the disk.
  const bool FReadAhead;
  // Set once the walk has ended; read by digests on other threads between pieces.
  std::atomic<bool> FCancelled{false};

  // --- The walk: written only by the thread holding the role ---
  const std::thread::id FReportingThread = std::this_thread::get_id();
  // Free only while the reporting thread digests a later entry (FAwayAt).
  std::atomic<bool> FRoleFree{false};
  TReporting* FReporting = nullptr;
  std::atomic<int> FNext{0};  // the entry to decide next; its head is out
  int FAwayAt = -1;           // the later entry the reporting thread digests
  std::atomic<bool> FWalkEnded{false};
  std::exception_ptr FWalkError;  // raised by the reporting away from the walk's loop
  TSleepers FReportingAsleep;     // in SleepWhileOthersDecide
  TDigestWindow FWindow;
  TDigestThreads FThreads;  // after the window: they end before it goes
};

}  // namespace tressik
