#include "DigestAhead.h"

#include <algorithm>
#include <system_error>

#include "FileHash.h"
#include "FileStream.h"
#include "Hash.h"
#include "Platform.h"
#include "ReadAheadWhenSlow.h"

namespace tressik {

namespace {

// Entries in flight per digesting thread: enough that no thread runs dry while the
// reporting catches up, few enough that an early end leaves little digested for nothing.
constexpr int kEntriesPerThread = 4;

// A reading thread pays for itself over many pieces, not over a few.
constexpr int64_t kReadAheadFrom = 8 * kReadPieceSize;

// Reads kept in flight on a cold disk: beyond that this kind of disk answers no faster,
// and each thread costs its switches and, with a large file, its buffers.
constexpr unsigned kReadsInFlightOnDisk = 8;

// Entries in a row found in memory after which a spare thread stops: the files have
// become cached ones, where it would only take turns with the others.
constexpr int kCachedEntriesToPark = 8;

}  // namespace

unsigned TDigestAhead::WorkersFor(unsigned processors) {
  if (processors < 2) return 0;
  return processors - 1;
}

// Spares make up the digesting threads to the reads wanted in flight; a machine with as
// many processors has them already.
unsigned TDigestAhead::SparesFor(unsigned processors) {
  if (processors < 2 || processors >= kReadsInFlightOnDisk) return 0;
  return kReadsInFlightOnDisk - processors;
}

int TDigestAhead::WindowFor(unsigned processors) {
  if (processors < 2) return 1;
  return static_cast<int>(WorkersFor(processors) + SparesFor(processors) + 1) * kEntriesPerThread;
}

TDigestAhead::TDigestAhead(int count, TPathOf pathOf, unsigned processors)
    : FCount(count), FPathOf(std::move(pathOf)), FReadAhead(processors >= 2) {
  if (WorkersFor(processors) > 0 && count >= 2) {
    FWindow = static_cast<std::size_t>(WindowFor(processors));
    FSlots = std::make_unique<TSlot[]>(FWindow);
    StartWorkers(WorkersFor(processors), SparesFor(processors));
  }
}

void TDigestAhead::StartWorkers(unsigned workers, unsigned spares) {
  try {
    for (unsigned i = 0; i < workers; ++i) FWorkers.emplace_back([this] { Work(); });
    for (unsigned i = 0; i < spares; ++i) FWorkers.emplace_back([this] { WorkWhileSlow(); });
  } catch (const std::system_error&) {
    // The system refused another thread: those already running do the work, and with
    // none at all every entry is digested where it is taken.
  }
}

TDigestAhead::~TDigestAhead() {
  FCancelled.store(true, std::memory_order_relaxed);
  {
    const std::lock_guard<std::mutex> hold(FSleepLock);
    FStopping.store(true);
  }
  FWorkArrived.notify_all();
  FDiskWaited.notify_all();
  for (std::thread& worker : FWorkers) worker.join();
}

std::optional<std::u16string> TDigestAhead::Take(int index) {
  if (FWorkers.empty()) {
    bool waited;
    return Digest(FPathOf(index), waited);
  }
  HandOutUpTo(std::min(FCount, index + static_cast<int>(FWindow)));
  WaitFor(index);
  TSlot& slot = SlotOf(index);
  std::optional<std::u16string> digest = std::move(slot.digest);
  const std::exception_ptr error = std::move(slot.error);
  slot.digest.reset();
  slot.error = nullptr;
  slot.done.store(false, std::memory_order_relaxed);
  if (error) std::rethrow_exception(error);
  return digest;
}

// Only this thread writes paths and FHandedOut; the store publishes the paths. Sleeping
// workers are woken once half the window waits for them (or the list's last entries do),
// not for every entry: each wake costs a trip through the system, and meanwhile this
// thread digests what is waiting itself.
void TDigestAhead::HandOutUpTo(int end) {
  int handed = FHandedOut.load(std::memory_order_relaxed);
  if (handed >= end) return;
  for (; handed < end; ++handed) SlotOf(handed).path = FPathOf(handed);
  FHandedOut.store(end);
  if (FIdleWorkers.load() == 0) return;
  const int waiting = end - FClaimed.load();
  if (waiting * 2 >= static_cast<int>(FWindow) || (end == FCount && waiting > 0)) {
    { const std::lock_guard<std::mutex> hold(FSleepLock); }
    FWorkArrived.notify_all();
  }
}

bool TDigestAhead::TryClaim(int& index) {
  int next = FClaimed.load(std::memory_order_relaxed);
  for (;;) {
    if (FStopping.load(std::memory_order_relaxed)) return false;
    if (next >= FHandedOut.load(std::memory_order_acquire)) return false;
    if (FClaimed.compare_exchange_weak(next, next + 1, std::memory_order_acq_rel,
                                       std::memory_order_relaxed)) {
      index = next;
      return true;
    }
  }
}

// Tells whether the file had to come from the disk; a read that waited wakes the spares.
bool TDigestAhead::DigestEntry(int index) {
  TSlot& slot = SlotOf(index);
  bool waited = false;
  try {
    slot.digest = Digest(slot.path, waited);
  } catch (...) {
    slot.error = std::current_exception();
  }
  slot.done.store(true);
  if (FAwaited.load() == index) {
    { const std::lock_guard<std::mutex> hold(FSleepLock); }
    FEntryDone.notify_one();
  }
  if (waited && FParkedSpares.load() > 0) WakeSpares();
  return waited;
}

void TDigestAhead::WakeSpares() {
  FSlowReads.fetch_add(1);
  { const std::lock_guard<std::mutex> hold(FSleepLock); }
  FDiskWaited.notify_all();
}

// The reporting thread digests whatever is waiting before it sleeps; it sleeps only on an
// entry that another thread is digesting.
void TDigestAhead::WaitFor(int index) {
  TSlot& slot = SlotOf(index);
  while (!slot.done.load(std::memory_order_acquire)) {
    int other;
    if (TryClaim(other)) {
      DigestEntry(other);
      continue;
    }
    std::unique_lock<std::mutex> hold(FSleepLock);
    FAwaited.store(index);
    while (!slot.done.load()) FEntryDone.wait(hold);
    FAwaited.store(-1, std::memory_order_relaxed);
  }
}

std::optional<std::u16string> TDigestAhead::Digest(const std::u16string& path, bool& waited) {
  if (!FReadAhead) return GetFileHashIfExists(path, nullptr, &waited);
  return GetFileHashIfExists(
      path,
      [this](TFileStream& file) -> std::unique_ptr<TStream> {
        if (file.Size() < kReadAheadFrom) return nullptr;
        return std::make_unique<TReadAheadWhenSlow>(file, FCancelled);
      },
      &waited);
}

// False once the run stops.
bool TDigestAhead::SleepUntilWork() {
  std::unique_lock<std::mutex> hold(FSleepLock);
  FIdleWorkers.fetch_add(1);
  while (!FStopping.load() && FClaimed.load() >= FHandedOut.load()) FWorkArrived.wait(hold);
  FIdleWorkers.fetch_sub(1);
  return !FStopping.load();
}

void TDigestAhead::Work() {
  for (;;) {
    int index;
    if (TryClaim(index)) {
      DigestEntry(index);
    } else if (!SleepUntilWork()) {
      return;
    }
  }
}

// Until a read waits for the disk after seen reads did; false once the run stops.
bool TDigestAhead::ParkSpare(unsigned& seen) {
  std::unique_lock<std::mutex> hold(FSleepLock);
  FParkedSpares.fetch_add(1);
  while (!FStopping.load() && FSlowReads.load() == seen) FDiskWaited.wait(hold);
  FParkedSpares.fetch_sub(1);
  seen = FSlowReads.load();
  return !FStopping.load();
}

// A worker while the files come from the disk; parked from the start and again once the
// files it meets are in memory.
void TDigestAhead::WorkWhileSlow() {
  unsigned seen = FSlowReads.load();
  while (ParkSpare(seen)) {
    for (int cachedInARow = 0; cachedInARow < kCachedEntriesToPark;) {
      int index;
      if (TryClaim(index)) {
        cachedInARow = DigestEntry(index) ? 0 : cachedInARow + 1;
      } else if (!SleepUntilWork()) {
        return;
      }
    }
  }
}

}  // namespace tressik
