// The ANSI code page as the "system's 8-bit code page", and the system's error texts.

#include <optional>
#include <string>

#include "EscapedBytes.h"
#include "Platform.h"
#include "PlatformHost.h"
#include "PlatformWindowsInternal.h"
#include "Utf8.h"

namespace tressik::platform {

namespace {

UINT AnsiCodePage() {
  return GetACP();
}

// Strict: the whole piece converts, or nothing comes back.
std::optional<std::u16string> DecodeExactly(UINT codePage, std::string_view bytes) {
  if (bytes.empty()) return std::u16string();
  const int length = static_cast<int>(bytes.size());
  const int units =
      MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0);
  if (units <= 0) return std::nullopt;
  std::wstring text(static_cast<size_t>(units), L'\0');
  MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), length, text.data(), units);
  return windows::Narrow16(text);
}

// The bytes of one character at the start of bytes: two for a lead byte of a double-byte
// code page with its trail byte there, else one.
size_t CharacterLength(UINT codePage, std::string_view bytes) {
  if (bytes.size() >= 2 && IsDBCSLeadByteEx(codePage, static_cast<BYTE>(bytes[0]))) return 2;
  return 1;
}

// Character by character, for text that did not convert whole: a byte that forms no
// character becomes the lone surrogate U+DC00 + byte, so that nothing is lost.
std::u16string DecodeKeepingBytes(UINT codePage, std::string_view bytes) {
  std::u16string text;
  while (!bytes.empty()) {
    const size_t length = CharacterLength(codePage, bytes);
    if (const auto piece = DecodeExactly(codePage, bytes.substr(0, length))) {
      text += *piece;
      bytes.remove_prefix(length);
      continue;
    }
    text += EscapeByte(static_cast<unsigned char>(bytes[0]));
    bytes.remove_prefix(1);
  }
  return text;
}

// Code pages that take neither WC_NO_BEST_FIT_CHARS nor a default character of ours: the
// UTF ones, which hold every character, and the few stateful or symbol ones that the
// system converts only in its own way.
bool TakesNoSubstituteFlags(UINT codePage) {
  return codePage == CP_UTF8 || codePage == CP_UTF7 || codePage == 42 || codePage == 54936 ||
         (codePage >= 50220 && codePage <= 50229) || (codePage >= 57002 && codePage <= 57011);
}

struct Encoded {
  std::string bytes;
  // Every character had a form of its own (as far as the system tells: a code page that
  // takes no flags does not, and callers that need certainty decode the bytes back).
  bool exact = true;
};

// Never a similar-looking character ("Ł" as "L" would name another file): a character the
// code page lacks becomes "?", and the result says whether any did. Nothing at all when
// the system cannot convert to this code page.
std::optional<Encoded> EncodeIn(UINT codePage, std::u16string_view text) {
  if (text.empty()) return Encoded{};
  const std::wstring wide = windows::Wide(text);
  const int length = static_cast<int>(wide.size());
  const bool plain = TakesNoSubstituteFlags(codePage);
  const DWORD flags = plain ? 0 : WC_NO_BEST_FIT_CHARS;
  const char* const substitute = plain ? nullptr : "?";
  BOOL usedDefault = FALSE;
  BOOL* const usedDefaultOut = plain ? nullptr : &usedDefault;
  const int size = WideCharToMultiByte(codePage, flags, wide.data(), length, nullptr, 0, substitute,
                                       usedDefaultOut);
  if (size <= 0) return std::nullopt;
  Encoded encoded;
  encoded.bytes.resize(static_cast<size_t>(size));
  WideCharToMultiByte(codePage, flags, wide.data(), length, encoded.bytes.data(), size, substitute,
                      usedDefaultOut);
  encoded.exact = !usedDefault;
  return encoded;
}

std::u16string TrimErrorText(std::u16string text) {
  while (!text.empty() && (text.back() <= u' ' || text.back() == u'.')) text.pop_back();
  return text;
}

std::u16string SystemText(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (length == 0 || buffer == nullptr) {
    const std::string number = std::to_string(code);
    return u"System error " + std::u16string(number.begin(), number.end());
  }
  std::u16string text = windows::Narrow16(std::wstring_view(buffer, length));
  LocalFree(buffer);
  // A message ends with a full stop and CR LF; some carry line breaks inside as well.
  for (char16_t& c : text) {
    if (c == u'\r' || c == u'\n') c = u' ';
  }
  return TrimErrorText(std::move(text));
}

}  // namespace

bool LocaleIsUtf8() {
  return AnsiCodePage() == CP_UTF8;
}

bool LocaleIsSingleByte() {
  const UINT codePage = AnsiCodePage();
  CPINFO info;
  return codePage != CP_UTF8 && GetCPInfo(codePage, &info) && info.MaxCharSize == 1;
}

std::u16string DecodeLocale(std::string_view bytes) {
  const UINT codePage = AnsiCodePage();
  if (codePage == CP_UTF8) return DecodeUtf8Escaped(bytes);
  if (auto whole = DecodeExactly(codePage, bytes)) return std::move(*whole);
  return DecodeKeepingBytes(codePage, bytes);
}

std::string EncodeLocale(std::u16string_view text) {
  return windows::EncodeShown(AnsiCodePage(), text);
}

std::optional<std::string> EncodeLocaleExactly(std::u16string_view text) {
  const UINT codePage = AnsiCodePage();
  if (codePage == CP_UTF8) return EncodeUtf8Escaped(text);
  // Each stretch between escaped bytes exactly, each escaped byte as itself.
  const std::optional<std::string> bytes = EncodeWithEscapedBytes(
      text, [codePage](std::u16string_view stretch) -> std::optional<std::string> {
        auto piece = EncodeIn(codePage, stretch);
        if (!piece || !piece->exact) return std::nullopt;
        return std::move(piece->bytes);
      });
  if (!bytes) return std::nullopt;
  if (DecodeLocale(*bytes) != text) return std::nullopt;
  return bytes;
}

bool ReadsUnmarkedUtf8AsUtf8() {
  // Notepad and PowerShell 7 write UTF-8 without a mark; text in the ANSI code page is
  // seldom well-formed UTF-8 once it holds a byte above 127.
  return AnsiCodePage() != CP_UTF8;
}

std::optional<std::string> EncodeFileName(std::u16string_view name) {
  if (windows::HoldsNul(name)) return std::nullopt;
  return EncodeLocaleExactly(name);
}

namespace windows {

std::string EncodeShown(UINT codePage, std::u16string_view text) {
  // A lone surrogate has no UTF-8 form: "?" as well.
  if (codePage == CP_UTF8) return EncodeUtf8Shown(text);
  if (auto encoded = EncodeIn(codePage, text)) return std::move(encoded->bytes);
  // A code page the system cannot convert to: ASCII alone is safe to assume of it.
  std::string bytes;
  for (const char16_t unit : text) bytes.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
  return bytes;
}

}  // namespace windows

std::u16string SystemErrorText(OsError error) {
  // The system's own wording, in the user's language, as for any other sharing failure.
  if (error == kSharingViolation) return SystemText(ERROR_SHARING_VIOLATION);
  return SystemText(static_cast<DWORD>(error));
}

bool IsNotFound(OsError error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace tressik::platform
