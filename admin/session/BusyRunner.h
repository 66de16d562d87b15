#pragma once
// Runs a long piece of work (a digest of a large file) without making the window look
// hung. The work runs on a worker thread while the window's thread keeps its event loop
// turning, so the window repaints and answers the desktop's liveness check; mouse, keys,
// wheel and close requests are swallowed meanwhile, so nothing else can start. Work that
// ends within a moment never enters that loop: a list of many small files costs no
// event-loop round per file, and no sleep and wake-up of either thread either (each side
// watches the other briefly before it sleeps, which costs less than a wake-up). A long
// row of such small pieces still lets the loop turn once every little while, so that
// thousands of small files do not make the window look hung either.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "WindowLoop.h"

namespace tressik::admin {

class TBusyRunner {
 public:
  // windowLoop: the loop of the window whose thread calls Run; it outlives the runner.
  explicit TBusyRunner(TWindowLoop& windowLoop) : FWindowLoop(windowLoop) {}
  ~TBusyRunner();
  TBusyRunner(const TBusyRunner&) = delete;
  TBusyRunner& operator=(const TBusyRunner&) = delete;

  using TClock = std::chrono::steady_clock;
  // How long the window's thread goes without turning its event loop: far below what a
  // person or a desktop notices, far above a small file's digest.
  static constexpr std::chrono::milliseconds kQuietWait{50};

  // Runs work on the worker and returns when it has ended; its error is raised here, on
  // the window's thread. work must not touch widgets.
  void Run(const std::function<void()>& work);
  // The same for one of many pieces in a row: quietSince is when the window's thread last
  // let its event loop turn; once that is longer ago than a person or a desktop would
  // notice, the loop turns (input swallowed), and quietSince moves to then.
  void Run(const std::function<void()>& work, TClock::time_point& quietSince);
  // For pieces run on the window's thread itself between such runs: once quietSince is
  // kQuietWait or longer ago, the loop turns (input swallowed) and quietSince moves on.
  void TurnLoopWhenDue(TClock::time_point& quietSince);

 private:
  void WorkerLoop();
  bool Finished(std::uint64_t job) const;
  void WaitKeepingWindowAlive(std::unique_lock<std::mutex>& lock, std::uint64_t job);

  TWindowLoop& FWindowLoop;
  std::mutex FMutex;
  std::condition_variable FJobReady;  // the worker waits for a job (or the end)
  std::condition_variable FJobDone;   // the window's thread waits for the result
  // Jobs are numbered: FPosted is the last one handed over, FFinished the last one ended.
  // Each is raised under FMutex (so a sleeper cannot miss it) but read without it.
  std::atomic<std::uint64_t> FPosted{0};
  std::atomic<std::uint64_t> FFinished{0};
  // Written before FPosted, read by the worker after it: the job's work.
  const std::function<void()>* FJob = nullptr;
  // Written by the worker before FFinished, read by the window's thread after it.
  std::exception_ptr FError;
  bool FStop = false;  // under FMutex
  // The window's thread's wait while it turns the loop, woken when the job ends.
  TLoopWait* FWait = nullptr;  // under FMutex
  std::thread FWorker;         // started by the first Run
};

}  // namespace tressik::admin
