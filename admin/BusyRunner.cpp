#include "BusyRunner.h"

#include <QEventLoop>
#include <QMetaObject>
#include <chrono>

#include "InputSwallower.h"

namespace tressik::admin {

namespace {

// How long the window's thread simply waits before it turns its event loop: far below
// what a person or a desktop notices, far above a small file's digest.
constexpr std::chrono::milliseconds kQuietWait{50};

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

void TBusyRunner::Run(const std::function<void()>& work) {
  if (!FWorker.joinable()) FWorker = std::thread(&TBusyRunner::WorkerLoop, this);
  std::unique_lock lock(FMutex);
  FJob = &work;
  FDone = false;
  FError = nullptr;
  FJobReady.notify_one();
  if (!FJobDone.wait_for(lock, kQuietWait, [this] { return FDone; })) {
    WaitKeepingWindowAlive(lock);
  }
  if (const std::exception_ptr error = std::exchange(FError, nullptr)) {
    lock.unlock();
    std::rethrow_exception(error);
  }
}

void TBusyRunner::WaitKeepingWindowAlive(std::unique_lock<std::mutex>& lock) {
  QEventLoop loop;
  const TInputSwallower swallower;
  FLoop = &loop;
  lock.unlock();
  // The worker posts quit under the lock once FLoop is set, so a job that ends before
  // exec() starts still ends the loop: the posted call waits in the queue.
  loop.exec();
  lock.lock();
  FLoop = nullptr;
  // The loop may also have ended because the application is quitting: the job must
  // still have ended before its function and the lines it reads go away.
  FJobDone.wait(lock, [this] { return FDone; });
}

void TBusyRunner::WorkerLoop() {
  std::unique_lock lock(FMutex);
  for (;;) {
    FJobReady.wait(lock, [this] { return FStop || FJob != nullptr; });
    if (FStop) return;
    const std::function<void()>* job = std::exchange(FJob, nullptr);
    lock.unlock();
    std::exception_ptr error;
    try {
      (*job)();
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    FError = error;
    FDone = true;
    if (FLoop != nullptr) QMetaObject::invokeMethod(FLoop, "quit", Qt::QueuedConnection);
    FJobDone.notify_one();
  }
}

}  // namespace tressik::admin
