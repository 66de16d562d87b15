#pragma once
// Runs a long piece of work (a digest of a large file) without making the window look
// hung: the work runs on a worker thread while the window's thread keeps taking its
// messages, so the window repaints and answers the system, and Windows never marks it
// "Not responding" (and offers to close it, losing unsaved edits). Keys, mouse clicks and
// close requests are dropped meanwhile, so nothing else can start.

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace tressik::admin {

class TWinBusyRunner {
 public:
  TWinBusyRunner();
  ~TWinBusyRunner();
  TWinBusyRunner(const TWinBusyRunner&) = delete;
  TWinBusyRunner& operator=(const TWinBusyRunner&) = delete;

  using TClock = std::chrono::steady_clock;
  // How long the window's thread goes without taking its messages: far below what a
  // person or the system notices, far above a small file's digest.
  static constexpr std::chrono::milliseconds kQuietWait{50};

  // Runs work on the worker and returns when it has ended; its error is raised here, on
  // the window's thread. work must not touch the window. quietSince is when the window's
  // thread last took its messages; once that is kQuietWait ago, it takes them while it
  // waits (input dropped), and quietSince moves to then.
  void Run(const std::function<void()>& work, TClock::time_point& quietSince);
  // For pieces run on the window's thread itself: once quietSince is kQuietWait or
  // longer ago, the waiting messages are taken (input dropped) and quietSince moves on.
  static void TurnLoopWhenDue(TClock::time_point& quietSince);

 private:
  void WorkerLoop();
  void WaitTakingMessages(TClock::time_point& quietSince);

  std::mutex FMutex;
  std::condition_variable FJobReady;
  const std::function<void()>* FJob = nullptr;  // under FMutex; null once taken
  bool FStop = false;                           // under FMutex
  // Written by the worker before it sets FDone, read by the window's thread after.
  std::exception_ptr FError;
  HANDLE FDone = nullptr;  // auto-reset: set by the worker when a job has ended
  std::thread FWorker;     // started by the first Run
};

// Takes every waiting message of this thread: painting, the system's and other
// programs' sent messages are handled, input and close requests are dropped.
void TakeMessagesDroppingInput();

}  // namespace tressik::admin
