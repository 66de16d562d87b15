// AdmProbe.dll: loaded into TressikAdm.exe by the driver's WH_GETMESSAGE hook; answers
// each probe message from inside the window's thread (see AdmProbe.h).

#include "AdmProbe.h"

#include <cwchar>

namespace {

using tressik::test::win::CapturePixels;
using tressik::test::win::kCaptureMaxPixels;
using tressik::test::win::kPoisonColour;
using tressik::test::win::kProbeBytes;
using tressik::test::win::TProbeBlock;

// Paints the window's client area over in the poison colour, over the controls too.
void Poison(HWND window) {
  RECT client;
  GetClientRect(window, &client);
  // Without DCX_CLIPCHILDREN: over the controls too.
  if (const HDC dc = GetDCEx(window, nullptr, DCX_CACHE)) {
    if (const HBRUSH poison = CreateSolidBrush(kPoisonColour)) {
      FillRect(dc, &client, poison);
      DeleteObject(poison);
    }
    ReleaseDC(window, dc);
  }
}

// Gives the window this client size, and lets the repaint that the resize asks for happen.
void ResizeClient(HWND window, LONG width, LONG height) {
  RECT outer{0, 0, width, height};
  AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)));
  SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

// Copies what the window's client area shows into the block.
void Capture(HWND window, TProbeBlock& block) {
  block.captureWidth = 0;
  block.captureHeight = 0;
  RECT client;
  GetClientRect(window, &client);
  const LONG width = client.right;
  const LONG height = client.bottom;
  if (width <= 0 || height <= 0 || width * height > kCaptureMaxPixels) return;

  const HDC dc = GetDCEx(window, nullptr, DCX_CACHE);
  if (dc == nullptr) return;
  const HDC memory = CreateCompatibleDC(dc);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  const HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (memory != nullptr && bitmap != nullptr) {
    const HGDIOBJ before = SelectObject(memory, bitmap);
    if (BitBlt(memory, 0, 0, width, height, dc, 0, 0, SRCCOPY)) {
      GdiFlush();
      // A 32-bit DIB holds blue, green, red, unused; a COLORREF red, green, blue.
      const auto* from = static_cast<const BYTE*>(bits);
      COLORREF* to = CapturePixels(&block);
      for (LONG i = 0; i < width * height; ++i, from += 4) to[i] = RGB(from[2], from[1], from[0]);
      block.captureWidth = width;
      block.captureHeight = height;
    }
    SelectObject(memory, before);
  }
  if (bitmap != nullptr) DeleteObject(bitmap);
  if (memory != nullptr) DeleteDC(memory);
  ReleaseDC(window, dc);
}

// Has the window painted over in the poison colour, then repainted (whole, or what a
// resize repaints), and captures its client area.
void PaintAndCapture(HWND window, TProbeBlock& block) {
  Poison(window);
  if (block.capture == tressik::test::win::kCaptureResize) {
    ResizeClient(window, block.resizeWidth, block.resizeHeight);
  } else {
    RedrawWindow(window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  }
  Capture(window, block);
}

// The system icon that the first icon label of box shows.
LONG IconOf(HWND box) {
  using namespace tressik::test::win;
  struct TFound {
    HICON icon = nullptr;
  } found;
  EnumChildWindows(
      box,
      [](HWND child, LPARAM data) -> BOOL {
        wchar_t name[16] = {};
        GetClassNameW(child, name, 16);
        if (std::wcscmp(name, L"Static") != 0 ||
            (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) {
          return TRUE;
        }
        const auto icon = reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0));
        if (icon == nullptr) return TRUE;
        reinterpret_cast<TFound*>(data)->icon = icon;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  if (found.icon == nullptr) return kNoIcon;
  if (found.icon == LoadIconW(nullptr, IDI_QUESTION)) return kQuestionIcon;
  if (found.icon == LoadIconW(nullptr, IDI_ERROR)) return kErrorIcon;
  if (found.icon == LoadIconW(nullptr, IDI_INFORMATION)) return kInformationIcon;
  return kOtherIcon;
}

void Answer(const MSG& msg) {
  const std::wstring name = tressik::test::win::ProbeBlockName(static_cast<DWORD>(msg.wParam));
  const HANDLE mapping = OpenFileMappingW(FILE_MAP_WRITE, FALSE, name.c_str());
  if (mapping == nullptr) return;
  auto* block =
      static_cast<TProbeBlock*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, kProbeBytes));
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
    block->faceColour = GetSysColor(COLOR_BTNFACE);
    block->boxIcon = control != nullptr ? IconOf(control) : tressik::test::win::kNoIcon;
    if (block->capture) PaintAndCapture(msg.hwnd, *block);
    InterlockedExchange(&block->answered, block->request);
    UnmapViewOfFile(block);
  }
  CloseHandle(mapping);
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK
    AdmProbeHook(int code, WPARAM wParam, LPARAM lParam) {
  static const UINT probe = RegisterWindowMessageW(tressik::test::win::kProbeMessageName);
  // A message that is only peeked at with PM_NOREMOVE comes by again, and would be answered twice.
  if (code == HC_ACTION && wParam == PM_REMOVE) {
    const MSG& msg = *reinterpret_cast<const MSG*>(lParam);
    if (msg.message == probe) Answer(msg);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}
