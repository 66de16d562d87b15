// AdmProbe.dll: loaded into TressikAdm.exe by the driver's WH_GETMESSAGE hook; answers
// each probe message from inside the window's thread (see AdmProbe.h).

#include "AdmProbe.h"

#include <cwchar>

namespace {

using tressik::test::win::TProbeBlock;

void Answer(const MSG& msg) {
  const std::wstring name = tressik::test::win::ProbeBlockName(static_cast<DWORD>(msg.wParam));
  const HANDLE mapping = OpenFileMappingW(FILE_MAP_WRITE, FALSE, name.c_str());
  if (mapping == nullptr) return;
  auto* block =
      static_cast<TProbeBlock*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(TProbeBlock)));
  if (block != nullptr) {
    const HCURSOR cursor = GetCursor();
    block->cursorIsWait = cursor != nullptr && cursor == LoadCursorW(nullptr, IDC_WAIT);
    block->cursorIsArrow = cursor != nullptr && cursor == LoadCursorW(nullptr, IDC_ARROW);
    const auto control = reinterpret_cast<HWND>(msg.lParam);
    LOGFONTW font{};
    const auto handle = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    if (handle != nullptr && GetObjectW(handle, sizeof(font), &font) == sizeof(font)) {
      block->fontHeight = font.lfHeight;
      block->fontCharSet = font.lfCharSet;
      wcsncpy(block->fontFace, font.lfFaceName, LF_FACESIZE - 1);
    }
    block->classBackground = static_cast<LONG>(GetClassLongPtrW(msg.hwnd, GCLP_HBRBACKGROUND));
    InterlockedExchange(&block->answered, block->request);
    UnmapViewOfFile(block);
  }
  CloseHandle(mapping);
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK
    AdmProbeHook(int code, WPARAM wParam, LPARAM lParam) {
  static const UINT probe = RegisterWindowMessageW(tressik::test::win::kProbeMessageName);
  if (code == HC_ACTION && wParam == PM_REMOVE) {
    const MSG& msg = *reinterpret_cast<const MSG*>(lParam);
    if (msg.message == probe) Answer(msg);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}
