#include "DigestThreads.h"

#include <new>
#include <system_error>
#include <vector>

#include "Platform.h"

namespace tressik {

namespace {

// Entries in a row found in memory after which a spare thread parks: the files have become
// cached ones, where it would only take turns with the others.
constexpr int kCachedEntriesToPark = 8;

}  // namespace

TDigestThreads::TDigestThreads(TDigestWindow& window, TDigestWindow::TDigestOf digestOf,
                               std::optional<TLaneUse> lanes, std::function<void()> afterDone)
    : FWindow(window),
      FDigestOf(std::move(digestOf)),
      FLanes(lanes),
      FAfterDone(std::move(afterDone)) {}

TDigestThreads::~TDigestThreads() {
  Stop();
}

void TDigestThreads::Start(unsigned workers, unsigned spares) {
  try {
    // Each worker on a processor of its own: left to itself the system often keeps two
    // fresh threads on one processor for a whole run.
    const std::vector<unsigned> processors = platform::UsableProcessorNumbers();
    const bool place = FLanes && workers <= processors.size();
    for (unsigned i = 0; i < workers; ++i) {
      const std::optional<unsigned> on =
          place ? std::optional<unsigned>(processors[i]) : std::nullopt;
      FThreads.emplace_back([this, on] {
        if (on) platform::KeepThreadOn(*on);
        Work();
      });
    }
    for (unsigned i = 0; i < spares; ++i) FThreads.emplace_back([this] { WorkWhileSlow(); });
  } catch (const std::system_error&) {
    // The system refused another thread: those already running do the work, and with
    // none at all every entry is digested where it is taken.
  }
}

void TDigestThreads::Stop() {
  FWindow.Close();
  FWorkersAsleep.Wake();
  FSparesParked.Wake();
  for (std::thread& thread : FThreads) thread.join();
  FThreads.clear();
}

void TDigestThreads::HandedOut(bool last) {
  if (FIdleWorkers.load() == 0) return;
  const int waiting = FWindow.Unclaimed();
  if (waiting * 2 >= FWindow.Size() || (last && waiting > 0)) FWorkersAsleep.Wake();
}

bool TDigestThreads::DigestEntry(int index) {
  const bool waited = FWindow.DigestClaimed(index, FDigestOf);
  if (FAfterDone) FAfterDone();
  if (waited) WakeSparesAfterWait();
  return waited;
}

void TDigestThreads::WakeSparesAfterWait() {
  if (FParkedSpares.load() == 0) return;
  FSlowReads.fetch_add(1);
  FSparesParked.Wake();
}

std::unique_ptr<TLaneDigester> TDigestThreads::MakeLanes() {
  if (!FLanes || FLanes->cancelled == nullptr) return nullptr;
  try {
    return std::make_unique<TLaneDigester>(FLanes->kernel, FLanes->lanes, FWindow,
                                           *FLanes->cancelled, FAfterDone);
  } catch (const std::bad_alloc&) {
    // Without the lanes' buffers the worker digests one entry at a time.
    return nullptr;
  }
}

// False once the run stops.
bool TDigestThreads::SleepUntilWork() {
  FIdleWorkers.fetch_add(1);
  FWorkersAsleep.SleepUntil([this] { return FWindow.Closed() || FWindow.Unclaimed() > 0; });
  FIdleWorkers.fetch_sub(1);
  return !FWindow.Closed();
}

void TDigestThreads::Work() {
  const std::unique_ptr<TLaneDigester> lanes = MakeLanes();
  for (;;) {
    int index;
    if (lanes) {
      if (lanes->DigestWhileClaimable()) WakeSparesAfterWait();
      if (!SleepUntilWork()) return;
    } else if (FWindow.TryClaim(index)) {
      DigestEntry(index);
    } else if (!SleepUntilWork()) {
      return;
    }
  }
}

// Until a read waits for the disk after seen reads did; false once the run stops.
bool TDigestThreads::ParkSpare(unsigned& seen) {
  FParkedSpares.fetch_add(1);
  FSparesParked.SleepUntil([&] { return FWindow.Closed() || FSlowReads.load() != seen; });
  FParkedSpares.fetch_sub(1);
  seen = FSlowReads.load();
  return !FWindow.Closed();
}

// A worker while the files come from the disk; parked from the start and again once the
// files it meets are in memory.
void TDigestThreads::WorkWhileSlow() {
  unsigned seen = FSlowReads.load();
  while (ParkSpare(seen)) {
    for (int cachedInARow = 0; cachedInARow < kCachedEntriesToPark;) {
      int index;
      if (FWindow.TryClaim(index)) {
        cachedInARow = DigestEntry(index) ? 0 : cachedInARow + 1;
      } else if (!SleepUntilWork()) {
        return;
      }
    }
  }
}

}  // namespace tressik
