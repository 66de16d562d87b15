#include "WinWindowLoop.h"

#include <windows.h>

#include <new>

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

// Takes every waiting message of this thread: painting, the system's and other
// programs' sent messages are handled, input and close requests are dropped. Close
// requests sent rather than posted reach the window, which refuses them while busy.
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

class TWinLoopWait : public TLoopWait {
 public:
  // Manual-reset: a Wake that comes before Run still ends it.
  TWinLoopWait() : FWoken(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    if (FWoken == nullptr) throw std::bad_alloc();
  }
  ~TWinLoopWait() override { CloseHandle(FWoken); }
  TWinLoopWait(const TWinLoopWait&) = delete;
  TWinLoopWait& operator=(const TWinLoopWait&) = delete;

  void Run() override {
    for (;;) {
      TakeMessagesDroppingInput();
      const DWORD woke =
          MsgWaitForMultipleObjectsEx(1, &FWoken, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
      if (woke == WAIT_OBJECT_0) return;
      if (woke == WAIT_FAILED) {
        // Cannot wait for both: for the wake alone, then.
        WaitForSingleObject(FWoken, INFINITE);
        return;
      }
    }
  }
  void Wake() override { SetEvent(FWoken); }

 private:
  HANDLE FWoken;
};

}  // namespace

void TWinWindowLoop::TurnOnce() {
  TakeMessagesDroppingInput();
}

std::unique_ptr<TLoopWait> TWinWindowLoop::NewWait() {
  return std::make_unique<TWinLoopWait>();
}

}  // namespace tressik::admin
