// Text -> lines. CR, LF and CR LF each end one line, so lists edited on any system read
// the same; a NUL ends the text (and makes a loaded list unreadable: ListCodec.h).

#include "LineEnds.h"
#include "ListCodec.h"

namespace tressik {

std::vector<std::u16string> SplitLines(std::u16string_view text) {
  std::vector<std::u16string> lines;
  ForEachLine(text, [&](std::u16string_view line) { lines.emplace_back(line); });
  return lines;
}

}  // namespace tressik
