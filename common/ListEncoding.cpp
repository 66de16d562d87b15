// Bytes of a list file <-> text. The mark decides the encoding; without one the locale's
// charset stands in for the system's 8-bit code page. Decoding never raises: a list in a
// strange form loads as fewer (or no) lines rather than stopping either program.

#include <array>
#include <cstdint>

#include "Platform.h"
#include "StringList.h"
#include "Utf8.h"

namespace tressik {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LEMark = "\xFF\xFE";
constexpr std::string_view kUtf16BEMark = "\xFE\xFF";

struct TMarkRow {
  std::string_view mark;
  TTextEncoding encoding;
};
// Tested in this order; a mark counts only when every one of its bytes is there.
constexpr std::array<TMarkRow, 3> kMarks{{
    {kUtf8Mark, TTextEncoding::kUtf8},
    {kUtf16LEMark, TTextEncoding::kUtf16LE},
    {kUtf16BEMark, TTextEncoding::kUtf16BE},
}};

// Code units taken as they come, without validation; an odd last byte has no partner
// and is dropped.
std::u16string DecodeUtf16(std::string_view bytes, bool bigEndian) {
  std::u16string text(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) {
    const auto first = static_cast<uint8_t>(bytes[2 * i]);
    const auto second = static_cast<uint8_t>(bytes[2 * i + 1]);
    text[i] = static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
  }
  return text;
}

void AppendUtf16(std::string& bytes, std::u16string_view text, bool bigEndian) {
  bytes.reserve(bytes.size() + 2 * text.size());
  for (const char16_t unit : text) {
    const auto high = static_cast<char>(unit >> 8);
    const auto low = static_cast<char>(unit & 0xFF);
    bytes.push_back(bigEndian ? high : low);
    bytes.push_back(bigEndian ? low : high);
  }
}

std::u16string JoinLines(const std::vector<std::u16string>& lines) {
  size_t length = 0;
  for (const auto& line : lines) length += line.size() + TStringList::LineBreak().size();
  std::u16string text;
  text.reserve(length);
  for (const auto& line : lines) {
    text += line;
    text += TStringList::LineBreak();
  }
  return text;
}

}  // namespace

TDecodedText DecodeListBytes(std::string_view bytes) {
  for (const auto& row : kMarks) {
    if (!bytes.starts_with(row.mark)) continue;
    const std::string_view rest = bytes.substr(row.mark.size());
    TDecodedText decoded;
    decoded.encoding = row.encoding;
    if (row.encoding == TTextEncoding::kUtf8) {
      // All or nothing: one bad sequence and the list is empty, with no error.
      decoded.text = DecodeUtf8Strict(rest).value_or(std::u16string());
    } else {
      decoded.text = DecodeUtf16(rest, row.encoding == TTextEncoding::kUtf16BE);
    }
    return decoded;
  }
  return TDecodedText{platform::DecodeLocale(bytes), TStringList::DefaultEncoding()};
}

std::string EncodeListBytes(const std::vector<std::u16string>& lines, TTextEncoding encoding) {
  const std::u16string text = JoinLines(lines);
  std::string bytes;
  switch (encoding) {
    case TTextEncoding::kAnsi:
      // A UTF-8 locale is the code page 65001 case, which carries the UTF-8 mark.
      if (platform::LocaleIsUtf8()) {
        bytes = kUtf8Mark;
        bytes += EncodeUtf8(text);
      } else {
        bytes = platform::EncodeLocale(text);
      }
      break;
    case TTextEncoding::kUtf8:
      bytes = kUtf8Mark;
      bytes += EncodeUtf8(text);
      break;
    case TTextEncoding::kUtf16LE:
      bytes = kUtf16LEMark;
      AppendUtf16(bytes, text, false);
      break;
    case TTextEncoding::kUtf16BE:
      bytes = kUtf16BEMark;
      AppendUtf16(bytes, text, true);
      break;
  }
  return bytes;
}

}  // namespace tressik
