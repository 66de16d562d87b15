// Bytes of a list file <-> text. The mark decides the encoding; without one the locale's
// charset stands in for the system's 8-bit code page. Decoding never raises: it tells what
// makes a list unreadable (TListProblem), and the load raises for it.

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <optional>

#include "ByteRuns.h"
#include "EscapedBytes.h"
#include "LineEnds.h"
#include "ListCodec.h"
#include "Platform.h"
#include "Utf8.h"

namespace tressik {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LEMark = "\xFF\xFE";
constexpr std::string_view kUtf16BEMark = "\xFE\xFF";

struct TMarkRow {
  std::string_view mark;
  TListEncoding encoding;
};
// Tested in this order; a mark counts only when every one of its bytes is there.
constexpr std::array<TMarkRow, 3> kMarks{{
    {kUtf8Mark, TListEncoding::kUtf8},
    {kUtf16LEMark, TListEncoding::kUtf16LE},
    {kUtf16BEMark, TListEncoding::kUtf16BE},
}};

// Code units taken as they come, without validation; an odd last byte has no partner
// and is dropped.
std::u16string DecodeUtf16(std::string_view bytes, bool bigEndian) {
  std::u16string text(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) {
    const auto first = static_cast<uint8_t>(bytes[2 * i]);
    const auto second = static_cast<uint8_t>(bytes[2 * i + 1]);
    text[i] = static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
  }
  return text;
}

void AppendUtf16(std::string& bytes, std::u16string_view text, bool bigEndian) {
  bytes.reserve(bytes.size() + 2 * text.size());
  for (const char16_t unit : text) {
    const auto high = static_cast<char>(unit >> 8);
    const auto low = static_cast<char>(unit & 0xFF);
    bytes.push_back(bigEndian ? high : low);
    bytes.push_back(bigEndian ? low : high);
  }
}

// Every line followed by CR LF; lineAt(i) gives line i.
template <typename LineAt>
std::u16string JoinLines(size_t count, LineAt lineAt) {
  std::u16string text;
  for (size_t i = 0; i < count; ++i) {
    text += lineAt(i);
    text += kListLineBreak;
  }
  return text;
}

// The list without a mark of its own, in the locale's charset, exactly: nothing when a
// character has no form there. A UTF-8 locale is the code page 65001 case, which carries
// the UTF-8 mark; but bytes that were no UTF-8 when the list was loaded (a Latin-1 name,
// say) are written back as they were, and after a mark they would make the whole list
// invalid UTF-8: such a list keeps going without one.
std::optional<std::string> EncodeInLocale(std::u16string_view text) {
  std::optional<std::string> bytes = platform::EncodeLocaleExactly(text);
  if (bytes && platform::LocaleIsUtf8() && !HoldsEscapedBytes(text)) {
    bytes->insert(0, kUtf8Mark);
  }
  return bytes;
}

// The text in the encoding, mark first; nothing when the encoding has no form for one of
// its characters (UTF-8 none for a lone surrogate).
std::optional<std::string> EncodeText(std::u16string_view text, TListEncoding encoding) {
  std::string bytes;
  switch (encoding) {
    case TListEncoding::kAnsi:
      return EncodeInLocale(text);
    case TListEncoding::kUtf8:
    case TListEncoding::kUtf8Unmarked: {
      const std::optional<std::string> utf8 = EncodeUtf8Exact(text);
      if (!utf8) return std::nullopt;
      if (encoding == TListEncoding::kUtf8) bytes = kUtf8Mark;
      bytes += *utf8;
      break;
    }
    case TListEncoding::kUtf16LE:
      bytes = kUtf16LEMark;
      AppendUtf16(bytes, text, false);
      break;
    case TListEncoding::kUtf16BE:
      bytes = kUtf16BEMark;
      AppendUtf16(bytes, text, true);
      break;
  }
  return bytes;
}

// The bytes, read as a load reads them, give back the text. This is the test that counts,
// beyond each conversion's own: text in the code page can look like a mark, or (on a host
// that reads unmarked UTF-8 as UTF-8) like UTF-8, and then reads as other text. A load's
// lines are those of the whole text decoded and split, so the same text gives the same
// lines.
bool ReadsBackAs(std::string_view bytes, std::u16string_view text) {
  return DecodeListBytes(bytes).text == text;
}

// The text of count lines, each followed by CR LF, splits back into those lines: no line
// holds a line end or a NUL of its own.
bool SplitsBack(std::u16string_view text, size_t count) {
  const auto breaks = std::count_if(text.begin(), text.end(), [](char16_t unit) {
    return unit == u'\r' || unit == u'\n' || unit == u'\0';
  });
  return static_cast<size_t>(breaks) == 2 * count;
}

// A save never writes a character as another: an entry so saved would name another file,
// or none, for good. The list keeps its own encoding when that reads back as the same
// lines; else it goes to UTF-8 with its mark, which has every character (a name the 8-bit
// code page lacks); else to UTF-16 little-endian with its mark, which keeps every code
// unit. UTF-16 is the one exact form for a list that holds both bytes the charset could
// not decode at the load (lone surrogates, which have no UTF-8 form: in UTF-8 those
// entries would name other files) and characters the charset lacks (in the charset those
// would): no entry changes there, at the price of a form that byte-oriented tools do not
// read, and that only this mix makes. Lines that hold a line end or a NUL read back as
// other lines in any form (no load makes such a line): they go in the first form that has
// every character.
template <typename LineAt>
std::string EncodeExactly(size_t count, LineAt lineAt, TListEncoding encoding) {
  const std::u16string text = JoinLines(count, lineAt);
  const bool splitsBack = SplitsBack(text, count);
  const TListEncoding forms[] = {encoding, TListEncoding::kUtf8, TListEncoding::kUtf16LE};
  for (size_t i = 0; i < std::size(forms); ++i) {
    if (i > 0 && forms[i] == encoding) continue;
    std::optional<std::string> bytes = EncodeText(text, forms[i]);
    if (bytes && (!splitsBack || ReadsBackAs(*bytes, text))) return std::move(*bytes);
  }
  // Not reached: UTF-16 has a form for every text, and it reads back as that very text.
  return *EncodeText(text, TListEncoding::kUtf16LE);
}

// The line (from 1) that holds the NUL at position nul of text, linesGiven being the lines
// split before it: the last of them was cut short by the NUL, unless the NUL stands where
// a line starts.
template <typename Unit>
size_t NulLine(std::basic_string_view<Unit> text, size_t nul, size_t linesGiven) {
  const bool atLineStart = nul == 0 || text[nul - 1] == Unit('\r') || text[nul - 1] == Unit('\n');
  return linesGiven + (atLineStart ? 1 : 0);
}

// kNulFirst for a NUL as the very first character (the form UTF-16 or UTF-32 text without
// a mark takes), else kNul in the line given.
void SetNulProblem(TDecodedLines& result, bool first, size_t line) {
  result.problem = first ? TListProblem::kNulFirst : TListProblem::kNul;
  result.problemLine = line;
}

}  // namespace

