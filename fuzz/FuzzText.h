#pragma once
// Turns fuzzer bytes into UTF-16 text and argument lists.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tressik::fuzz {

// Pairs of bytes as little-endian code units; an odd last byte is dropped.
inline std::u16string TextOf(const uint8_t* data, size_t size) {
  std::u16string text(size / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  }
  return text;
}

// A text split at U+000A into arguments.
inline std::vector<std::u16string> ArgumentsOf(const std::u16string& text) {
  std::vector<std::u16string> args;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(u'\n', start);
    args.push_back(text.substr(start, end == std::u16string::npos ? end : end - start));
    if (end == std::u16string::npos) return args;
    start = end + 1;
  }
}

}  // namespace tressik::fuzz
