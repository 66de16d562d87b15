#include "WinBusyRunner.h"

#include <new>
#include <utility>

namespace tressik::admin {

namespace {

bool IsInputOrClose(const MSG& msg) {
  const UINT m = msg.message;
  if (m >= WM_KEYFIRST && m <= WM_KEYLAST) return true;  // Alt+F4 and Tab too
  if (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) return true;
  if (m >= WM_NCMOUSEMOVE && m <= WM_NCXBUTTONDBLCLK) return true;  // title bar, close box
  if (m == WM_CLOSE) return true;
  if (m == WM_SYSCOMMAND && (msg.wParam & 0xFFF0) == SC_CLOSE) return true;
  return false;
}

}  // namespace

void TakeMessagesDroppingInput() {
  MSG msg;
  bool quit = false;
  int quitCode = 0;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Not ours to end the loop here: handed back to the main loop afterwards.
      quit = true;
      quitCode = static_cast<int>(msg.wParam);
      continue;
    }
    if (IsInputOrClose(msg)) continue;
    DispatchMessageW(&msg);
  }
  if (quit) PostQuitMessage(quitCode);
}

TWinBusyRunner::TWinBusyRunner() : FDone(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
  if (FDone == nullptr) throw std::bad_alloc();
}

TWinBusyRunner::~TWinBusyRunner() {
  if (FWorker.joinable()) {
    {
      const std::lock_guard lock(FMutex);
      FStop = true;
    }
    FJobReady.notify_one();
    FWorker.join();
  }
  CloseHandle(FDone);
}

void TWinBusyRunner::Run(const std::function<void()>& work, TClock::time_point& quietSince) {
  if (!FWorker.joinable()) FWorker = std::thread(&TWinBusyRunner::WorkerLoop, this);
  {
    const std::lock_guard lock(FMutex);
    FJob = &work;
  }
  FJobReady.notify_one();
  WaitTakingMessages(quietSince);
  if (const std::exception_ptr error = std::exchange(FError, nullptr)) {
    std::rethrow_exception(error);
  }
}

void TWinBusyRunner::WaitTakingMessages(TClock::time_point& quietSince) {
  // A short digest ends before the window would have to take a message: no round of
  // the message loop for it.
  const auto untilDue = std::chrono::duration_cast<std::chrono::milliseconds>(
      quietSince + kQuietWait - TClock::now());
  const DWORD firstWait = untilDue.count() > 0 ? static_cast<DWORD>(untilDue.count()) : 0;
  if (WaitForSingleObject(FDone, firstWait) == WAIT_OBJECT_0) {
    TurnLoopWhenDue(quietSince);
    return;
  }
  for (;;) {
    TakeMessagesDroppingInput();
    quietSince = TClock::now();
    const DWORD woke =
        MsgWaitForMultipleObjectsEx(1, &FDone, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woke == WAIT_OBJECT_0) return;
    if (woke == WAIT_FAILED) {
      // Cannot wait for both: the job's end alone, then (it must end before its function
      // and the lines it reads go away).
      WaitForSingleObject(FDone, INFINITE);
      return;
    }
  }
}

void TWinBusyRunner::TurnLoopWhenDue(TClock::time_point& quietSince) {
  if (TClock::now() < quietSince + kQuietWait) return;
  TakeMessagesDroppingInput();
  quietSince = TClock::now();
}

void TWinBusyRunner::WorkerLoop() {
  for (;;) {
    const std::function<void()>* job = nullptr;
    {
      std::unique_lock lock(FMutex);
      FJobReady.wait(lock, [&] { return FStop || FJob != nullptr; });
      if (FStop) return;
      job = std::exchange(FJob, nullptr);
    }
    try {
      (*job)();
    } catch (...) {
      FError = std::current_exception();
    }
    SetEvent(FDone);
  }
}

}  // namespace tressik::admin