TDecodedText DecodeListBytes(std::string_view bytes) {
  for (const auto& row : kMarks) {
    if (!bytes.starts_with(row.mark)) continue;
    const std::string_view rest = bytes.substr(row.mark.size());
    TDecodedText decoded;
    decoded.encoding = row.encoding;
    if (row.encoding == TListEncoding::kUtf8) {
      // All or nothing: one bad sequence and the list is empty, with no error.
      decoded.text = DecodeUtf8Strict(rest).value_or(std::u16string());
    } else {
      decoded.text = DecodeUtf16(rest, row.encoding == TListEncoding::kUtf16BE);
    }
    return decoded;
  }
  // Without a mark: where the host says so, well-formed UTF-8 that holds a multi-byte
  // sequence is UTF-8 (each such sequence gives fewer code units than bytes; ASCII alone
  // reads the same either way and stays the code page's).
  if (platform::ReadsUnmarkedUtf8AsUtf8()) {
    std::optional<std::u16string> utf8 = DecodeUtf8Strict(bytes);
    if (utf8 && utf8->size() != bytes.size()) {
      return TDecodedText{std::move(*utf8), TListEncoding::kUtf8Unmarked};
    }
  }
  return TDecodedText{platform::DecodeLocale(bytes), kDefaultListEncoding};
}

