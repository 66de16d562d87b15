#pragma once
// Threads that sleep until a condition holds, where the condition is made of atomics that
// other threads change without any lock: the common path (work at hand) takes none, and
// only a thread with nothing to do goes through the system.

#include <condition_variable>
#include <mutex>

namespace tressik {

class TSleepers {
 public:
  // Sleeps until ready() holds; ready is tested under the lock.
  template <typename Ready>
  void SleepUntil(Ready ready) {
    std::unique_lock<std::mutex> hold(FLock);
    while (!ready()) FWoken.wait(hold);
  }

  // After a change, made without the lock, that may make a sleeper's condition hold.
  // Passing through the lock first is what makes the wake-up certain: a sleeper that
  // tested its condition before the change is waiting by now, and one that tests it later
  // sees the change.
  void Wake() {
    { const std::lock_guard<std::mutex> passThrough(FLock); }
    FWoken.notify_all();
  }

 private:
  std::mutex FLock;
  std::condition_variable FWoken;
};

}  // namespace tressik
