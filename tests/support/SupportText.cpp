// Bytes and text built for fixtures, tables and failure messages, and readable forms of the
// system's own values.
#include <cstdint>
#include <cstdio>

#include "TestSupport.h"

namespace tressik::test {

// pending holds a pair's first digit, or -1 between pairs: "EF" gives 14, then 14 * 16 + 15 = 239.
// Other characters are skipped even inside a pair, and an unpaired last digit is dropped.
std::string Hex(std::string_view pairs) {
  std::string bytes;
  int pending = -1;
  for (const char c : pairs) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      continue;  // blanks between pairs
    }
    if (pending < 0) {
      pending = digit;
    } else {
      bytes.push_back(static_cast<char>(pending * 16 + digit));
      pending = -1;
    }
  }
  return bytes;
}

std::string ToHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (const char c : bytes) {
    // char may be signed; without the cast, bytes from 0x80 up could give a negative table index.
    const auto byte = static_cast<unsigned char>(c);
    if (!text.empty()) text.push_back(' ');
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0xF]);
  }
  return text;
}

std::string Escaped(std::u16string_view text) {
  std::string out;
  char buffer[8];
  for (const char16_t unit : text) {
    if (unit >= 0x20 && unit < 0x7F && unit != u'\\') {
      out.push_back(static_cast<char>(unit));
    } else {
      // Six characters and the NUL fit the buffer, as a unit never exceeds FFFF. A surrogate pair
      // comes out as two escapes.
      std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(unit));
      out += buffer;
    }
  }
  return out;
}

std::string Numbered(std::string prefix, int number, std::string_view suffix) {
  prefix += std::to_string(number);
  prefix += suffix;
  return prefix;
}

std::string PatternBytes(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  // The same seed gives the same bytes, and a shorter result is a prefix of a longer one. Unsigned
  // arithmetic wraps by definition. Seed 0 starts at x = 1, steps to 1015568748 and yields 0x3C
  // first.
  uint32_t x = seed * 2654435761u + 1;
  for (char& c : bytes) {
    x = x * 1664525u + 1013904223u;
    // Takes the top byte because the low bits of such a generator repeat after short periods.
    c = static_cast<char>(x >> 24);
  }
  return bytes;
}

TBytes BytesOf(std::string_view bytes) {
  return TBytes(bytes.begin(), bytes.end());
}

const char* EncodingName(std::optional<TListEncoding> encoding) {
  if (!encoding) return "none";
  switch (*encoding) {
    case TListEncoding::kAnsi:
      return "ANSI";
    case TListEncoding::kUtf8:
      return "UTF-8";
    case TListEncoding::kUtf16LE:
      return "UTF-16LE";
    case TListEncoding::kUtf16BE:
      return "UTF-16BE";
    case TListEncoding::kUtf8Unmarked:
      return "UTF-8 without a mark";
  }
  return "?";
}

namespace {
// Splits units by value, so the host's byte order does not matter: U+0041 becomes 41 00 or,
// big-endian, 00 41. No byte order mark is added.
std::string Utf16(std::u16string_view text, bool bigEndian) {
  std::string bytes;
  for (const char16_t unit : text) {
    const char low = static_cast<char>(unit & 0xFF);
    const char high = static_cast<char>(unit >> 8);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}
}  // namespace

std::string Utf16LE(std::u16string_view text) {
  return Utf16(text, false);
}
std::string Utf16BE(std::u16string_view text) {
  return Utf16(text, true);
}

// The last line gets its CR LF too; an empty list gives an empty string.
std::string CrLfLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace tressik::test
