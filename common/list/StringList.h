#pragma once
// The hash list in memory: an ordered list of UTF-16 lines, loaded from and saved to the
// list file with its byte-order mark, encoding and CR LF line ends (the codec of
// ListCodec.h).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "LineStore.h"
#include "ListCodec.h"

namespace tressik {

class TStringList {
 public:
  // Settings. Only a load changes Encoding; the others are fixed in this system.
  std::optional<TListEncoding> Encoding() const { return FEncoding; }
  static constexpr TListEncoding DefaultEncoding() { return kDefaultListEncoding; }
  static constexpr bool WriteBOM() { return true; }
  static constexpr char16_t NameValueSeparator() { return u'='; }
  static constexpr std::u16string_view LineBreak() { return kListLineBreak; }

  // Raises EFOpenError (EReadError when reading fails part way), and EEncodingError for a
  // file with bytes beyond its mark that yields no line, or with a NUL anywhere in its
  // text (a list that cannot be read whole is not a shorter or an empty list); on failure
  // the lines and Encoding stay as they were.
  void LoadFromFile(std::u16string_view path);
  // Raises EFCreateError or EWriteError; on failure the file on disk stays whole.
  void SaveToFile(std::u16string_view path) const;

  int Count() const { return static_cast<int>(FLines.Count()); }
  // Raise std::out_of_range for an index outside 0 to Count() - 1.
  std::u16string Strings(int i) const { return FLines.Line(Index(i)); }
  void SetStrings(int i, std::u16string text) { FLines.Replace(Index(i), text); }
  // Path part: before the first "="; empty when there is none.
  std::u16string Names(int i) const;
  // Digest part: after the first "="; empty when there is none.
  std::u16string ValueFromIndex(int i) const;
  // The same parts into a string the caller keeps, whose room serves entry after entry.
  void NameInto(int i, std::u16string& name) const;
  void ValueInto(int i, std::u16string& value) const;
  int Add(std::u16string text);
  void Delete(int i);
  void AddStrings(const TStringList& other);

 private:
  // i as an index of FLines; raises std::out_of_range when there is no line i.
  size_t Index(int i) const;

  TLineStore FLines;
  std::optional<TListEncoding> FEncoding;
};

}  // namespace tressik
