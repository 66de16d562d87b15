/*
 * Tells code units that stand for raw bytes from ordinary text, and encodes the text around them.
 */
#include "EscapedBytes.h"

namespace tressik {

bool IsEscapedByte(std::u16string_view text, std::size_t i) {
  const char16_t unit = text[i];
  if (unit < 0xDC80 || unit > 0xDCFF) return false;
  return i == 0 || text[i - 1] < 0xD800 || text[i - 1] > 0xDBFF;
}

bool HoldsEscapedBytes(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (IsEscapedByte(text, i)) return true;
  }
  return false;
}

std::optional<std::string> EncodeWithEscapedBytes(std::u16string_view text,
                                                  const TStretchEncoder& encodeStretch) {
  std::string bytes;
  std::size_t start = 0;
  // Runs one step past the last unit so that the final stretch is encoded too. For "ab", U+DCE9,
  // "c", the stretch "ab" is encoded at i = 2, followed by byte 0xE9, and "c" at i = 4.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !IsEscapedByte(text, i)) continue;
    if (i > start) {
      const std::optional<std::string> stretch = encodeStretch(text.substr(start, i - start));
      if (!stretch) return std::nullopt;
      bytes += *stretch;
    }
    if (i < text.size()) bytes.push_back(static_cast<char>(text[i] - 0xDC00));
    start = i + 1;
  }
  return bytes;
}

}  // namespace tressik
