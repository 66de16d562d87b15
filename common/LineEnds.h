#pragma once
// The hash list's line rule for text of any code unit: CR, LF and CR LF each end one line,
// and a NUL where a line would be read ends the text. Shared by the split of decoded text
// and the split of UTF-8 bytes, in which those three bytes never occur inside a character.

#include <cstddef>
#include <string_view>

namespace tressik {

template <typename Unit>
constexpr bool EndsLine(Unit c) {
  return c == Unit('\r') || c == Unit('\n') || c == Unit('\0');
}

// Calls onLine with each line of text whose end is known, without its line end, in order.
// Unless atEnd, more text may follow: a last line without its end, or ended by a CR that
// an LF may still join, is left for the next call. Returns the position up to which the
// text was used; ended tells that a NUL ended the text there.
template <typename Unit, typename OnLine>
std::size_t ForEachCompleteLine(std::basic_string_view<Unit> text, bool atEnd, bool& ended,
                                OnLine&& onLine) {
  std::size_t pos = 0;
  ended = false;
  // A NUL where a line would start ends the text, also at the very beginning.
  while (pos < text.size()) {
    if (text[pos] == Unit('\0')) {
      ended = true;
      return pos;
    }
    std::size_t end = pos;
    while (end < text.size() && !EndsLine(text[end])) ++end;
    const bool open = end == text.size() || (text[end] == Unit('\r') && end + 1 == text.size());
    if (open && !atEnd) return pos;
    onLine(text.substr(pos, end - pos));
    pos = end;
    if (pos < text.size() && text[pos] == Unit('\r')) ++pos;
    if (pos < text.size() && text[pos] == Unit('\n')) ++pos;
  }
  return pos;
}

// Every line of a whole text.
template <typename Unit, typename OnLine>
void ForEachLine(std::basic_string_view<Unit> text, OnLine&& onLine) {
  bool ended;
  ForEachCompleteLine(text, true, ended, onLine);
}

}  // namespace tressik