TListDecoder::TListDecoder(int64_t sizeHint) : FSizeHint(sizeHint) {
  // Room for the whole file, as reading it in one piece would take: a list too large for
  // the memory the process may have fails here, before anything is read, whatever its
  // content. Split as they come, the bytes only ever fill the first piece or so of that
  // room, and untouched memory costs no resident pages.
  if (sizeHint > 0) FPending.reserve(static_cast<size_t>(sizeHint));
}

void TListDecoder::Feed(std::string_view bytes) {
  FFed += bytes.size();
  FPending.append(bytes);
  // The longest mark has three bytes: until they are there, the form is open.
  if (FMode == TMode::kUndecided && FPending.size() < kUtf8Mark.size()) return;
  if (FMode == TMode::kUndecided) Choose();
  if (FMode == TMode::kUtf16LE || FMode == TMode::kUtf16BE) {
    SplitPendingUnits(false);
  } else if (FMode != TMode::kWhole) {
    SplitPending(false);
  }
}

TDecodedLines TListDecoder::Finish() {
  if (FMode == TMode::kUndecided) Choose();
  if (FMode == TMode::kWhole) {
    const TDecodedText decoded = DecodeListBytes(FPending);
    std::string().swap(FPending);
    TDecodedLines result{{}, decoded.encoding};
    result.lines.Reserve(0, decoded.text.size());
    const std::u16string_view text(decoded.text);
    // The split stops at a NUL and says where: no second pass over the text looks for one.
    bool nul = false;
    const size_t used = ForEachCompleteLine(
        text, true, nul, [&](std::u16string_view line) { result.lines.Add(line); });
    if (nul) {
      SetNulProblem(result, used == 0, NulLine(text, used, result.lines.Count()));
    } else if (result.lines.Count() == 0 && FFed > MarkLength(decoded.encoding)) {
      result.problem = TListProblem::kNoWholeCharacter;
    }
    return result;
  }
  const bool units = FMode == TMode::kUtf16LE || FMode == TMode::kUtf16BE;
  if (units) {
    SplitPendingUnits(true);
  } else {
    SplitPending(true);
  }
  if (FMode == TMode::kUnmarkedLines) DecodeKeptBytes();
  if (FRejected) return {{}, FEncoding, TListProblem::kInvalidUtf8};
  TDecodedLines result{std::move(FLines), FEncoding};
  if (FEnded) {
    SetNulProblem(result, FNulLine == 1 && result.lines.Count() == 0, FNulLine);
  } else if (units && result.lines.Count() == 0 && FFed > MarkLength(FEncoding)) {
    result.problem = TListProblem::kNoWholeCharacter;
  }
  return result;
}

std::size_t TListDecoder::MarkLength(TListEncoding encoding) {
  for (const auto& row : kMarks) {
    if (row.encoding == encoding) return row.mark.size();
  }
  return 0;
}

std::u16string ListProblemText(TListProblem problem, size_t line) {
  switch (problem) {
    case TListProblem::kNone:
      break;
    case TListProblem::kInvalidUtf8:
      return u"The text after its UTF-8 byte-order mark is not valid UTF-8";
    case TListProblem::kNulFirst:
      return u"The text ends at a NUL in its first character, as UTF-16 or UTF-32 text "
             u"without a byte-order mark does";
    case TListProblem::kNoWholeCharacter:
      return u"The text after its byte-order mark holds no whole character";
    case TListProblem::kNul: {
      const std::string number = std::to_string(line);
      return u"The text holds a NUL character in line " +
             std::u16string(number.begin(), number.end()) +
             u", as UTF-16 text without a byte-order mark or a file damaged by a crash does";
    }
  }
  return u"";
}

