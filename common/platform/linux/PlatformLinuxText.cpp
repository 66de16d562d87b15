// The locale's charset as this host's "8-bit code page", and the OS's error texts.

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "EscapedBytes.h"
#include "Platform.h"
#include "PlatformHost.h"
#include "PlatformLinuxInternal.h"
#include "Utf8.h"

namespace tressik::platform {

namespace {

// iconv descriptors opened once per locale: the checker converts every listed path.
struct Charset {
  std::string name;
  bool utf8 = true;
  bool singleByte = false;
  iconv_t toUtf16 = reinterpret_cast<iconv_t>(-1);
  iconv_t fromUtf16 = reinterpret_cast<iconv_t>(-1);

  ~Charset() { Close(); }
  void Close() {
    if (toUtf16 != reinterpret_cast<iconv_t>(-1)) iconv_close(toUtf16);
    if (fromUtf16 != reinterpret_cast<iconv_t>(-1)) iconv_close(fromUtf16);
    toUtf16 = fromUtf16 = reinterpret_cast<iconv_t>(-1);
  }
  void Load() {
    Close();
    const char* codeset = nl_langinfo(CODESET);
    name = codeset != nullptr ? codeset : "";
    // The C locale's ASCII is taken as UTF-8: a superset that decodes the same bytes.
    singleByte = false;
    utf8 = name.empty() || name == "UTF-8" || name == "utf8" || name == "ANSI_X3.4-1968" ||
           name == "ASCII" || name == "US-ASCII";
    if (utf8) return;
    toUtf16 = iconv_open("UTF-16LE", name.c_str());
    fromUtf16 = iconv_open(name.c_str(), "UTF-16LE");
    if (toUtf16 == reinterpret_cast<iconv_t>(-1) || fromUtf16 == reinterpret_cast<iconv_t>(-1)) {
      Close();
      utf8 = true;  // an unknown charset: UTF-8 is the best guess on a modern host
      return;
    }
    // Taken with the charset, from the same locale.
    singleByte = MB_CUR_MAX == 1;
  }
};

// The conversions may run on any thread (the admin window digests on a worker while the
// window's thread draws): an iconv descriptor holds conversion state, so each is used by
// one conversion at a time. The first use loads the charset exactly once.
std::mutex& ConversionMutex() {
  static std::mutex mutex;
  return mutex;
}

Charset& CurrentCharset() {
  static Charset charset;
  static std::once_flag loaded;
  std::call_once(loaded, [] { charset.Load(); });
  return charset;
}

std::u16string FromUtf16LeBytes(const char* bytes, size_t length) {
  std::u16string text(length / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                    (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  }
  return text;
}

std::string ToUtf16LeBytes(std::u16string_view text) {
  std::string bytes(text.size() * 2, '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
  return bytes;
}

// Runs one whole conversion. onInvalid is told how many input bytes could not be
// converted at the current point; it appends a substitute and returns the number of
// input bytes to skip, or 0 to give up (the conversion then fails).
template <typename OnInvalid>
bool Convert(iconv_t cd, std::string_view input, std::string& output, OnInvalid onInvalid) {
  const std::lock_guard lock(ConversionMutex());
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  output.clear();
  char* in = const_cast<char*>(input.data());
  size_t inLeft = input.size();
  char buffer[4096];
  while (inLeft > 0) {
    char* out = buffer;
    size_t outLeft = sizeof buffer;
    const size_t result = iconv(cd, &in, &inLeft, &out, &outLeft);
    output.append(buffer, static_cast<size_t>(out - buffer));
    if (result != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    const size_t skip = onInvalid(output, inLeft);
    if (skip == 0) return false;
    in += skip;
    inLeft -= skip;
  }
  char* out = buffer;
  size_t outLeft = sizeof buffer;
  iconv(cd, nullptr, nullptr, &out, &outLeft);
  output.append(buffer, static_cast<size_t>(out - buffer));
  return true;
}

// Length in bytes of the UTF-16LE code unit (or surrogate pair) at the start of bytes.
size_t Utf16UnitLength(const char* bytes, size_t left) {
  if (left >= 4) {
    const unsigned hi = static_cast<unsigned char>(bytes[1]);
    const unsigned nextHi = static_cast<unsigned char>(bytes[3]);
    if (hi >= 0xD8 && hi <= 0xDB && nextHi >= 0xDC && nextHi <= 0xDF) return 4;
  }
  return left >= 2 ? 2 : left;
}

std::string EncodeIn8Bit(std::u16string_view text, bool exact, bool& ok) {
  const std::string input = ToUtf16LeBytes(text);
  std::string output;
  ok = Convert(CurrentCharset().fromUtf16, input, output, [&](std::string& out, size_t left) {
    if (exact) return size_t{0};
    out.push_back('?');
    return Utf16UnitLength(input.data() + (input.size() - left), left);
  });
  return output;
}

const char* StrError(int error, char* buffer, size_t size) {
  // GNU's strerror_r returns the text; the XSI one fills the buffer. Accept both.
  const auto result = strerror_r(error, buffer, size);
  if constexpr (std::is_same_v<decltype(result), const int> ||
                std::is_same_v<decltype(result), int>) {
    return result == 0 ? buffer : "Unknown error";
  } else {
    return result;
  }
}

std::u16string TrimErrorText(std::u16string text) {
  while (!text.empty() && (text.back() <= u' ' || text.back() == u'.')) text.pop_back();
  return text;
}

}  // namespace

void ReloadCharset() {
  Charset& charset = CurrentCharset();
  const std::lock_guard lock(ConversionMutex());
  charset.Load();
}

bool LocaleIsUtf8() {
  return CurrentCharset().utf8;
}

bool LocaleIsSingleByte() {
  return CurrentCharset().singleByte;
}

std::u16string DecodeLocale(std::string_view bytes) {
  if (CurrentCharset().utf8) return DecodeUtf8Escaped(bytes);
  std::string output;
  Convert(CurrentCharset().toUtf16, bytes, output, [&](std::string& out, size_t left) {
    // The escaped byte, little-endian: the byte itself comes back when the text is
    // encoded as a name.
    const char16_t escaped = EscapeByte(static_cast<unsigned char>(bytes[bytes.size() - left]));
    out.push_back(static_cast<char>(escaped & 0xFF));
    out.push_back(static_cast<char>(escaped >> 8));
    return size_t{1};
  });
  return FromUtf16LeBytes(output.data(), output.size());
}

std::string EncodeLocale(std::u16string_view text) {
  if (CurrentCharset().utf8) return EncodeUtf8Shown(text);
  bool ok;
  return EncodeIn8Bit(text, false, ok);
}

namespace {

// The charset's exact bytes for each stretch between escaped bytes, and each escaped byte
// as itself; nothing when a character has no form in the charset.
std::optional<std::string> EncodeEscapedIn8Bit(std::u16string_view name) {
  return EncodeWithEscapedBytes(name,
                                [](std::u16string_view stretch) -> std::optional<std::string> {
                                  bool ok;
                                  std::string bytes = EncodeIn8Bit(stretch, true, ok);
                                  if (!ok) return std::nullopt;
                                  return bytes;
                                });
}

}  // namespace

std::optional<std::string> EncodeLocaleExactly(std::u16string_view text) {
  if (CurrentCharset().utf8) return EncodeUtf8Escaped(text);
  std::optional<std::string> bytes = EncodeEscapedIn8Bit(text);
  // A text the charset does not give back unchanged (one that composes or decomposes
  // accents, or escaped bytes that form a character) would name another file.
  if (!bytes || DecodeLocale(*bytes) != text) return std::nullopt;
  return bytes;
}

bool ReadsUnmarkedUtf8AsUtf8() {
  // Names here are bytes, and an 8-bit locale maps every byte one to one: a list without
  // a mark is the locale's, whatever its bytes look like.
  return false;
}

std::optional<std::string> EncodeFileName(std::u16string_view name) {
  if (name.find(u'\0') != std::u16string_view::npos) return std::nullopt;
  return EncodeLocaleExactly(name);
}

std::u16string SystemErrorText(OsError error) {
  // Files are shared here through locks, and the system has no text for a lock held by
  // another process: ours.
  if (error == kSharingViolation) return u"The file is being used by another process";
  char buffer[256];
  return TrimErrorText(DecodeLocale(StrError(error, buffer, sizeof buffer)));
}

bool IsNotFound(OsError error) {
  return error == ENOENT || error == ENOTDIR;
}

}  // namespace tressik::platform
