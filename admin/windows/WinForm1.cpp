#include "WinForm1.h"

#include <commctrl.h>

#include <exception>

#include "AppTitle.h"
#include "ErrorDescription.h"
#include "Errors.h"
#include "HandlerGuard.h"
#include "WinDpi.h"
#include "WinListBox.h"
#include "WinText.h"

namespace tressik::admin {

namespace {

// Control ids, one per control in its order: none is IDOK (1) or IDCANCEL (2), so Enter
// and Esc click nothing.
constexpr int kFirstControlId = 100;

int IdOf(TControl control) {
  return kFirstControlId + static_cast<int>(Index(control));
}

constexpr DWORD kFormStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD kFormExStyle = WS_EX_APPWINDOW;
constexpr int kItemHeight = 13;

// The system's own lower case, as the title of a program named in any script deserves.
std::u16string LowerCase(std::u16string_view text) {
  std::wstring lower = ToWide(text);
  if (!lower.empty()) CharLowerBuffW(lower.data(), static_cast<DWORD>(lower.size()));
  return ToU16(lower);
}

// Shows an error that reached the window procedure itself, outside any handler, before
// the window's boxes exist; never raises.
void ShowStrayError(HWND window, std::exception_ptr error) noexcept {
  try {
    const std::u16string text = ErrorBoxText(DescribeError(error).message);
    MessageBoxW(window, ToWide(text).c_str(), nullptr, MB_OK | MB_ICONERROR);
  } catch (...) {
    // Not even the box could be shown: the window goes on running.
  }
}

HICON ProgramIcon(HINSTANCE instance, int size) {
  return static_cast<HICON>(
      LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}

}  // namespace

TForm1::TForm1(TFormServices services) : FServices(std::move(services)) {}

TForm1::~TForm1() {
  if (FWindow != nullptr) DestroyWindow(FWindow);
  if (FFont != nullptr) DeleteObject(FFont);
}

void TForm1::Create(HINSTANCE instance) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  // Repainted whole at every size: the group box draws its frame alone and leaves its inside
  // to the window's background, which would otherwise keep the old frame's corners where
  // the box grew over them.
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = &TForm1::WindowProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = ProgramIcon(instance, GetSystemMetrics(SM_CXICON));
  windowClass.hIconSm = ProgramIcon(instance, GetSystemMetrics(SM_CXSMICON));
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // The system's button face behind everything.
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kFormClassName;
  if (RegisterClassExW(&windowClass) == 0) {
    throw EOSError(u"The main window's class could not be registered");
  }
  // The right size and place follow in ApplyDpi and CentreOnWorkArea, once the window's
  // DPI is known.
  if (CreateWindowExW(kFormExStyle, kFormClassName, ToWide(kFormCaption).c_str(), kFormStyle,
                      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                      instance, this) == nullptr ||
      FSession == nullptr) {
    throw EOSError(u"The main window could not be created");
  }
  const UINT dpi = WindowDpi(FWindow);
  const SIZE outer =
      OuterSizeFor(Scale(kInitialClientSize.width, dpi), Scale(kInitialClientSize.height, dpi),
                   kFormStyle, kFormExStyle, dpi);
  SetWindowPos(FWindow, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  ApplyDpi();
  CentreOnWorkArea();
}

HWND& TForm1::Control(TControl control) {
  HWND* const controls[] = {&GroupBox1, &ListBox1, &bAdd, &bDel, &bCheck, &BitBtn2, &BitBtn1};
  static_assert(std::size(controls) == kControls.size());
  return *controls[Index(control)];
}

void TForm1::CreateControls() {
  const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(FWindow, GWLP_HINSTANCE));
  const auto make = [&](TControl control, const wchar_t* className, DWORD style, DWORD exStyle) {
    const HWND made = CreateWindowExW(
        exStyle, className, ToWide(Caption(control)).c_str(),
        WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style, 0, 0, 0, 0, FWindow,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(IdOf(control))), instance, nullptr);
    if (made == nullptr) throw EOSError(u"A control of the main window could not be created");
    Control(control) = made;
  };
  // Creation order is the tab order. Plain push buttons: none is the default button.
  for (const TControl control : kTabOrder) {
    if (control == TControl::kListBox) {
      make(control, WC_LISTBOXW, WS_TABSTOP | WS_VSCROLL | LBS_NOINTEGRALHEIGHT, WS_EX_CLIENTEDGE);
    } else {
      make(control, WC_BUTTONW, WS_TABSTOP | BS_PUSHBUTTON, 0);
    }
  }
  // Last, so it lies below the list it frames and never paints over it. A group box draws
  // its frame and nothing inside it, and the window clips its children out of its own
  // background: transparent, the group box is left in that background, so the band
  // between its frame and the list shows the button face and not whatever the screen
  // held there before.
  make(TControl::kGroupBox, WC_BUTTONW, BS_GROUPBOX, WS_EX_TRANSPARENT);

