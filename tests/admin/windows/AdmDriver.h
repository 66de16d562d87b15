#pragma once
// Drives TressikAdm.exe from outside, as a person would: one run of the program in a
// fresh temporary folder, its controls found by caption, clicks, the message boxes and
// the file-open dialog read and answered by title and text. Every wait is for a
// condition, with a deadline.

#include <windows.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "AdmProbe.h"

namespace tressik::test::win {

using namespace std::chrono_literals;

// Polls ready() until it gives a true value or limit has passed; returns its last value.
template <typename Ready>
auto WaitUntil(Ready ready, std::chrono::milliseconds limit = 20s) -> decltype(ready()) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    auto value = ready();
    if (value || std::chrono::steady_clock::now() >= deadline) return value;
    Sleep(5);
  }
}

std::wstring ClassOf(HWND window);
// The text by WM_GETTEXT, which reaches into the other process; empty when it does not answer.
std::wstring TextOf(HWND window);
// The rectangle of a child in its parent's client coordinates.
RECT PlaceInParent(HWND child);
// A Windows path for a path that the build hands over as a Unix one (Wine's Z: drive).
std::wstring WindowsPath(std::wstring path);
std::optional<std::string> TryReadBytes(const std::wstring& path);
std::string ReadBytes(const std::wstring& path);
// The file can be read and holds exactly these bytes.
bool FileHolds(const std::wstring& path, const std::string& bytes);
void WriteBytes(const std::wstring& path, const std::string& bytes);
std::string Narrow(const std::wstring& ascii);

// A message box, task dialog or file dialog of the program.
struct TBox {
  HWND window = nullptr;

  explicit operator bool() const { return window != nullptr; }
  std::wstring Title() const;
  // The texts of its labels, one after the other.
  std::wstring Text() const;
  bool HasIcon() const;
  // The captions of its push buttons in their order, and the default one.
  std::vector<std::wstring> Buttons() const;
  std::wstring DefaultButton() const;
  HWND Button(const std::wstring& caption) const;
  // Presses the button and waits until the box is gone.
  void Press(const std::wstring& caption) const;
  // Gone: answered and destroyed.
  bool Closed() const;
};

// What the window's client area showed right after a whole repaint over kPoisonColour.
struct TCapture {
  LONG width = 0;
  LONG height = 0;
  std::vector<COLORREF> pixels;  // rows top down
  COLORREF face = 0;             // the program's button face

  COLORREF At(LONG x, LONG y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

class TAdmRun {
 public:
  // A fresh folder with the program in it under exeName, and the hash list beside it
  // when listBytes is given.
  explicit TAdmRun(std::optional<std::string> listBytes = std::nullopt,
                   std::wstring exeName = L"TressikAdm.exe");
  ~TAdmRun();
  TAdmRun(const TAdmRun&) = delete;
  TAdmRun& operator=(const TAdmRun&) = delete;

  const std::wstring& Folder() const { return FFolder; }
  std::wstring ListPath() const;
  std::wstring PathIn(const std::wstring& name) const { return FFolder + L"\\" + name; }

  // Starts the program; the main window is there when it returns.
  void Start();
  HWND Form() const { return FForm; }
  HWND Control(const std::wstring& caption) const;
  HWND List() const;
  std::vector<std::wstring> Lines() const;
  void Select(int line) const;
  void Click(const std::wstring& caption) const;
  // A box of the program with this title, once it has appeared (nothing after limit).
  TBox WaitBox(const std::wstring& title, std::chrono::milliseconds limit = 20s) const;
  // Any box of the program now, an answered one whose loop has not ended yet included.
  TBox AnyBox() const;
  // Answers the file-open dialog with a typed name.
  void PickInDialog(const std::wstring& typed) const;
  // The process has ended (by limit).
  bool Ended(std::chrono::milliseconds limit = 20s) const;
  // The window still answers a message sent to it.
  bool Answers() const;
  HWND Focus() const;
  // Posts a key to the control that has the focus, as the keyboard would.
  void PostKey(UINT message, WPARAM key, LPARAM flags = 0) const;
  // Asks inside the program's thread, after every message posted to it before.
  TProbeBlock Probe(HWND fontOf = nullptr) const;
  // Has the window painted over in kPoisonColour and repainted whole inside its thread,
  // and returns what its client area then shows.
  TCapture RepaintAndCapture() const;
  // Has the window painted over in kPoisonColour and then given this client size inside
  // its thread, and returns what its client area shows once the resize's repaint is done.
  TCapture ResizeAndCapture(LONG width, LONG height) const;
  // The system icon that a box of the program shows.
  TBoxIcon IconOf(const TBox& box) const;

 private:
  TProbeBlock Ask(HWND fontOf, LONG capture, LONG width = 0, LONG height = 0) const;
  TCapture Captured(const TProbeBlock& answer) const;

  std::wstring FExeName;
  std::wstring FFolder;
  PROCESS_INFORMATION FProcess{};
  HWND FForm = nullptr;
  HANDLE FProbeMapping = nullptr;
  TProbeBlock* FProbe = nullptr;
  HHOOK FHook = nullptr;
  mutable LONG FRequest = 0;
};

}  // namespace tressik::test::win
