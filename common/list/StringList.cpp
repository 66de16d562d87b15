// The string list's line operations. Nothing is trimmed or normalised: the path and
// digest parts are exactly what the file holds, so a stray blank shows up as a mismatch.

#include "StringList.h"

#include <stdexcept>

namespace tressik {

size_t TStringList::Index(int i) const {
  if (i < 0 || i >= Count()) throw std::out_of_range("TStringList: index out of range");
  return static_cast<size_t>(i);
}

// Each part is read on its own: a packed line gives one part as cheaply as the whole line.
std::u16string TStringList::Names(int i) const {
  std::u16string name;
  NameInto(i, name);
  return name;
}

std::u16string TStringList::ValueFromIndex(int i) const {
  std::u16string value;
  ValueInto(i, value);
  return value;
}

void TStringList::NameInto(int i, std::u16string& name) const {
  FLines.Before(Index(i), NameValueSeparator(), name);
}

void TStringList::ValueInto(int i, std::u16string& value) const {
  FLines.After(Index(i), NameValueSeparator(), value);
}

int TStringList::Add(std::u16string text) {
  FLines.Add(text);
  return Count() - 1;
}

void TStringList::Delete(int i) {
  FLines.Erase(Index(i));
}

void TStringList::AddStrings(const TStringList& other) {
  FLines.AddAll(other.FLines);
}

}  // namespace tressik
