#include "RefreshNumber.h"

namespace tressik {

namespace {

int DigitValue(char16_t c, bool hex) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (!hex) return -1;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Length of the hexadecimal prefix at the start of text, 0 when there is none.
size_t HexPrefixLength(std::u16string_view text) {
  if (text.starts_with(u"0x") || text.starts_with(u"0X")) return 2;
  if (text.starts_with(u"$") || text.starts_with(u"x") || text.starts_with(u"X")) return 1;
  return 0;
}

// The magnitude of an all-digit text, or nothing when a character is no digit, there is no
// digit, or the value passes limit. Leading zeros never count against the limit.
std::optional<uint64_t> ReadMagnitude(std::u16string_view digits, bool hex, uint64_t limit) {
  if (digits.empty()) return std::nullopt;
  const uint64_t base = hex ? 16 : 10;
  uint64_t value = 0;
  for (char16_t c : digits) {
    const int digit = DigitValue(c, hex);
    if (digit < 0) return std::nullopt;
    value = value * base + static_cast<uint64_t>(digit);
    // Checked on every digit, so value never exceeds limit * 16 + 15 and cannot wrap.
    if (value > limit) return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<int32_t> ReadNumber(std::u16string_view text) {
  size_t start = 0;
  while (start < text.size() && text[start] == u' ') ++start;
  text.remove_prefix(start);

  bool negative = false;
  if (!text.empty() && (text[0] == u'+' || text[0] == u'-')) {
    negative = text[0] == u'-';
    text.remove_prefix(1);
  }

  const size_t prefix = HexPrefixLength(text);
  if (prefix > 0) {
    const auto magnitude = ReadMagnitude(text.substr(prefix), true, UINT32_MAX);
    if (!magnitude) return std::nullopt;
    // 80000000..FFFFFFFF are negative in two's complement; the sign then negates that
    // 32-bit value, so "-$FFFFFFFF" is 1 and "-$80000000" stays -2147483648.
    uint32_t bits = static_cast<uint32_t>(*magnitude);
    if (negative) bits = 0u - bits;
    return static_cast<int32_t>(bits);
  }

  const uint64_t limit = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
  const auto magnitude = ReadMagnitude(text, false, limit);
  if (!magnitude) return std::nullopt;
  const int64_t value =
      negative ? -static_cast<int64_t>(*magnitude) : static_cast<int64_t>(*magnitude);
  return static_cast<int32_t>(value);
}

}  // namespace tressik
