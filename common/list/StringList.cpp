// The string list's line operations. Nothing is trimmed or normalised: the path and
// digest parts are exactly what the file holds, so a stray blank shows up as a mismatch.

#include "StringList.h"

#include <stdexcept>

namespace tressik {

size_t TStringList::Index(int i) const {
  if (i < 0 || i >= Count()) throw std::out_of_range("TStringList: index out of range");
  return static_cast<size_t>(i);
}

std::u16string TStringList::Names(int i) const {
  const size_t line = Index(i);
  const size_t at = FLines.Find(line, NameValueSeparator());
  return at == std::u16string::npos ? std::u16string() : FLines.Part(line, 0, at);
}

std::u16string TStringList::ValueFromIndex(int i) const {
  const size_t line = Index(i);
  const size_t at = FLines.Find(line, NameValueSeparator());
  return at == std::u16string::npos ? std::u16string()
                                    : FLines.Part(line, at + 1, std::u16string::npos);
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
