#include "CommandLineSplit.h"

namespace tressik {

namespace {

// Blank, tab and every other control character separate words; NUL never occurs in a
// command line, which is a NUL-terminated text.
bool IsSeparator(char16_t c) {
  return c >= 1 && c <= 32;
}

// Before a word: separators and pairs of adjacent double quotes are passed over.
std::size_t SkipToWord(std::u16string_view line, std::size_t at) {
  while (at < line.size()) {
    if (IsSeparator(line[at])) {
      ++at;
    } else if (line[at] == u'"' && at + 1 < line.size() && line[at + 1] == u'"') {
      at += 2;
    } else {
      break;
    }
  }
  return at;
}

// One word from at: up to a separator outside quotes. A double quote opens a stretch that
// runs to the next double quote or the end of the line; the quotes themselves are dropped.
std::u16string TakeWord(std::u16string_view line, std::size_t& at) {
  std::u16string word;
  while (at < line.size() && !IsSeparator(line[at])) {
    if (line[at] != u'"') {
      word += line[at++];
      continue;
    }
    const std::size_t close = line.find(u'"', at + 1);
    const std::size_t end = close == std::u16string_view::npos ? line.size() : close;
    word.append(line.substr(at + 1, end - at - 1));
    at = close == std::u16string_view::npos ? line.size() : close + 1;
  }
  return word;
}

}  // namespace

std::vector<std::u16string> SplitCommandLine(std::u16string_view line) {
  std::vector<std::u16string> words;
  std::size_t at = SkipToWord(line, 0);
  while (at < line.size()) {
    std::u16string word = TakeWord(line, at);
    if (word.empty()) break;
    words.push_back(std::move(word));
    at = SkipToWord(line, at);
  }
  return words;
}

std::vector<std::u16string> CommandLineArguments(std::u16string_view line) {
  std::vector<std::u16string> words = SplitCommandLine(line);
  if (!words.empty()) words.erase(words.begin());
  return words;
}

}  // namespace tressik
