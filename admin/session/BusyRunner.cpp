#include "BusyRunner.h"

#include <chrono>
#include <memory>
#include <utility>

namespace tressik::admin {

namespace {

// How long each thread watches for the other before it sleeps: a small file's digest,
// and the window's own step from one entry to the next, end well within it. Sleeping at
// once would cost each entry two wake-ups, each of them longer than such a digest.
constexpr std::chrono::microseconds kWatch{200};

// Watches ready() for up to kWatch, giving the processor away between looks (on a busy
// machine the other thread may be waiting for this very processor).
template <typename Ready>
bool Watch(Ready ready) {
  const auto until = std::chrono::steady_clock::now() + kWatch;
  do {
    if (ready()) return true;
    std::this_thread::yield();
  } while (std::chrono::steady_clock::now() < until);
  return ready();
}

}  // namespace

TBusyRunner::~TBusyRunner() {
  if (!FWorker.joinable()) return;
  {
    const std::lock_guard lock(FMutex);
    FStop = true;
  }
  FJobReady.notify_one();
  FWorker.join();
}

bool TBusyRunner::Finished(std::uint64_t job) const {
  return FFinished.load(std::memory_order_acquire) == job;
}

void TBusyRunner::Run(const std::function<void()>& work) {
  TClock::time_point quietSince = TClock::now();
  Run(work, quietSince);
}

void TBusyRunner::Run(const std::function<void()>& work, TClock::time_point& quietSince) {
  if (!FWorker.joinable()) FWorker = std::thread(&TBusyRunner::WorkerLoop, this);
  const std::uint64_t job = FPosted.load(std::memory_order_relaxed) + 1;
  FJob = &work;
  {
    const std::lock_guard lock(FMutex);
    FPosted.store(job, std::memory_order_release);
  }
  FJobReady.notify_one();
  const TClock::time_point deadline = quietSince + kQuietWait;
  bool turned = false;
  if (!Watch([&] { return Finished(job); })) {
    std::unique_lock lock(FMutex);
    if (!FJobDone.wait_until(lock, deadline, [&] { return Finished(job); })) {
      WaitKeepingWindowAlive(lock, job);
      turned = true;
    }
  }
  if (turned) {
    quietSince = TClock::now();
  } else {
    // The job was quick, but the ones before it may have taken the while.
    TurnLoopWhenDue(quietSince);
  }
  if (const std::exception_ptr error = std::exchange(FError, nullptr)) {
    std::rethrow_exception(error);
  }
}

void TBusyRunner::TurnLoopWhenDue(TClock::time_point& quietSince) {
  if (TClock::now() < quietSince + kQuietWait) return;
  FWindowLoop.TurnOnce();
  quietSince = TClock::now();
}

void TBusyRunner::WaitKeepingWindowAlive(std::unique_lock<std::mutex>& lock, std::uint64_t job) {
  std::unique_ptr<TLoopWait> wait;
  try {
    wait = FWindowLoop.NewWait();
  } catch (...) {
    // No memory for a wait: the window holds still until the job ends, as a window
    // without a worker would; it must not return while the job still runs.
  }
  if (wait) {
    FWait = wait.get();
    lock.unlock();
    // The worker wakes the wait under the lock once FWait is set, so a job that ends
    // before Run starts still ends it.
    try {
      wait->Run();
    } catch (...) {
      // Nothing may unwind while the job runs: its work lives in the caller's frame.
    }
    lock.lock();
    FWait = nullptr;
  }
  // The loop may also have ended because the application is quitting: the job must
  // still have ended before its function and the lines it reads go away.
  FJobDone.wait(lock, [&] { return Finished(job); });
}

void TBusyRunner::WorkerLoop() {
  std::uint64_t taken = 0;
  const auto posted = [&] { return FPosted.load(std::memory_order_acquire) != taken; };
  for (;;) {
    if (!Watch(posted)) {
      std::unique_lock lock(FMutex);
      FJobReady.wait(lock, [&] { return FStop || posted(); });
      if (FStop) return;
    }
    taken = FPosted.load(std::memory_order_acquire);
    std::exception_ptr error;
    try {
      (*FJob)();
    } catch (...) {
      error = std::current_exception();
    }
    FError = error;
    {
      const std::lock_guard lock(FMutex);
      FFinished.store(taken, std::memory_order_release);
      if (FWait != nullptr) FWait->Wake();
    }
    FJobDone.notify_one();
  }
}

}  // namespace tressik::admin