  FListBox = std::make_unique<TWinListBox>(ListBox1);
  FShell = std::make_unique<TWinFormShell>(FWindow);
  // When the system cannot tell the program's path, the name the program was built under.
  std::u16string title = BoxTitle(FServices.programPath, u"TressikAdm.exe", LowerCase);
  FSession = std::make_unique<TFormSession>(*FShell, FWindowLoop, FWaitCursor, *FListBox, FServices,
                                            std::move(title));
}

void TForm1::ApplyDpi() {
  const UINT dpi = WindowDpi(FWindow);
  // In the system's default character set.
  const std::wstring face = ToWide(kFontFace);
  const HFONT font =
      CreateFontW(-MulDiv(kFontPoints, static_cast<int>(dpi), 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                  FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                  DEFAULT_PITCH | FF_DONTCARE, face.c_str());
  if (font != nullptr) {
    for (const TControl control : kControls) {
      SendMessageW(Control(control), WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    if (FFont != nullptr) DeleteObject(FFont);
    FFont = font;
  }
  // After the font: a new font sets the list's item height anew.
  SendMessageW(ListBox1, LB_SETITEMHEIGHT, 0, Scale(kItemHeight, dpi));
  PlaceControls();
  InvalidateRect(FWindow, nullptr, TRUE);
}

void TForm1::PlaceControls() {
  RECT client;
  GetClientRect(FWindow, &client);
  const UINT dpi = WindowDpi(FWindow);
  const TLayoutSize pixels{client.right, client.bottom};
  const TLayoutSize design = DesignSize(pixels, dpi);
  const TFormLayout layout = tressik::admin::PlaceControls(design);
  for (const TControl control : kControls) {
    const TPixelRect at = ToPixels(PlaceInClient(layout, control), design, pixels, dpi);
    MoveWindow(Control(control), at.left, at.top, at.right - at.left, at.bottom - at.top, TRUE);
  }
}

void TForm1::CentreOnWorkArea() {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  if (!GetMonitorInfoW(MonitorFromWindow(FWindow, MONITOR_DEFAULTTOPRIMARY), &monitor)) return;
  RECT outer;
  GetWindowRect(FWindow, &outer);
  const RECT& area = monitor.rcWork;
  const int w = outer.right - outer.left;
  const int h = outer.bottom - outer.top;
  SetWindowPos(FWindow, nullptr, area.left + (area.right - area.left - w) / 2,
               area.top + (area.bottom - area.top - h) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm1::ShowFirst(int showCommand) {
  FSession->FormShow();
  ShowWindow(FWindow, showCommand);
  UpdateWindow(FWindow);
  SetFocus(ListBox1);
}

bool TForm1::PreTranslate(const MSG& msg) {
  if (msg.message != WM_KEYDOWN || msg.wParam != VK_TAB) return false;
  if (msg.hwnd != FWindow && !IsChild(FWindow, msg.hwnd)) return false;
  const HWND focus = GetFocus();
  const bool backwards = GetKeyState(VK_SHIFT) < 0;
  const int count = static_cast<int>(kTabOrder.size());
  const auto inTabOrder = [&](int at) { return Control(kTabOrder[static_cast<size_t>(at)]); };
  int at = 0;
  while (at < count && inTabOrder(at) != focus) ++at;
  if (at == count) at = backwards ? 0 : count - 1;
  for (int step = 1; step <= count; ++step) {
    const int next = ((backwards ? at - step : at + step) % count + count) % count;
    const HWND candidate = inTabOrder(next);
    if (IsWindowVisible(candidate) && IsWindowEnabled(candidate)) {
      SetFocus(candidate);
      break;
    }
  }
  return true;
}

LRESULT CALLBACK TForm1::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* form = reinterpret_cast<TForm1*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_NCCREATE) {
    form = static_cast<TForm1*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    form->FWindow = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  if (form == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  // The one boundary between the window's code and the system's message loop: nothing
  // may unwind through it.
  try {
    return form->OnMessage(message, wParam, lParam);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (form->FSession != nullptr) {
      form->FSession->ShowError(error);
    } else {
      ShowStrayError(window, error);
    }
    return message == WM_CREATE ? -1 : 0;
  }
}

LRESULT TForm1::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      CreateControls();
      return 0;
    case WM_SIZE:
      if (ListBox1 != nullptr) PlaceControls();
      return 0;
    case WM_GETMINMAXINFO: {
      // Below it the buttons of the bar would overlap.
      const UINT dpi = WindowDpi(FWindow);
      const SIZE least =
          OuterSizeFor(Scale(kMinimumClientSize.width, dpi), Scale(kMinimumClientSize.height, dpi),
                       kFormStyle, kFormExStyle, dpi);
      auto& limits = *reinterpret_cast<MINMAXINFO*>(lParam);
      limits.ptMinTrackSize = {least.cx, least.cy};
      return 0;
    }
    case WM_DPICHANGED: {
      const RECT& suggested = *reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(FWindow, nullptr, suggested.left, suggested.top,
                   suggested.right - suggested.left, suggested.bottom - suggested.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      ApplyDpi();
      return 0;
    }
    case WM_COMMAND:
      OnCommand(wParam);
      return 0;
    case WM_SETCURSOR:
      // The hourglass over the whole window while a digest runs: the controls' and the
      // border's own cursors would replace it at the first move of the mouse.
      if (FSession != nullptr && FSession->BusyCursorUp()) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      break;
    case WM_ACTIVATE:
      // The focus comes back to the control that had it when the window was left (a box,
      // another program).
      if (LOWORD(wParam) == WA_INACTIVE) {
        FFocusBeforeDeactivation = GetFocus();
      } else if (FFocusBeforeDeactivation != nullptr &&
                 IsChild(FWindow, FFocusBeforeDeactivation)) {
        SetFocus(FFocusBeforeDeactivation);
        return 0;
      }
      break;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_CLOSE && FSession->HandlerRunning()) return 0;
      break;
    case WM_CLOSE:
      if (FSession->CloseRequested()) DestroyWindow(FWindow);
      return 0;
    case WM_QUERYENDSESSION:
      // The system always lets the window ask.
      return FSession->EndSessionQuery([] { return true; }) ? TRUE : FALSE;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY:
      SetWindowLongPtrW(FWindow, GWLP_USERDATA, 0);
      FWindow = nullptr;
      return 0;
    default:
      break;
  }
  return DefWindowProcW(FWindow, message, wParam, lParam);
}

void TForm1::OnCommand(WPARAM wParam) {
  if (HIWORD(wParam) != BN_CLICKED) return;
  // IDOK and IDCANCEL (Enter and Esc) name no button and do nothing.
  for (const TControl button : kButtons) {
    if (LOWORD(wParam) == IdOf(button)) FSession->Click(button);
  }
}

}  // namespace tressik::admin
