#include "Utf8.h"

#include <cstdint>

#include "EscapedBytes.h"

namespace tressik {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one well-formed scalar value at bytes[i]; returns its length, or 0 when the
// sequence there is ill-formed (the caller then consumes one byte).
size_t DecodeOne(std::string_view bytes, size_t i, char32_t& out) {
  const auto at = [&](size_t k) { return static_cast<uint8_t>(bytes[k]); };
  const uint8_t b0 = at(i);
  if (b0 < 0x80) {
    out = b0;
    return 1;
  }
  size_t length;
  char32_t value;
  char32_t minimum;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, value = b0 & 0x1F, minimum = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, value = b0 & 0x0F, minimum = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, value = b0 & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  if (i + length > bytes.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    const uint8_t b = at(i + k);
    if ((b & 0xC0) != 0x80) return 0;
    value = (value << 6) | (b & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  out = value;
  return length;
}

void AppendUtf16(std::u16string& text, char32_t c) {
  if (c < 0x10000) {
    text.push_back(static_cast<char16_t>(c));
  } else {
    c -= 0x10000;
    text.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    text.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  }
}

void AppendUtf8(std::string& bytes, char32_t c) {
  if (c < 0x80) {
    bytes.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    bytes.push_back(static_cast<char>(0xC0 | (c >> 6)));
    bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    bytes.push_back(static_cast<char>(0xE0 | (c >> 12)));
    bytes.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    bytes.push_back(static_cast<char>(0xF0 | (c >> 18)));
    bytes.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    bytes.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Paths and list lines are mostly ASCII: a run of it is copied unit for unit, without the
// per-character decisions below. Both return the index after the run.
// (The copies go through plain pointers: a store through the string's own operator[]
// makes the compiler reload the string's buffer after every character.)
size_t AppendAsciiRun(std::u16string& text, std::string_view bytes, size_t i) {
  size_t end = i;
  while (end < bytes.size() && static_cast<uint8_t>(bytes[end]) < 0x80) ++end;
  const size_t at = text.size();
  text.resize(at + (end - i));
  char16_t* out = text.data() + at;
  const char* in = bytes.data() + i;
  for (size_t k = 0; k < end - i; ++k) out[k] = static_cast<char16_t>(in[k]);
  return end;
}

size_t AppendAsciiRun(std::string& bytes, std::u16string_view text, size_t i) {
  size_t end = i;
  while (end < text.size() && text[end] < 0x80) ++end;
  const size_t at = bytes.size();
  bytes.resize(at + (end - i));
  char* out = bytes.data() + at;
  const char16_t* in = text.data() + i;
  for (size_t k = 0; k < end - i; ++k) out[k] = static_cast<char>(in[k]);
  return end;
}

// What a lone surrogate becomes on the way to UTF-8, which has no form for it.
enum class TLoneSurrogate {
  kReplace,   // U+FFFD, as a list file writes it
  kQuestion,  // "?", as text is shown
  kRefuse,    // no bytes at all: the encoding fails
};

// Encodes text; a lone surrogate is treated as asked, and false ends the encoding when it
// cannot be.
bool Encode(std::u16string_view text, TLoneSurrogate lone, std::string& bytes) {
  bytes.reserve(text.size());
  for (size_t i = AppendAsciiRun(bytes, text, 0); i < text.size();
       i = AppendAsciiRun(bytes, text, i)) {
    char32_t c = text[i++];
    if (c >= 0xD800 && c <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i++] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      switch (lone) {
        case TLoneSurrogate::kReplace:
          c = kReplacement;
          break;
        case TLoneSurrogate::kQuestion:
          c = u'?';
          break;
        case TLoneSurrogate::kRefuse:
          return false;
      }
    }
    AppendUtf8(bytes, c);
  }
  return true;
}

// What an ill-formed sequence becomes on the way to UTF-16: its first byte is treated as
// asked, and decoding goes on at the byte after it.
enum class TIllFormed {
  kRefuse,   // no text at all: the decoding fails
  kReplace,  // U+FFFD, one for each such byte
  kEscape,   // the lone surrogate U+DC00 + byte, which TLoneSurrogate::kEscape turns back
};

// Decodes bytes; an ill-formed sequence is treated as asked, and false ends the decoding
// when it cannot be.
bool Decode(std::string_view bytes, TIllFormed illFormed, std::u16string& text) {
  text.reserve(bytes.size());
  for (size_t i = AppendAsciiRun(text, bytes, 0); i < bytes.size();
       i = AppendAsciiRun(text, bytes, i)) {
    char32_t c;
    const size_t length = DecodeOne(bytes, i, c);
    if (length > 0) {
      i += length;
    } else {
      switch (illFormed) {
        case TIllFormed::kRefuse:
          return false;
        case TIllFormed::kReplace:
          c = kReplacement;
          break;
        case TIllFormed::kEscape:
          c = EscapeByte(static_cast<uint8_t>(bytes[i]));
          break;
      }
      ++i;
    }
    AppendUtf16(text, c);
  }
  return true;
}

}  // namespace

std::optional<std::u16string> DecodeUtf8Strict(std::string_view bytes) {
  std::u16string text;
  if (!Decode(bytes, TIllFormed::kRefuse, text)) return std::nullopt;
  return text;
}

std::u16string DecodeUtf8Lenient(std::string_view bytes) {
  std::u16string text;
  Decode(bytes, TIllFormed::kReplace, text);
  return text;
}

std::u16string DecodeUtf8Escaped(std::string_view bytes) {
  std::u16string text;
  Decode(bytes, TIllFormed::kEscape, text);
  return text;
}

std::string EncodeUtf8(std::u16string_view text) {
  std::string bytes;
  Encode(text, TLoneSurrogate::kReplace, bytes);
  return bytes;
}

std::string EncodeUtf8Shown(std::u16string_view text) {
  std::string bytes;
  Encode(text, TLoneSurrogate::kQuestion, bytes);
  return bytes;
}

std::optional<std::string> EncodeUtf8Exact(std::u16string_view text) {
  std::string bytes;
  if (!Encode(text, TLoneSurrogate::kRefuse, bytes)) return std::nullopt;
  return bytes;
}

std::optional<std::string> EncodeUtf8Escaped(std::u16string_view text) {
  std::optional<std::string> bytes = EncodeWithEscapedBytes(text, EncodeUtf8Exact);
  // Escaped bytes that happen to form a character together would come back as that
  // character: such a text stands for no bytes.
  if (bytes && HoldsEscapedBytes(text) && DecodeUtf8Escaped(*bytes) != text) return std::nullopt;
  return bytes;
}

char16_t AsciiLower(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? c + (u'a' - u'A') : c;
}

bool AsciiEqualIgnoreCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

}  // namespace tressik
