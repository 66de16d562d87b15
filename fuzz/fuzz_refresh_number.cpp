// The refresh count reader against a slow reference written straight from the rules:
// blanks, one sign, decimal or "$"/"x"/"X"/"0x"/"0X" hexadecimal, nothing after the
// digits, int32 range for decimal, up to FFFFFFFF (two's complement) for hexadecimal.

#include <cstdlib>
#include <optional>

#include "FuzzText.h"
#include "RefreshNumber.h"

using namespace tressik;

namespace {

int DigitValue(char16_t c, int base) {
  int value = -1;
  if (c >= u'0' && c <= u'9') value = c - u'0';
  if (c >= u'a' && c <= u'f') value = c - u'a' + 10;
  if (c >= u'A' && c <= u'F') value = c - u'A' + 10;
  return value < base ? value : -1;
}

std::optional<int32_t> Reference(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == u' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  int base = 10;
  const std::u16string_view rest = text.substr(i);
  if (rest.starts_with(u"0x") || rest.starts_with(u"0X")) {
    base = 16, i += 2;
  } else if (rest.starts_with(u"$") || rest.starts_with(u"x") || rest.starts_with(u"X")) {
    base = 16, i += 1;
  }
  if (i == text.size()) return std::nullopt;
  // Digits accumulate in a wide type, capped once it is clearly out of range.
  __int128 value = 0;
  for (; i < text.size(); ++i) {
    const int digit = DigitValue(text[i], base);
    if (digit < 0) return std::nullopt;
    value = value * base + digit;
    if (value > (__int128{1} << 40)) value = __int128{1} << 40;
  }
  if (base == 10) {
    const __int128 signedValue = negative ? -value : value;
    if (signedValue < INT32_MIN || signedValue > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(signedValue);
  }
  if (value > 0xFFFFFFFF) return std::nullopt;
  const int32_t bits = static_cast<int32_t>(static_cast<uint32_t>(value));
  return negative ? static_cast<int32_t>(0u - static_cast<uint32_t>(bits)) : bits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string text = fuzz::TextOf(data, size);
  if (ReadNumber(text) != Reference(text)) abort();
  return 0;
}
