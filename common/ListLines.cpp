// Text -> lines. CR, LF and CR LF each end one line, so lists edited on any system read
// the same; a NUL ends the text, as it would for a C string.

#include "StringList.h"

namespace tressik {

namespace {
bool EndsLine(char16_t c) {
  return c == u'\r' || c == u'\n' || c == u'\0';
}
}  // namespace

std::vector<std::u16string> SplitLines(std::u16string_view text) {
  std::vector<std::u16string> lines;
  size_t pos = 0;
  // A NUL where a line would start ends the text, also at the very beginning.
  while (pos < text.size() && text[pos] != u'\0') {
    const size_t start = pos;
    while (pos < text.size() && !EndsLine(text[pos])) ++pos;
    lines.emplace_back(text.substr(start, pos - start));
    if (pos < text.size() && text[pos] == u'\r') ++pos;
    if (pos < text.size() && text[pos] == u'\n') ++pos;
  }
  return lines;
}

}  // namespace tressik