void TListDecoder::Choose() {
  if (FPending.starts_with(kUtf8Mark)) {
    FMode = TMode::kUtf8Strict;
    FEncoding = TListEncoding::kUtf8;
    FPending.erase(0, kUtf8Mark.size());
  } else if (FPending.starts_with(kUtf16LEMark) || FPending.starts_with(kUtf16BEMark)) {
    const bool bigEndian = FPending.starts_with(kUtf16BEMark);
    FMode = bigEndian ? TMode::kUtf16BE : TMode::kUtf16LE;
    FEncoding = bigEndian ? TListEncoding::kUtf16BE : TListEncoding::kUtf16LE;
    FPending.erase(0, kUtf16LEMark.size());
  } else if (!platform::LocaleIsUtf8() && !platform::LocaleIsSingleByte()) {
    // The other charsets of several bytes a character are decoded whole: a byte of a line
    // end may stand inside one of their characters.
    FMode = TMode::kWhole;
  } else if (!platform::LocaleIsUtf8() && platform::ReadsUnmarkedUtf8AsUtf8()) {
    // Whether the list is UTF-8 takes every byte to tell: until then a line that is not
    // ASCII is kept as its bytes.
    FMode = TMode::kUnmarkedLines;
    FEncoding = kDefaultListEncoding;
  } else {
    // The locale's charset, UTF-8 or one byte a character, line by line as it comes.
    FMode = TMode::kLocaleLines;
    FEncoding = kDefaultListEncoding;
  }
  if (FMode != TMode::kWhole) ReserveLines();
}

// Room for the lines at once spares the list the copies, and the doubled memory, of
// growing step by step. A UTF-8 byte never gives more than one UTF-16 code unit, so the
// file's size bounds the text; room not used costs no resident pages. The lines of the
// first piece tell roughly how many the whole file has.
void TListDecoder::ReserveLines() {
  if (FSizeHint <= 0) return;
  size_t lines = 16;
  // In UTF-16 every other byte is mostly zero: the bytes tell nothing of the lines.
  const bool units = FMode == TMode::kUtf16LE || FMode == TMode::kUtf16BE;
  if (!FPending.empty() && !units) {
    size_t seen = 0;
    ForEachLine(std::string_view(FPending), [&](std::string_view) { ++seen; });
    const double perByte = static_cast<double>(seen) / static_cast<double>(FPending.size());
    lines += static_cast<size_t>(perByte * static_cast<double>(FSizeHint) * 1.0625);
  }
  FLines.Reserve(lines, static_cast<size_t>(FSizeHint));
}

void TListDecoder::SplitPending(bool atEnd) {
  if (!FEnded) {
    bool ended = false;
    const size_t used = ForEachCompleteLine(
        std::string_view(FPending), atEnd, ended, [this](std::string_view line) { AddLine(line); },
        &FScan);
    // The pending bytes start where a line starts: the NUL is in the line after the last
    // one given, unless that line was cut short by it.
    if (ended) FNulLine = NulLine(std::string_view(FPending), used, FLines.Count());
    FPending.erase(0, used);
    FEnded = ended;
    // What is left is the start of a line whose end has not come: the next piece's search
    // goes on where this one stopped (at a last CR, which an LF may still join), so a long
    // line costs one pass however many pieces it comes in.
    const bool lastIsCr = !FPending.empty() && FPending.back() == '\r';
    FScan.resumeAt = FPending.size() - (lastIsCr ? 1 : 0);
  }
  if (!FEnded) return;
  // The bytes after an ending NUL give no lines, but they are still part of the text: a
  // bad sequence among them empties a UTF-8 list all the same.
  if (FMode == TMode::kLocaleLines) {
    FPending.clear();
  } else if (FMode == TMode::kUnmarkedLines) {
    if (atEnd) NoteStretches(FPending);
  } else if (atEnd && !DecodeUtf8Strict(FPending)) {
    Reject();
  }
}

// CR, LF and NUL bytes stand for themselves in UTF-8 and never inside a sequence, so the
// whole is well-formed UTF-8 exactly when every stretch between them is.
void TListDecoder::NoteStretches(std::string_view bytes) {
  for (size_t at = 0; at < bytes.size() && FUtf8.wellFormed;) {
    size_t end = at;
    while (end < bytes.size() && !EndsLine(bytes[end])) ++end;
    NoteStretch(bytes.substr(at, end - at));
    at = end + 1;
  }
}

