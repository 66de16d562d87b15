#include "DigestWindow.h"

#include <algorithm>

namespace tressik {

TDigestWindow::TDigestWindow(int size)
    : FSize(size),
      FSlots(size > 0 ? std::make_unique<TSlot[]>(static_cast<std::size_t>(size)) : nullptr) {}

// The store publishes the paths written before it.
bool TDigestWindow::HandOutUpTo(int end, const TPathOf& pathOf) {
  int handed = FHandedOut.load(std::memory_order_relaxed);
  if (handed >= end) return false;
  for (; handed < end; ++handed) pathOf(handed, SlotOf(handed).path);
  FHandedOut.store(end);
  return true;
}

bool TDigestWindow::TryClaim(int& index) {
  int count;
  return TryClaimRun(1, index, count);
}

bool TDigestWindow::TryClaimRun(int most, int& first, int& count) {
  int next = FClaimed.load(std::memory_order_relaxed);
  for (;;) {
    if (FClosed.load(std::memory_order_relaxed)) return false;
    const int handed = FHandedOut.load(std::memory_order_acquire);
    if (next >= handed) return false;
    const int end = std::min(handed, next + std::max(1, most));
    if (FClaimed.compare_exchange_weak(next, end, std::memory_order_acq_rel,
                                       std::memory_order_relaxed)) {
      first = next;
      count = end - next;
      return true;
    }
  }
}

bool TDigestWindow::DigestClaimed(int index, const TDigestOf& digestOf) {
  bool waited = false;
  std::optional<TFileDigest> digest;
  std::exception_ptr error;
  try {
    digest = digestOf(SlotOf(index).path, waited);
  } catch (...) {
    error = std::current_exception();
  }
  Complete(index, std::move(digest), std::move(error));
  return waited;
}

void TDigestWindow::MarkDone(int index, std::optional<TFileDigest> digest,
                             std::exception_ptr error) {
  TSlot& slot = SlotOf(index);
  slot.digest = std::move(digest);
  slot.error = std::move(error);
  slot.done.store(true);
}

void TDigestWindow::Complete(int index, std::optional<TFileDigest> digest,
                             std::exception_ptr error) {
  MarkDone(index, std::move(digest), std::move(error));
  if (FAwaited.load() == index) FReporter.Wake();
}

// Every slot is marked before the awaited entry is looked at, as in Complete: a reporting
// thread asleep on any of them is seen.
void TDigestWindow::CompleteAll(std::vector<TOutcome>& outcomes) {
  for (TOutcome& outcome : outcomes) {
    MarkDone(outcome.index, std::move(outcome.digest), std::move(outcome.error));
  }
  const int awaited = FAwaited.load();
  for (const TOutcome& outcome : outcomes) {
    if (outcome.index == awaited) {
      FReporter.Wake();
      return;
    }
  }
}

// The reporting thread says which entry it sleeps on before it tests the slot, and the
// digesting thread marks the slot before it looks at which entry is awaited: one of them
// sees the other, so the wake-up is never missed.
void TDigestWindow::SleepUntilDone(int index) {
  const TSlot& slot = SlotOf(index);
  FAwaited.store(index);
  FReporter.SleepUntil([&slot] { return slot.done.load(); });
  FAwaited.store(-1, std::memory_order_relaxed);
}

std::optional<TFileDigest> TDigestWindow::Take(int index) {
  TSlot& slot = SlotOf(index);
  std::optional<TFileDigest> digest = std::move(slot.digest);
  const std::exception_ptr error = std::move(slot.error);
  slot.digest.reset();
  slot.error = nullptr;
  slot.done.store(false, std::memory_order_relaxed);
  if (error) std::rethrow_exception(error);
  return digest;
}

}  // namespace tressik
