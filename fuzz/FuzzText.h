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

// Lines as a save writes them back: a lone surrogate (a byte the locale's charset could
// not decode, kept as U+DC80 to U+DCFF) has no form in UTF-8, where it becomes U+FFFD, nor
// in an 8-bit charset, where it becomes "?"; UTF-16 keeps every code unit. replacement 0
// keeps the lines as they are.
inline std::vector<std::u16string> AsSaved(std::vector<std::u16string> lines,
                                           char16_t replacement) {
  if (replacement == 0) return lines;
  const auto high = [](char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; };
  const auto low = [](char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; };
  for (std::u16string& line : lines) {
    for (size_t i = 0; i < line.size(); ++i) {
      if (high(line[i]) && i + 1 < line.size() && low(line[i + 1])) {
        ++i;
      } else if (high(line[i]) || low(line[i])) {
        line[i] = replacement;
      }
    }
  }
  return lines;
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
