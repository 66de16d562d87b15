#pragma once
// What the driver asks inside TressikAdm.exe's own thread, through a WH_GETMESSAGE hook in
// AdmProbe.dll: under Wine cursor, font and GDI handles belong to one process, so the
// driver cannot tell from outside which cursor the window shows or which font a control
// draws with. The driver posts kProbeMessageName to the window; the hook answers into a
// block of shared memory named after the driver's process.

#include <windows.h>

#include <string>

namespace tressik::test::win {

inline constexpr wchar_t kProbeMessageName[] = L"TressikAdmProbe";

// The probe message: wParam the driver's process id, lParam a control whose font is asked.
inline std::wstring ProbeBlockName(DWORD driverProcessId) {
  return L"Local\\TressikAdmProbe-" + std::to_wstring(driverProcessId);
}

struct TProbeBlock {
  LONG request;   // written by the driver before it posts the probe
  LONG answered;  // the request the fields below answer, written last by the hook
  LONG cursorIsWait;
  LONG cursorIsArrow;
  LONG fontHeight;       // lfHeight of the control's font
  LONG fontCharSet;      // lfCharSet
  LONG classBackground;  // the window class's background brush, as a number
  wchar_t fontFace[LF_FACESIZE];
};

}  // namespace tressik::test::win
