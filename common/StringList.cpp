// The string list's line operations. Nothing is trimmed or normalised: the path and
// digest parts are exactly what the file holds, so a stray blank shows up as a mismatch.

#include "StringList.h"

#include <stdexcept>

namespace tressik {

namespace {
// Position of the separator, if the line has one.
size_t SeparatorAt(std::u16string_view line) {
  return line.find(TStringList::NameValueSeparator());
}
}  // namespace

size_t TStringList::Index(int i) const {
  if (i < 0 || i >= Count()) throw std::out_of_range("TStringList: index out of range");
  return static_cast<size_t>(i);
}

std::u16string TStringList::Names(int i) const {
  std::u16string line = FLines.Line(Index(i));
  const size_t at = SeparatorAt(line);
  if (at == std::u16string::npos) return std::u16string();
  line.resize(at);
  return line;
}

std::u16string TStringList::ValueFromIndex(int i) const {
  std::u16string line = FLines.Line(Index(i));
  const size_t at = SeparatorAt(line);
  if (at == std::u16string::npos) return std::u16string();
  line.erase(0, at + 1);
  return line;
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
