// The string list's line operations. Nothing is trimmed or normalised: the path and
// digest parts are exactly what the file holds, so a stray blank shows up as a mismatch.

#include "StringList.h"

#include <stdexcept>

namespace tressik {

namespace {
// Position of the separator, if the line has one.
size_t SeparatorAt(const std::u16string& line) {
  return line.find(TStringList::NameValueSeparator());
}
}  // namespace

std::u16string TStringList::Names(int i) const {
  const std::u16string& line = Strings(i);
  const size_t at = SeparatorAt(line);
  return at == std::u16string::npos ? std::u16string() : line.substr(0, at);
}

std::u16string TStringList::ValueFromIndex(int i) const {
  const std::u16string& line = Strings(i);
  const size_t at = SeparatorAt(line);
  return at == std::u16string::npos ? std::u16string() : line.substr(at + 1);
}

int TStringList::Add(std::u16string text) {
  FLines.push_back(std::move(text));
  return Count() - 1;
}

void TStringList::Delete(int i) {
  if (i < 0 || i >= Count()) throw std::out_of_range("TStringList::Delete: index out of range");
  FLines.erase(FLines.begin() + i);
}

void TStringList::AddStrings(const TStringList& other) {
  // Copied first: appending a list to itself must not read lines while they move.
  std::vector<std::u16string> copies = other.FLines;
  FLines.reserve(FLines.size() + copies.size());
  for (auto& line : copies) FLines.push_back(std::move(line));
}

}  // namespace tressik
