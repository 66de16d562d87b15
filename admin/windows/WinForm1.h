#pragma once
// The main window Form1 of class TForm1 on Windows: the hash list in a list box framed by
// a group box, five push buttons in a bar along the bottom, and the file-open dialog for
// "Add file". The controls only forward to the window's session (TFormSession), which runs
// every handler guarded; no exception leaves the window procedure.

#include <windows.h>

#include <array>
#include <memory>

#include "FormControls.h"
#include "FormServices.h"
#include "FormSession.h"
#include "WinFormShell.h"
#include "WinProgressArea.h"
#include "WinWindowLoop.h"

namespace tressik::admin {

inline constexpr wchar_t kFormClassName[] = L"TForm1";

class TWinListBox;

class TForm1 {
 public:
  explicit TForm1(TFormServices services = TFormServices::System());
  ~TForm1();
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  // Creates the window, hidden. Raises when the system cannot make it.
  void Create(HINSTANCE instance);
  // Runs FormShow (an error box, if any, comes before the window), then shows the window
  // centred on the screen's work area with the keyboard focus on the list.
  void ShowFirst(int showCommand);
  // Keys the window handles before the control that has the focus: Tab and Shift+Tab
  // move through the tab order. True when msg was taken.
  bool PreTranslate(const MSG& msg);

  // The controls, under the names the rest of the system knows them by. Panel1, the
  // button bar, is a region of the window's client area, not a window of its own.
  HWND GroupBox1 = nullptr;
  HWND ListBox1 = nullptr;
  HWND bAdd = nullptr;
  HWND bDel = nullptr;
  HWND bCheck = nullptr;
  HWND BitBtn2 = nullptr;
  HWND BitBtn1 = nullptr;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // One message of the window, which the procedure passes on with every error caught.
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

  // The window handle of control, one of the names above.
  HWND& Control(TControl control);
  void CreateControls();
  // Font, list item height and control places for the window's DPI.
  void ApplyDpi();
  void PlaceControls();
  void CentreOnWorkArea();
  void OnCommand(WPARAM wParam);

  // Everything the session holds on to: given before the session is made.
  TFormServices FServices;
  HWND FWindow = nullptr;
  HFONT FFont = nullptr;
  HWND FFocusBeforeDeactivation = nullptr;
  // What long work reads, in the bar's empty stretch; no control of the tab order.
  TWinProgressArea FProgress;
  std::unique_ptr<TWinListBox> FListBox;
  std::unique_ptr<TWinFormShell> FShell;
  TWinWindowLoop FWindowLoop;
  TWinWaitCursor FWaitCursor;
  std::unique_ptr<TFormSession> FSession;  // made with the controls, after all it uses
};

}  // namespace tressik::admin
