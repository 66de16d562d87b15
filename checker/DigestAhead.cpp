#include "DigestAhead.h"

#include <algorithm>
#include <system_error>

#include "FileHash.h"
#include "FileStream.h"
#include "Hash.h"
#include "ReadAheadStream.h"

namespace tressik {

namespace {

// Entries handed out per worker: enough that a worker finds the next file waiting while
// the reporting catches up, few enough that an early end leaves little digested for
// nothing.
constexpr int kEntriesPerWorker = 4;

// A reading thread pays for itself over many pieces, not over a few.
constexpr int64_t kReadAheadFrom = 8 * kReadPieceSize;

}  // namespace

int TDigestAhead::WindowFor(unsigned threads) {
  return static_cast<int>(std::max(threads, 1u)) * kEntriesPerWorker;
}

TDigestAhead::TDigestAhead(int count, TPathOf pathOf, unsigned threads)
    : FCount(count), FPathOf(std::move(pathOf)), FReadAhead(threads >= 2) {
  if (threads >= 2 && count >= 2) StartWorkers(threads);
}

void TDigestAhead::StartWorkers(unsigned threads) {
  FSlots.resize(static_cast<std::size_t>(WindowFor(threads)));
  try {
    for (unsigned i = 0; i < threads; ++i) FWorkers.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
    // The system refused another thread: those already running do the work, and with
    // none at all every entry is digested where it is taken.
  }
}

TDigestAhead::~TDigestAhead() {
  {
    const std::lock_guard<std::mutex> hold(FLock);
    FStopping = true;
  }
  FCancelled.store(true, std::memory_order_relaxed);
  FWorkArrived.notify_all();
  for (std::thread& worker : FWorkers) worker.join();
}

std::optional<std::u16string> TDigestAhead::Take(int index) {
  if (FWorkers.empty()) return Digest(FPathOf(index));
  HandOutUpTo(std::min(FCount, index + static_cast<int>(FSlots.size())));
  std::unique_lock<std::mutex> hold(FLock);
  TSlot& slot = SlotOf(index);
  if (!slot.done) {
    FAwaited = index;
    FEntryDone.wait(hold, [&slot] { return slot.done; });
    FAwaited = -1;
  }
  std::optional<std::u16string> digest = std::move(slot.digest);
  const std::exception_ptr error = std::move(slot.error);
  slot = TSlot();
  hold.unlock();
  if (error) std::rethrow_exception(error);
  return digest;
}

// Only this thread changes FHandedOut, so it reads it without the lock; the path is made
// outside the lock, so the workers never wait for the hash list.
void TDigestAhead::HandOutUpTo(int end) {
  while (FHandedOut < end) {
    std::u16string path = FPathOf(FHandedOut);
    bool wake;
    {
      const std::lock_guard<std::mutex> hold(FLock);
      SlotOf(FHandedOut).path = std::move(path);
      ++FHandedOut;
      wake = FIdle > 0;
    }
    if (wake) FWorkArrived.notify_one();
  }
}

std::optional<std::u16string> TDigestAhead::Digest(const std::u16string& path) {
  if (!FReadAhead) return GetFileHashIfExists(path);
  return GetFileHashIfExists(path, [this](TFileStream& file) -> std::unique_ptr<TStream> {
    if (file.Size() < kReadAheadFrom) return nullptr;
    try {
      return std::make_unique<TReadAheadStream>(file, FCancelled);
    } catch (const std::system_error&) {
      return nullptr;  // no thread to spare: the digest reads the file itself
    }
  });
}

void TDigestAhead::Work() {
  std::unique_lock<std::mutex> hold(FLock);
  for (;;) {
    while (!FStopping && FStarted == FHandedOut) {
      ++FIdle;
      FWorkArrived.wait(hold);
      --FIdle;
    }
    if (FStopping) return;
    const int index = FStarted++;
    const std::u16string path = std::move(SlotOf(index).path);
    hold.unlock();
    std::optional<std::u16string> digest;
    std::exception_ptr error;
    try {
      digest = Digest(path);
    } catch (...) {
      error = std::current_exception();
    }
    hold.lock();
    TSlot& slot = SlotOf(index);
    slot.digest = std::move(digest);
    slot.error = std::move(error);
    slot.done = true;
    if (FAwaited == index) FEntryDone.notify_one();
  }
}

}  // namespace tressik
