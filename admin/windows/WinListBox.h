#pragma once
// The list box's operations on the window's LISTBOX control. The lines are kept twice:
// in a string list, which the handlers read and which carries the encoding of the last
// load for the next save, and in the control, which shows them. Every edit changes both
// or neither.

#include <windows.h>

#include "ListBoxLines.h"
#include "StringList.h"

namespace tressik::admin {

class TWinListBox : public TListBoxLines {
 public:
  explicit TWinListBox(HWND AControl) : FControl(AControl) {}

  const TStringList& Items() const override { return FLines; }
  void Replace(int i, std::u16string text) override;
  int Add(std::u16string text) override;
  void MakeVisible(int i) override;
  void Delete(int i) override;
  int ItemIndex() const override;
  void LoadFromFile(std::u16string_view path) override;
  void SaveToFile(std::u16string_view path) const override { FLines.SaveToFile(path); }

 private:
  // Puts lines into the control in place of what it shows, drawn once at the end; false
  // when the control could not take them all.
  bool Show(const TStringList& lines);

  HWND FControl;
  TStringList FLines;
};

}  // namespace tressik::admin
