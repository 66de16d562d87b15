#pragma once
// What the window's handlers may do with the list box: its lines are the tool's only copy
// of the hash list in memory, so every edit goes through these operations. The window
// implements them on its list view; the handler tests on a plain string list.

#include <string>
#include <string_view>

#include "StringList.h"

namespace tressik::admin {

class TListBoxLines {
 public:
  virtual ~TListBoxLines() = default;

  // The lines as a string list (Count, Strings, Names, ValueFromIndex), read only.
  virtual const TStringList& Items() const = 0;
  // Replaces line i in place; the selection stays as it was.
  virtual void Replace(int i, std::u16string text) = 0;
  // Appends a line and returns its index; the selection stays as it was.
  virtual int Add(std::u16string text) = 0;
  // Scrolls the list so that line i is in sight, as little as it takes; the selection
  // stays as it was.
  virtual void MakeVisible(int i) = 0;
  // Removes line i; the lines after it move up. A selected line i leaves no selection.
  virtual void Delete(int i) = 0;
  // The selected line, or -1.
  virtual int ItemIndex() const = 0;

  // All lines from the hash list file, in one piece (the list is redrawn once, at the
  // end); on failure the lines stay as they were.
  virtual void LoadFromFile(std::u16string_view path) = 0;
  // All lines to the hash list file, in the encoding they were loaded in.
  virtual void SaveToFile(std::u16string_view path) const = 0;
};

}  // namespace tressik::admin
