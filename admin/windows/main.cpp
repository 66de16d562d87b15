// TressikAdm: the administration window of the hash list, on Windows.

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include "Platform.h"
#include "WinForm1.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  tressik::platform::InitProcess();
  // The themed common controls of the manifest, the task dialog among them.
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  try {
    tressik::admin::TForm1 form;
    form.Create(instance);
    form.ShowFirst(showCommand);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      if (form.PreTranslate(msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
  } catch (...) {
    // Only the window's creation can end up here: the handlers' errors stay inside.
    MessageBoxW(nullptr, L"The main window could not be created.", nullptr, MB_OK | MB_ICONERROR);
    return 1;
  }
}
