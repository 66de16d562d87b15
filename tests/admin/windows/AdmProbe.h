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
  // Written by the driver: kCaptureRepaint, kCaptureResize or 0 for none.
  LONG capture;
  // Written by the driver for kCaptureResize: the client size to give the window.
  LONG resizeWidth;
  LONG resizeHeight;
  LONG cursorIsWait;
  LONG cursorIsArrow;
  LONG fontHeight;       // lfHeight of the control's font
  LONG fontCharSet;      // lfCharSet
  LONG classBackground;  // the window class's background brush, as a number
  wchar_t fontFace[LF_FACESIZE];
  COLORREF faceColour;  // the program's button face
  // The capture's size; 0 when none was asked or it was larger than kCaptureMaxPixels.
  LONG captureWidth;
  LONG captureHeight;
  // The icon that the box given as the control shows (TBoxIcon), when it is a box.
  LONG boxIcon;
};

// The window is painted over in kPoisonColour, then repainted whole, then its client area
// captured (into the pixels that follow the block).
inline constexpr LONG kCaptureRepaint = 1;
// The window is painted over in kPoisonColour, then given the client size asked for, and
// the client captured once the resize's own repaint is done: what still has the poison
// colour was not repainted after the resize.
inline constexpr LONG kCaptureResize = 2;

// Which of the system's icons a box shows, told inside the program (icon handles are the
// process's own under Wine).
enum TBoxIcon : LONG { kNoIcon = 0, kQuestionIcon, kErrorIcon, kInformationIcon, kOtherIcon };

// A colour no part of the window is drawn in: what still has it after the repaint was
// painted by no one.
inline constexpr COLORREF kPoisonColour = RGB(255, 0, 255);

// The capture follows the block in the same shared memory: rows top down, each pixel a
// COLORREF.
inline constexpr LONG kCaptureMaxPixels = 1280 * 1024;
inline constexpr size_t kProbeBytes = sizeof(TProbeBlock) + kCaptureMaxPixels * sizeof(COLORREF);

inline COLORREF* CapturePixels(TProbeBlock* block) {
  return reinterpret_cast<COLORREF*>(block + 1);
}

}  // namespace tressik::test::win
