#pragma once
// Searches over the bytes of list lines, eight bytes at a time: a list of paths is read
// byte by byte several times on its way into the line store (its line ends found, its
// ASCII told apart, each line compared with its group's first), and a byte at a time
// that costs more than the rest of the load together.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tressik {
namespace byteruns {

inline constexpr uint64_t kOnes = 0x0101010101010101ULL;
inline constexpr uint64_t kHighs = 0x8080808080808080ULL;
inline constexpr uint64_t kLows = 0x7F7F7F7F7F7F7F7FULL;

inline uint64_t Load8(const char* at) {
  uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// The high bit of each byte of word that is zero, of no other: no carry crosses from one
// byte into the next, so each mark tells of its own byte, whatever the byte order.
inline uint64_t ZeroBytes(uint64_t word) {
  return ~(((word & kLows) + kLows) | word | kLows);
}

// The position of the first byte whose high bit marks is set (marks is not 0).
inline std::size_t FirstMarked(uint64_t marks) {
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<std::size_t>(std::countr_zero(marks)) / 8;
  } else {
    return static_cast<std::size_t>(std::countl_zero(marks)) / 8;
  }
}

}  // namespace byteruns

// The number of bytes at the start of bytes below 0x80.
inline std::size_t AsciiPrefix(std::string_view bytes) {
  std::size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    const uint64_t high = byteruns::Load8(bytes.data() + at) & byteruns::kHighs;
    if (high != 0) return at + byteruns::FirstMarked(high);
  }
  while (at < bytes.size() && static_cast<unsigned char>(bytes[at]) < 0x80) ++at;
  return at;
}

// The number of bytes at the start that a and b have in common.
inline std::size_t CommonPrefix(std::string_view a, std::string_view b) {
  const std::size_t limit = a.size() < b.size() ? a.size() : b.size();
  std::size_t at = 0;
  for (; at + 8 <= limit; at += 8) {
    const uint64_t differ = byteruns::Load8(a.data() + at) ^ byteruns::Load8(b.data() + at);
    if (differ != 0) {
      // A byte that differs is one that is not zero in differ.
      const uint64_t marks = ~byteruns::ZeroBytes(differ) & byteruns::kHighs;
      return at + byteruns::FirstMarked(marks);
    }
  }
  while (at < limit && a[at] == b[at]) ++at;
  return at;
}

// The position of the first CR, LF or NUL in text at from or after it, or text.size().
inline std::size_t FindLineEndByte(std::string_view text, std::size_t from) {
  std::size_t at = from;
  for (; at + 8 <= text.size(); at += 8) {
    const uint64_t word = byteruns::Load8(text.data() + at);
    const uint64_t ends = byteruns::ZeroBytes(word) |
                          byteruns::ZeroBytes(word ^ (byteruns::kOnes * '\r')) |
                          byteruns::ZeroBytes(word ^ (byteruns::kOnes * '\n'));
    if (ends != 0) return at + byteruns::FirstMarked(ends);
  }
  while (at < text.size() && text[at] != '\r' && text[at] != '\n' && text[at] != '\0') ++at;
  return at;
}

}  // namespace tressik
