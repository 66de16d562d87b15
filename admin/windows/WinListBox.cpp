#include "WinListBox.h"

#include <algorithm>

#include "Errors.h"
#include "WinText.h"

namespace tressik::admin {

namespace {

[[noreturn]] void RaiseCannotInsert() {
  throw EOutOfResources(u"Unable to insert a line");
}

LRESULT InsertAt(HWND control, int i, std::u16string_view text) {
  const std::wstring wide = ToWide(text);
  return SendMessageW(control, LB_INSERTSTRING, static_cast<WPARAM>(i),
                      reinterpret_cast<LPARAM>(wide.c_str()));
}

bool Inserted(LRESULT result) {
  return result != LB_ERR && result != LB_ERRSPACE;
}

// Holds the control's drawing off while a row of changes is made, and draws it once.
class TRedrawOff {
 public:
  explicit TRedrawOff(HWND control) : FControl(control) {
    SendMessageW(FControl, WM_SETREDRAW, FALSE, 0);
  }
  ~TRedrawOff() {
    SendMessageW(FControl, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(FControl, nullptr, TRUE);
  }
  TRedrawOff(const TRedrawOff&) = delete;
  TRedrawOff& operator=(const TRedrawOff&) = delete;

 private:
  HWND FControl;
};

}  // namespace

void TWinListBox::Replace(int i, std::u16string text) {
  const std::u16string old = FLines.Strings(i);
  FLines.SetStrings(i, text);
  const int selected = ItemIndex();
  const LRESULT top = SendMessageW(FControl, LB_GETTOPINDEX, 0, 0);
  const TRedrawOff redrawOff(FControl);
  // The control has no replace: the line goes and comes back at its place, and the
  // selection and the scroll position are put back as they were.
  SendMessageW(FControl, LB_DELETESTRING, static_cast<WPARAM>(i), 0);
  if (!Inserted(InsertAt(FControl, i, text))) {
    FLines.SetStrings(i, old);
    InsertAt(FControl, i, old);
    SendMessageW(FControl, LB_SETCURSEL, static_cast<WPARAM>(selected), 0);
    RaiseCannotInsert();
  }
  SendMessageW(FControl, LB_SETCURSEL, static_cast<WPARAM>(selected), 0);
  SendMessageW(FControl, LB_SETTOPINDEX, static_cast<WPARAM>(top), 0);
}

int TWinListBox::Add(std::u16string text) {
  const int index = FLines.Add(text);
  // Inserted at the end, not "added": LB_ADDSTRING would sort in a sorted list box, and
  // this one must keep the file's order whatever its style.
  if (!Inserted(InsertAt(FControl, -1, text))) {
    FLines.Delete(index);
    RaiseCannotInsert();
  }
  return index;
}

void TWinListBox::MakeVisible(int i) {
  // The list box scrolls to a line only by selecting it (LB_SETCURSEL): its top line is
  // moved instead, by as little as brings line i into the lines that fit.
  const LRESULT top = SendMessageW(FControl, LB_GETTOPINDEX, 0, 0);
  const LRESULT itemHeight = SendMessageW(FControl, LB_GETITEMHEIGHT, 0, 0);
  RECT client;
  if (top == LB_ERR || itemHeight <= 0 || !GetClientRect(FControl, &client)) return;
  const int fit = std::max(1, static_cast<int>(client.bottom / itemHeight));
  int newTop = static_cast<int>(top);
  if (i < newTop) {
    newTop = i;
  } else if (i >= newTop + fit) {
    newTop = i - fit + 1;
  }
  if (newTop != top) SendMessageW(FControl, LB_SETTOPINDEX, static_cast<WPARAM>(newTop), 0);
}

void TWinListBox::Delete(int i) {
  const bool wasSelected = ItemIndex() == i;
  FLines.Delete(i);
  SendMessageW(FControl, LB_DELETESTRING, static_cast<WPARAM>(i), 0);
  // A selected line takes the selection with it: the next "Delete hash code" must not take
  // a line nobody picked.
  if (wasSelected) SendMessageW(FControl, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

int TWinListBox::ItemIndex() const {
  const LRESULT selected = SendMessageW(FControl, LB_GETCURSEL, 0, 0);
  return selected == LB_ERR ? -1 : static_cast<int>(selected);
}

void TWinListBox::LoadFromFile(std::u16string_view path) {
  TStringList loaded;
  loaded.LoadFromFile(path);
  if (!Show(loaded)) {
    Show(FLines);
    RaiseCannotInsert();
  }
  FLines = std::move(loaded);
}

bool TWinListBox::Show(const TStringList& lines) {
  const TRedrawOff redrawOff(FControl);
  SendMessageW(FControl, LB_RESETCONTENT, 0, 0);
  const int count = lines.Count();
  // Room for every line at once rather than growing line by line.
  SendMessageW(FControl, LB_INITSTORAGE, static_cast<WPARAM>(count), 0);
  for (int i = 0; i < count; ++i) {
    if (!Inserted(InsertAt(FControl, -1, lines.Strings(i)))) return false;
  }
  return true;
}

}  // namespace tressik::admin
