#pragma once
// The hash list in memory: an ordered list of UTF-16 lines, loaded from and saved to the
// list file with its byte-order mark, encoding and CR LF line ends.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tressik {

enum class TTextEncoding {
  kAnsi,     // the locale's charset (the system's 8-bit code page); no mark
  kUtf8,     // EF BB BF
  kUtf16LE,  // FF FE
  kUtf16BE,  // FE FF
};

// Bytes of a list file -> text and the encoding its mark (or the default) selected.
struct TDecodedText {
  std::u16string text;
  TTextEncoding encoding = TTextEncoding::kAnsi;
};
TDecodedText DecodeListBytes(std::string_view bytes);
// CR, LF and CR LF end a line; LF CR is two line ends; a NUL ends the text.
std::vector<std::u16string> SplitLines(std::u16string_view text);
// Lines -> file bytes: mark (when the encoding has one) and every line followed by CR LF.
std::string EncodeListBytes(const std::vector<std::u16string>& lines, TTextEncoding encoding);

class TStringList {
 public:
  // Settings. Only a load changes Encoding; the others are fixed in this system.
  std::optional<TTextEncoding> Encoding() const { return FEncoding; }
  static constexpr TTextEncoding DefaultEncoding() { return TTextEncoding::kAnsi; }
  static constexpr bool WriteBOM() { return true; }
  static constexpr char16_t NameValueSeparator() { return u'='; }
  static constexpr std::u16string_view LineBreak() { return u"\r\n"; }

  // Raises EFOpenError (EReadError when reading fails part way); on failure the lines and
  // Encoding stay as they were.
  void LoadFromFile(std::u16string_view path);
  // Raises EFCreateError or EWriteError; on failure the file on disk stays whole.
  void SaveToFile(std::u16string_view path) const;

  int Count() const { return static_cast<int>(FLines.size()); }
  const std::u16string& Strings(int i) const { return FLines.at(static_cast<size_t>(i)); }
  void SetStrings(int i, std::u16string text) {
    FLines.at(static_cast<size_t>(i)) = std::move(text);
  }
  // Path part: before the first "="; empty when there is none.
  std::u16string Names(int i) const;
  // Digest part: after the first "="; empty when there is none.
  std::u16string ValueFromIndex(int i) const;
  int Add(std::u16string text);
  void Delete(int i);
  void AddStrings(const TStringList& other);
  const std::vector<std::u16string>& Lines() const { return FLines; }

 private:
  std::vector<std::u16string> FLines;
  std::optional<TTextEncoding> FEncoding;
};

}  // namespace tressik