void TListDecoder::NoteStretch(std::string_view bytes) {
  if (!FUtf8.wellFormed) return;
  const std::optional<std::u16string> text = DecodeUtf8Strict(bytes);
  FUtf8.wellFormed = text.has_value();
  FUtf8.multiByte = FUtf8.multiByte || (text && text->size() != bytes.size());
}

// Without a mark, where the host reads well-formed UTF-8 holding a multi-byte sequence as
// UTF-8: the lines kept as bytes are decoded now that every byte has been seen, in UTF-8
// or in the code page, into a store of their own (a store is changed line by line only at
// the cost of moving the lines after it).
void TListDecoder::DecodeKeptBytes() {
  const bool utf8 = FUtf8.wellFormed && FUtf8.multiByte;
  FEncoding = utf8 ? TListEncoding::kUtf8Unmarked : kDefaultListEncoding;
  if (FKeptAsBytes.empty()) return;
  TLineStore decoded;
  size_t next = 0;
  for (size_t i = 0; i < FLines.Count(); ++i) {
    std::u16string line = FLines.Line(i);
    if (next < FKeptAsBytes.size() && FKeptAsBytes[next] == i) {
      ++next;
      const std::string bytes(line.begin(), line.end());
      line = utf8 ? *DecodeUtf8Strict(bytes) : platform::DecodeLocale(bytes);
    }
    decoded.Add(line);
  }
  std::vector<size_t>().swap(FKeptAsBytes);
  FLines = std::move(decoded);
}

// UTF-16: every two bytes one unit, taken without validation; the units are split as the
// whole decoded text would be, so the lines are the same. Nothing after an ending NUL
// counts, and an odd last byte has no partner.
void TListDecoder::SplitPendingUnits(bool atEnd) {
  if (FEnded) {
    FPending.clear();
    return;
  }
  const size_t whole = FPending.size() / 2 * 2;
  FPendingUnits +=
      DecodeUtf16(std::string_view(FPending).substr(0, whole), FMode == TMode::kUtf16BE);
  FPending.erase(0, whole);
  bool ended = false;
  const std::u16string_view text(FPendingUnits);
  const size_t used = ForEachCompleteLine(
      text, atEnd, ended, [this](std::u16string_view line) { FLines.Add(line); }, &FScan);
  if (ended) FNulLine = NulLine(text, used, FLines.Count());
  FPendingUnits.erase(0, used);
  FEnded = ended;
  if (ended) {
    std::u16string().swap(FPendingUnits);
    FPending.clear();
    return;
  }
  const bool lastIsCr = !FPendingUnits.empty() && FPendingUnits.back() == u'\r';
  FScan.resumeAt = FPendingUnits.size() - (lastIsCr ? 1 : 0);
}

// Each line is decoded on its own: CR, LF and NUL bytes stand only for themselves in
// UTF-8, so the lines are those of the decoded whole.
void TListDecoder::AddLine(std::string_view line) {
  if (FRejected) return;
  // ASCII is its own UTF-8, strict or lenient, one code unit a byte: most lines of paths
  // go straight in.
  if (AsciiPrefix(line) == line.size()) {
    FLines.AddLatin1(line);
    return;
  }
  if (FMode == TMode::kLocaleLines) {
    FLines.Add(platform::DecodeLocale(line));
    return;
  }
  if (FMode == TMode::kUnmarkedLines) {
    NoteStretch(line);
    FKeptAsBytes.push_back(FLines.Count());
    FLines.AddLatin1(line);
    return;
  }
  // All or nothing: one bad sequence and the list is empty, with no error.
  const std::optional<std::u16string> text = DecodeUtf8Strict(line);
  if (!text) return Reject();
  FLines.Add(*text);
}

void TListDecoder::Reject() {
  FRejected = true;
  FLines = TLineStore();
}

TDecodedLines DecodeListLines(std::string_view bytes) {
  TListDecoder decoder(static_cast<int64_t>(bytes.size()));
  decoder.Feed(bytes);
  return decoder.Finish();
}

std::string EncodeListLines(const TLineStore& lines, TListEncoding encoding) {
  return EncodeExactly(
      lines.Count(), [&](size_t i) { return lines.Line(i); }, encoding);
}

}  // namespace tressik
