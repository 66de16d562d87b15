#include "WinFormUi.h"

#include "WinMessageBoxes.h"

namespace tressik::admin {

TWinFormUi::TBusyCursor::TBusyCursor() : FPrevious(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}

TWinFormUi::TBusyCursor::~TBusyCursor() {
  // A thread that never had a cursor (the mouse has not been over the window yet) would
  // get none at all, and the pointer would vanish over the window until it moved.
  SetCursor(FPrevious != nullptr ? FPrevious : LoadCursorW(nullptr, IDC_ARROW));
}

class TWinFormUi::TBoxShown {
 public:
  explicit TBoxShown(TWinFormUi& ui) : FUi(ui) { FUi.FBusyCursor.reset(); }
  ~TBoxShown() { FUi.FQuietSince = TBusyRunner::TClock::now(); }
  TBoxShown(const TBoxShown&) = delete;
  TBoxShown& operator=(const TBoxShown&) = delete;

 private:
  TWinFormUi& FUi;
};

TWinFormUi::TWinFormUi(HWND window, std::u16string title)
    : FWindow(window), FTitle(std::move(title)), FOpenDialog(window) {}

bool TWinFormUi::AskYesNo(std::u16string_view text) {
  const TBoxShown shown(*this);
  return AskYesNoBox(FWindow, text);
}

TAnswer TWinFormUi::AskYesNoCancel(std::u16string_view text) {
  const TBoxShown shown(*this);
  return AskYesNoCancelBox(FWindow, text);
}

void TWinFormUi::ShowInfo(std::u16string_view text) {
  const TBoxShown shown(*this);
  ShowInfoBox(FWindow, FTitle, text);
}

void TWinFormUi::ShowError(std::u16string_view text) {
  const TBoxShown shown(*this);
  ShowErrorBox(FWindow, FTitle, text);
}

std::optional<std::u16string> TWinFormUi::PickFile() {
  const TBoxShown shown(*this);
  return FOpenDialog.Execute();
}

void TWinFormUi::UnderBusyCursor(const std::function<void()>& run) {
  if (!FBusyCursor) FBusyCursor.emplace();
  // Down again on every path out (an error box may follow), unless a stretch keeps it up
  // for the next digest.
  struct TPutDown {
    TWinFormUi& ui;
    bool keepUp = false;
    ~TPutDown() {
      if (!keepUp) ui.FBusyCursor.reset();
    }
  } putDown{*this};
  run();
  putDown.keepUp = FStretches > 0;
}

void TWinFormUi::RunBusy(const std::function<void()>& work) {
  UnderBusyCursor([&] {
    if (FStretches == 0) {
      FRunner.Run(work);
    } else {
      FRunner.Run(work, FQuietSince);
    }
  });
}

void TWinFormUi::RunBusyBrief(const std::function<void()>& work) {
  UnderBusyCursor([&] {
    work();
    if (FStretches > 0) FRunner.TurnLoopWhenDue(FQuietSince);
  });
}

void TWinFormUi::BeginBusyStretch() {
  if (FStretches++ == 0) FQuietSince = TBusyRunner::TClock::now();
}

void TWinFormUi::EndBusyStretch() {
  if (--FStretches == 0) FBusyCursor.reset();
}

void TWinFormUi::RequestClose() {
  // Posted: the close request is decided once the button's handler has returned, the
  // same way as one from the title bar.
  PostMessageW(FWindow, WM_CLOSE, 0, 0);
}

}  // namespace tressik::admin
