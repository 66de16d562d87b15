#pragma once
// UTF-8 <-> UTF-16 without any help from the locale: the hash list's UTF-8 form must decode
// the same way whatever locale the checker runs under.

#include <optional>
#include <string>
#include <string_view>

namespace tressik {

// All or nothing: any ill-formed sequence (overlong forms, surrogates, values above
// U+10FFFF, truncated sequences) gives no text at all.
std::optional<std::u16string> DecodeUtf8Strict(std::string_view bytes);

// Every ill-formed sequence becomes one U+FFFD; never fails.
std::u16string DecodeUtf8Lenient(std::string_view bytes);

// Never fails, and keeps every byte: each byte of an ill-formed sequence becomes the lone
// surrogate U+DC00 + byte (U+DC80 to U+DCFF), which EncodeUtf8Escaped turns back into it.
// For names, which must name exactly the file their bytes name.
std::u16string DecodeUtf8Escaped(std::string_view bytes);

// A lone surrogate has no UTF-8 form and is written as U+FFFD.
std::string EncodeUtf8(std::u16string_view text);
// The same, but a lone surrogate is shown as "?" (text for a person to read).
std::string EncodeUtf8Shown(std::u16string_view text);
// The same, but a lone surrogate gives no bytes at all (for names, which must be exact).
std::optional<std::string> EncodeUtf8Exact(std::u16string_view text);
// The bytes DecodeUtf8Escaped made this text from: U+DC80 to U+DCFF become the bytes they
// stand for. Nothing for any other lone surrogate, or for a text that would not decode
// back to itself (escaped bytes that form a character together).
std::optional<std::string> EncodeUtf8Escaped(std::u16string_view text);

// ASCII-only helpers used for switches and names: letters a-z and A-Z compare equal,
// every other code unit compares exactly.
char16_t AsciiLower(char16_t c);
bool AsciiEqualIgnoreCase(std::u16string_view a, std::u16string_view b);

}  // namespace tressik
