/*
 * Turns UTF-16 text into bytes, either one byte per code unit for ASCII or through EncodeUtf8,
 * whose string is copied into a TBytes.
 */
#include "TextEncoding.h"

#include "Utf8.h"

namespace tressik {

TBytes TAsciiEncoding::GetBytes(std::u16string_view text) const {
  TBytes bytes;
  bytes.reserve(text.size());
  for (const char16_t unit : text) bytes.push_back(unit < 128 ? static_cast<uint8_t>(unit) : '?');
  return bytes;
}

TBytes TUtf8Encoding::GetBytes(std::u16string_view text) const {
  const std::string utf8 = EncodeUtf8(text);
  return TBytes(utf8.begin(), utf8.end());
}

}  // namespace tressik
