#pragma once
// Bytes kept in text. A byte that forms no character of its charset (a name's Latin-1
// byte under a UTF-8 locale, say) is held as the lone surrogate U+DC00 + byte, U+DC80 to
// U+DCFF, so that the text gives back exactly the bytes it was read from. Only a lone one
// is such a byte: a low surrogate right after a high surrogate is the second half of a
// pair, a character like any other.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tressik {

// The code unit that holds the byte.
constexpr char16_t EscapeByte(unsigned char byte) {
  return static_cast<char16_t>(0xDC00 + byte);
}

// Whether the code unit at i holds an escaped byte.
bool IsEscapedByte(std::u16string_view text, std::size_t i);
bool HoldsEscapedBytes(std::u16string_view text);

// Encodes the text a stretch at a time: each escaped byte as the byte itself, and each
// stretch between them (surrogate pairs whole) as encodeStretch gives it. Nothing when
// encodeStretch gives nothing for one of them.
using TStretchEncoder = std::function<std::optional<std::string>(std::u16string_view)>;
std::optional<std::string> EncodeWithEscapedBytes(std::u16string_view text,
                                                  const TStretchEncoder& encodeStretch);

}  // namespace tressik
