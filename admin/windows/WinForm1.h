#pragma once
// The main window Form1 of class TForm1 on Windows: the hash list in a list box framed by
// a group box, five push buttons in a bar along the bottom, and the file-open dialog for
// "Add file". The controls only forward: every decision is made by TForm1Handlers, every
// handler runs through RunGuarded, and no exception leaves the window procedure.

#include <windows.h>

#include <array>
#include <functional>
#include <memory>

#include "FormServices.h"
#include "UMainHandlers.h"

namespace tressik::admin {

inline constexpr wchar_t kFormCaption[] = L"Orvalde Backup files check administration";
inline constexpr wchar_t kFormClassName[] = L"TForm1";

class TWinFormUi;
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

  HWND Handle() const { return FWindow; }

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
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

  void CreateControls();
  // Font, list item height and control places for the window's DPI.
  void ApplyDpi();
  void PlaceControls();
  void CentreOnWorkArea();
  void OnCommand(WPARAM wParam);
  // Runs one handler guarded; a handler never starts while another runs (a question or a
  // digest is open), whatever route the click took.
  bool RunHandler(const std::function<void()>& handler);
  // The close question; false keeps the window (Cancel, or a failed save on Yes).
  bool CloseQuery();
  void OnClose();
  LRESULT OnQueryEndSession();
  bool Busy() const;

  TFormServices FServices;
  HWND FWindow = nullptr;
  HFONT FFont = nullptr;
  HWND FFocusBeforeDeactivation = nullptr;
  // The list, then "Close", "Delete hash code", "Add file", "Save", "Verify hash codes".
  std::array<HWND, 6> FTabOrder{};
  std::unique_ptr<TWinListBox> FListBox;
  std::unique_ptr<TWinFormUi> FUi;
  std::unique_ptr<TForm1Handlers> FHandlers;
  bool FHandlerRunning = false;
};

}  // namespace tressik::admin
