#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tressik {

// Reads a whole text as a 32-bit signed number: leading blanks (U+0020 only), one optional
// sign, then decimal digits or hexadecimal digits after "$", "x", "X", "0x" or "0X", and
// nothing after the digits. Decimal values must lie in the int32 range; hexadecimal values
// up to FFFFFFFF are taken as two's complement before the sign is applied. Anything else
// (empty, a fraction, trailing characters, an overflow) gives no number.
std::optional<int32_t> ReadNumber(std::u16string_view text);

}  // namespace tressik
