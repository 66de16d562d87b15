#include "ListOracles.h"

#include "LineEnds.h"

namespace tressik::test {

std::vector<std::u16string> SplitLines(std::u16string_view text) {
  std::vector<std::u16string> lines;
  ForEachLine(text, [&](std::u16string_view line) { lines.emplace_back(line); });
  return lines;
}

std::string EncodeListBytes(const std::vector<std::u16string>& lines, TListEncoding encoding) {
  TLineStore store;
  for (const std::u16string& line : lines) store.Add(line);
  return EncodeListLines(store, encoding);
}

std::vector<std::u16string> LinesOf(const TLineStore& store) {
  std::vector<std::u16string> lines;
  lines.reserve(store.Count());
  for (std::size_t i = 0; i < store.Count(); ++i) lines.push_back(store.Line(i));
  return lines;
}

std::vector<std::u16string> LinesOf(const TStringList& list) {
  std::vector<std::u16string> lines;
  lines.reserve(static_cast<std::size_t>(list.Count()));
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list.Strings(i));
  return lines;
}

}  // namespace tressik::test
