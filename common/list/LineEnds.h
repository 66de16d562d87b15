#pragma once
// The hash list's line rule for text of any code unit: CR, LF and CR LF each end one line,
// and a NUL where a line would be read ends the text. Shared by the split of decoded text
// and the split of UTF-8 bytes, in which those three bytes never occur inside a character.

#include <cstddef>
#include <string_view>

#include "ByteRuns.h"

namespace tressik {

template <typename Unit>
constexpr bool EndsLine(Unit c) {
  return c == Unit('\r') || c == Unit('\n') || c == Unit('\0');
}

// Where the search for the first line's end may start, and how many units the search
// looked at: a caller that feeds a long line piece by piece tells how far it has already
// looked, so every unit is looked at about once whatever the length of the line.
struct TLineScan {
  std::size_t resumeAt = 0;  // no line end lies before this position of the first line
  std::size_t examined = 0;  // added to by each call
};

// Calls onLine with each line of text whose end is known, without its line end, in order.
// Unless atEnd, more text may follow: a last line without its end, or ended by a CR that
// an LF may still join, is left for the next call. Returns the position up to which the
// text was used; ended tells that a NUL ended the text there.
template <typename Unit, typename OnLine>
std::size_t ForEachCompleteLine(std::basic_string_view<Unit> text, bool atEnd, bool& ended,
                                OnLine&& onLine, TLineScan* scan = nullptr) {
  std::size_t pos = 0;
  std::size_t searchFrom = scan != nullptr ? scan->resumeAt : 0;
  ended = false;
  // A NUL where a line would start ends the text, also at the very beginning.
  while (pos < text.size()) {
    if (text[pos] == Unit('\0')) {
      ended = true;
      return pos;
    }
    std::size_t end = searchFrom > pos ? searchFrom : pos;
    const std::size_t start = end;
    if constexpr (sizeof(Unit) == 1) {
      end = FindLineEndByte(text, end);
    } else {
      while (end < text.size() && !EndsLine(text[end])) ++end;
    }
    if (scan != nullptr) scan->examined += end - start + 1;
    searchFrom = 0;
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
