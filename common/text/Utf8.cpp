#include "Utf8.h"

#include <cstdint>
#include <type_traits>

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

// Paths and list lines are mostly ASCII: a run of it, from in[i] on, is copied unit for
// unit (bytes to UTF-16 units or back), without the per-character decisions below.
// Returns the index after the run.
// (The copies go through plain pointers: a store through the string's own operator[]
// makes the compiler reload the string's buffer after every character.)
template <typename Unit, typename InUnit>
size_t AppendAsciiRun(std::basic_string<Unit>& out, std::basic_string_view<InUnit> in, size_t i) {
  using InCode = std::make_unsigned_t<InUnit>;  // a byte above 0x7F is no ASCII, signed or not
  size_t end = i;
  while (end < in.size() && static_cast<InCode>(in[end]) < 0x80) ++end;
  const size_t at = out.size();
  out.resize(at + (end - i));
  Unit* to = out.data() + at;
  const InUnit* from = in.data() + i;
  for (size_t k = 0; k < end - i; ++k) to[k] = static_cast<Unit>(from[k]);
  return end;
}

// What a lone surrogate becomes on the way to UTF-8, which has no form for it.
enum class TLoneSurrogate {
  kReplace,   // U+FFFD, as a list file writes it
  kQuestion,  // "?", as text is shown
  kRefuse,    // no bytes at all: the encoding fails
};

// Encodes text; a lone surrogate is treated as asked, and nothing comes out when it
// cannot be.
std::optional<std::string> Encode(std::u16string_view text, TLoneSurrogate lone) {
  std::string bytes;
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
          return std::nullopt;
      }
    }
    AppendUtf8(bytes, c);
  }
  return bytes;
}

// What an ill-formed sequence becomes on the way to UTF-16: its first byte is treated as
// asked, and decoding goes on at the byte after it.
enum class TIllFormed {
  kRefuse,   // no text at all: the decoding fails
  kReplace,  // U+FFFD, one for each such byte
  kEscape,   // the lone surrogate U+DC00 + byte, which EncodeUtf8Escaped turns back
};

// Decodes bytes; an ill-formed sequence is treated as asked, and nothing comes out when it
// cannot be.
std::optional<std::u16string> Decode(std::string_view bytes, TIllFormed illFormed) {
  std::u16string text;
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
          return std::nullopt;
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
  return text;
}

}  // namespace

// Only the refusing forms can fail: a replaced or escaped sequence always gives text, a
// replaced or shown surrogate always gives bytes.

std::optional<std::u16string> DecodeUtf8Strict(std::string_view bytes) {
  return Decode(bytes, TIllFormed::kRefuse);
}

std::u16string DecodeUtf8Lenient(std::string_view bytes) {
  return *Decode(bytes, TIllFormed::kReplace);
}

std::u16string DecodeUtf8Escaped(std::string_view bytes) {
  return *Decode(bytes, TIllFormed::kEscape);
}

std::string EncodeUtf8(std::u16string_view text) {
  return *Encode(text, TLoneSurrogate::kReplace);
}

std::string EncodeUtf8Shown(std::u16string_view text) {
  return *Encode(text, TLoneSurrogate::kQuestion);
}

std::optional<std::string> EncodeUtf8Exact(std::u16string_view text) {
  return Encode(text, TLoneSurrogate::kRefuse);
}

std::optional<std::string> EncodeUtf8Escaped(std::u16string_view text) {
  // Most names hold no escaped byte: they are one stretch, encoded as it stands.
  if (!HoldsEscapedBytes(text)) return EncodeUtf8Exact(text);
  std::optional<std::string> bytes = EncodeWithEscapedBytes(text, EncodeUtf8Exact);
  // Escaped bytes that happen to form a character together would come back as that
  // character: such a text stands for no bytes.
  if (bytes && DecodeUtf8Escaped(*bytes) != text) return std::nullopt;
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
