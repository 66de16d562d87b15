#pragma once
// The ordered window of digests: the entries handed out ahead of the one being reported,
// each in a slot of its own, where its outcome (the digest, or the error it raised) waits
// until the reporting takes it. The mechanism only: which threads digest, and when they
// sleep, is decided by those who use it.
//
// Who owns a slot when. Entry i lives in slot i % Size(), and only the slot's owner
// touches its path and outcome:
// - the reporting thread, until the entry is handed out: it writes the path, then moves
//   the handed-out count past the entry, which publishes the path;
// - then the one thread that claims the entry (moving the claimed count past it by a
//   compare-and-swap, no lock): it digests the path, keeps the outcome and marks the slot
//   done, which publishes the outcome;
// - then the reporting thread again, once it sees the slot done: it takes the outcome and
//   clears the slot, and hands the slot out for entry i + Size() only after that.

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FileHash.h"
#include "Sleepers.h"

namespace tressik {

class TDigestWindow {
 public:
  // Writes the path of entry i into path, whose room serves entry after entry; asked for on
  // the reporting thread.
  using TPathOf = std::function<void(int index, std::u16string& path)>;
  // An entry's digest and the file it read (nothing when its file fails the existence
  // test), made by the thread that claimed it; waited tells whether a read had to wait for
  // the disk.
  using TDigestOf =
      std::function<std::optional<TFileDigest>(const std::u16string& path, bool& waited)>;

  // size entries in flight at most; 0 for a window that is never used.
  explicit TDigestWindow(int size);
  int Size() const { return FSize; }

  // --- The reporting thread only ---
  // Hands out the entries up to end (excluded) that are not yet; false when none was new.
  bool HandOutUpTo(int end, const TPathOf& pathOf);
  bool IsDone(int index) const { return SlotOf(index).done.load(std::memory_order_acquire); }
  // Until the thread that claimed index has marked it done.
  void SleepUntilDone(int index);
  // The outcome of an entry marked done; its error is raised here. Frees the slot.
  std::optional<TFileDigest> Take(int index);

  // --- Any thread ---
  // The next entry handed out and not yet claimed, now the caller's; false when there is
  // none, or once the window is closed.
  bool TryClaim(int& index);
  // Up to most of the next entries handed out and not yet claimed, first to first + count
  // - 1, now the caller's, in one step: a thread that takes a run of neighbours finishes
  // them together, so the reporting thread finds a run done where it would otherwise find
  // every other entry still with another thread. False when there is none.
  bool TryClaimRun(int most, int& first, int& count);
  // Entries handed out and not yet claimed.
  int Unclaimed() const {
    // In this order the difference is never below what it was at the second load.
    const int claimed = FClaimed.load();
    return FHandedOut.load() - claimed;
  }
  // On the thread that claimed index: digests its path with digestOf and keeps the outcome
  // for the reporting thread. Tells whether a read waited for the disk.
  bool DigestClaimed(int index, const TDigestOf& digestOf);
  // The same in two steps, for a thread that digests several claimed entries at once: the
  // path of a claimed entry, until it is completed; then its outcome (a digest, nothing
  // for a file that fails the existence test, or the error it raised), which marks it done.
  const std::u16string& ClaimedPath(int index) const { return SlotOf(index).path; }
  void Complete(int index, std::optional<TFileDigest> digest, std::exception_ptr error);
  // The same for several claimed entries at once, each outcome moved out: all are marked
  // done before the reporting thread is woken, once, if it sleeps on one of them. Woken at
  // the first, it would find the next ones not yet marked and sleep again on each.
  struct TOutcome {
    int index;
    std::optional<TFileDigest> digest;
    std::exception_ptr error;
  };
  void CompleteAll(std::vector<TOutcome>& outcomes);
  // No entry is claimed from now on; entries under way still end.
  void Close() { FClosed.store(true); }
  bool Closed() const { return FClosed.load(); }

 private:
  // Aligned apart so that two threads finishing neighbouring entries do not write to the
  // same cache line.
  struct alignas(64) TSlot {
    std::u16string path;
    std::optional<TFileDigest> digest;
    std::exception_ptr error;
    std::atomic<bool> done{false};
  };

  void MarkDone(int index, std::optional<TFileDigest> digest, std::exception_ptr error);

  TSlot& SlotOf(int index) { return FSlots[static_cast<std::size_t>(index % FSize)]; }
  const TSlot& SlotOf(int index) const { return FSlots[static_cast<std::size_t>(index % FSize)]; }

  const int FSize;
  const std::unique_ptr<TSlot[]> FSlots;
  // Entries below FHandedOut have their path in their slot; entries below FClaimed are
  // taken by a thread that digests them.
  alignas(64) std::atomic<int> FHandedOut{0};
  alignas(64) std::atomic<int> FClaimed{0};
  std::atomic<bool> FClosed{false};
  // The entry the reporting thread sleeps on, if any: a thread that marks another one done
  // goes through the lock only when it is this one.
  alignas(64) std::atomic<int> FAwaited{-1};
  TSleepers FReporter;
};

}  // namespace tressik
