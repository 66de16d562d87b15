#pragma once
// Runs a long piece of work (a digest of a large file) without making the window look
// hung. The work runs on a worker thread while the window's thread keeps its event loop
// turning, so the window repaints and answers the desktop's liveness check; mouse, keys,
// wheel and close requests are swallowed meanwhile, so nothing else can start. Work that
// ends within a moment never enters that loop: a list of many small files costs no
// event-loop round per file.

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

class QEventLoop;

namespace tressik::admin {

class TBusyRunner {
 public:
  TBusyRunner() = default;
  ~TBusyRunner();
  TBusyRunner(const TBusyRunner&) = delete;
  TBusyRunner& operator=(const TBusyRunner&) = delete;

  // Runs work on the worker and returns when it has ended; its error is raised here, on
  // the window's thread. work must not touch widgets.
  void Run(const std::function<void()>& work);

 private:
  void WorkerLoop();
  void WaitKeepingWindowAlive(std::unique_lock<std::mutex>& lock);

  std::mutex FMutex;
  std::condition_variable FJobReady;  // the worker waits for a job (or the end)
  std::condition_variable FJobDone;   // the window's thread waits for the result
  const std::function<void()>* FJob = nullptr;
  bool FDone = false;
  bool FStop = false;
  std::exception_ptr FError;
  // The loop the window's thread turns while it waits, told to quit when the job ends.
  QEventLoop* FLoop = nullptr;
  std::thread FWorker;  // started by the first Run
};

}  // namespace tressik::admin
