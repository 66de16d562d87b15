// The host's conventions: how a path is split and tested, how console text ends its lines
// and which code page it is written in.

#include "Platform.h"
#include "PlatformHost.h"
#include "PlatformWindowsInternal.h"

namespace tressik::platform {

namespace {

constexpr std::u16string_view kExtendedPrefix = u"\\\\?\\";
constexpr std::u16string_view kExtendedUncPrefix = u"\\\\?\\UNC\\";

bool IsAsciiLetter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Where the path proper begins: after the extended-length prefix, if any.
std::size_t AfterPrefix(std::u16string_view path) {
  if (path.starts_with(kExtendedUncPrefix)) return kExtendedUncPrefix.size();
  if (path.starts_with(kExtendedPrefix)) return kExtendedPrefix.size();
  return 0;
}

bool IsBlank(std::u16string_view path) {
  for (const char16_t c : path) {
    if (c > u' ') return false;
  }
  return true;
}

bool IsReservedCharacter(char16_t c) {
  return c < 0x20 || c == u'"' || c == u'<' || c == u'>' || c == u'|';
}

}  // namespace

std::u16string_view NameSeparators() {
  return u"\\:";
}

std::u16string FolderOf(std::u16string_view fullPath) {
  const std::size_t last = fullPath.find_last_of(u"\\/");
  if (last == std::u16string_view::npos) return {};
  // A file directly in a drive's root folder: the root folder with its "\" (C:\ for
  // C:\a.bak), unless the extended-length prefix stands before the drive.
  if (last == 2 && fullPath[1] == u':' && IsAsciiLetter(fullPath[0])) {
    return std::u16string(fullPath.substr(0, 3));
  }
  return std::u16string(fullPath.substr(0, last));
}

PathSyntax CheckPathSyntax(std::u16string_view path) {
  const std::size_t prefixEnd = AfterPrefix(path);
  if (path.size() >= 248 && !path.starts_with(kExtendedPrefix)) return PathSyntax::kTooLong;
  const bool blank = IsBlank(path);
  // A ":" is allowed only as a drive's: a letter and ":" where the path proper begins.
  std::size_t colonFrom = prefixEnd;
  if (path.size() >= prefixEnd + 2 && IsAsciiLetter(path[prefixEnd]) &&
      path[prefixEnd + 1] == u':') {
    colonFrom += 2;
  }
  if (!blank && path.find(u':', colonFrom) != std::u16string_view::npos) {
    return PathSyntax::kUnsupportedFormat;
  }
  if (blank) return PathSyntax::kInvalidCharacters;
  for (std::size_t i = prefixEnd; i < path.size(); ++i) {
    if (IsReservedCharacter(path[i])) return PathSyntax::kInvalidCharacters;
  }
  return PathSyntax::kValid;
}

std::u16string_view ConsoleLineEnd() {
  return u"\r\n";
}

std::string EncodeConsoleText(std::u16string_view text) {
  // The console's output code page on the console, the ANSI code page in a file or pipe;
  // a character the code page lacks becomes "?".
  static const bool console = StdOutIsTerminal();
  return windows::EncodeShown(console ? GetConsoleOutputCP() : GetACP(), text);
}

}  // namespace tressik::platform
