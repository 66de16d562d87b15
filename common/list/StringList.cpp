// The string list's line operations. Nothing is trimmed or normalised: the path and
// digest parts are exactly what the file holds, so a stray blank shows up as a mismatch.

#include "StringList.h"

#include <stdexcept>

namespace tressik {

size_t TStringList::Index(int i) const {
  if (i < 0 || i >= Count()) throw std::out_of_range("TStringList: index out of range");
  return static_cast<size_t>(i);
}

// Each part from one read of its line: a packed line costs as much to read as to search.
std::u16string TStringList::Names(int i) const {
  std::u16string line = FLines.Line(Index(i));
  const size_t at = line.find(NameValueSeparator());
  if (at == std::u16string::npos) return std::u16string();
  line.resize(at);
  return line;
}

std::u16string TStringList::ValueFromIndex(int i) const {
  const std::u16string line = FLines.Line(Index(i));
  const size_t at = line.find(NameValueSeparator());
  return at == std::u16string::npos ? std::u16string() : line.substr(at + 1);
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
