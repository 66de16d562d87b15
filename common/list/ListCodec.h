#pragma once
// The list file's codec: bytes <-> lines, with the byte-order mark choosing the encoding
// and CR, LF or CR LF ending a line. Pure functions of bytes and text, no file access:
// TStringList reads and writes the file around them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "LineEnds.h"
#include "LineStore.h"

namespace tressik {

// The encoding of a list file, as its mark (or, without one, the host) tells it: the form
// a load read and a save writes again. (ITextEncoding, in TextEncoding.h, is another
// thing: how a hash class turns text into the bytes it digests.)
enum class TListEncoding {
  kAnsi,          // the locale's charset (the system's 8-bit code page); no mark
  kUtf8,          // EF BB BF
  kUtf16LE,       // FF FE
  kUtf16BE,       // FE FF
  kUtf8Unmarked,  // UTF-8 without a mark, where the host reads it so (ReadsUnmarkedUtf8AsUtf8)
};
// A list without a mark is read in the locale's charset, and a list never loaded is saved
// in it; every line is written with CR LF on every platform, so a list moves unchanged.
inline constexpr TListEncoding kDefaultListEncoding = TListEncoding::kAnsi;
inline constexpr std::u16string_view kListLineBreak = u"\r\n";

// Bytes of a list file -> text and the encoding its mark (or the default) selected.
struct TDecodedText {
  std::u16string text;
  TListEncoding encoding = TListEncoding::kAnsi;
};
TDecodedText DecodeListBytes(std::string_view bytes);
// Why a list cannot be read. Bytes beyond the mark that give no line at all are no empty
// list; and a NUL anywhere would silently end the text, hiding every entry after it (a
// crash can leave blocks of zeros in a file), so it makes the whole list unreadable.
enum class TListProblem {
  kNone,              // lines, or nothing beyond the mark (an empty list)
  kInvalidUtf8,       // a bad sequence after the UTF-8 mark
  kNulFirst,          // the text ends at a NUL in its first character
  kNoWholeCharacter,  // a UTF-16 mark and a single byte after it
  kNul,               // a NUL after the first character
};
// The problem in words, for the error a load raises; line: where the NUL stands
// (kNul only), counted from 1.
std::u16string ListProblemText(TListProblem problem, std::size_t line = 0);

struct TDecodedLines {
  TLineStore lines;
  TListEncoding encoding = TListEncoding::kAnsi;
  TListProblem problem = TListProblem::kNone;
  std::size_t problemLine = 0;  // the line that holds the NUL, counted from 1
};

// Bytes of a list file -> its lines and encoding: the text DecodeListBytes gives, cut at
// its line ends (LineEnds.h: CR, LF and CR LF end a line, LF CR is two, a NUL ends the
// text and makes the list unreadable, TListProblem::kNul). Fed piece by piece as the file
// is read, UTF-8 and UTF-16 text is split and decoded as it comes, so a load holds neither
// the whole file nor its whole decoded text beside the lines.
class TListDecoder {
 public:
  // sizeHint: the file's size, if known, to make room for its lines at once.
  explicit TListDecoder(int64_t sizeHint = 0);
  void Feed(std::string_view bytes);
  TDecodedLines Finish();
  // Bytes the line search has looked at so far: about one per byte fed, however the
  // bytes were cut into pieces (a test shows that loading stays linear without timing it).
  std::size_t ExaminedBytes() const { return FScan.examined; }

 private:
  enum class TMode {
    kUndecided,
    kUtf8Strict,   // after the UTF-8 mark: line by line, one bad sequence empties all
    kLocaleLines,  // the locale's charset (UTF-8 or one byte a character), line by line
    kUtf16LE,      // after a UTF-16 mark: two bytes a unit, line by line
    kUtf16BE,
    kUnmarkedLines,  // one byte a character or UTF-8, told at the end: line by line
    kWhole,          // other charsets: decoded whole
  };
  void Choose();
  void ReserveLines();
  void SplitPending(bool atEnd);
  void SplitPendingUnits(bool atEnd);
  void NoteStretches(std::string_view bytes);
  void NoteStretch(std::string_view bytes);
  void DecodeKeptBytes();
  void AddLine(std::string_view line);
  void Reject();
  static std::size_t MarkLength(TListEncoding encoding);

  int64_t FSizeHint;
  TMode FMode = TMode::kUndecided;
  TListEncoding FEncoding = TListEncoding::kAnsi;
  // Bytes not split yet: the file's start until its form is known, then a line whose end
  // has not come; all bytes of a text decoded whole; after a NUL, the rest of the text.
  std::string FPending;
  // UTF-16 text: the units of the line whose end has not come (an odd byte waits in
  // FPending for its partner).
  std::u16string FPendingUnits;
  TLineStore FLines;
  std::size_t FFed = 0;      // bytes fed in all
  TLineScan FScan;           // where the search for the pending line's end goes on
  bool FEnded = false;       // a NUL ended the text
  std::size_t FNulLine = 0;  // then: the line that holds it
  bool FRejected = false;    // a UTF-8 list with a bad sequence: no lines at all
  // Without a mark, where UTF-8 may be read as such: what the bytes so far tell of it,
  // and the lines that are not ASCII, kept as their bytes until every byte is seen.
  struct TUtf8Seen {
    bool wellFormed = true;
    bool multiByte = false;
  } FUtf8;
  std::vector<size_t> FKeptAsBytes;
};
TDecodedLines DecodeListLines(std::string_view bytes);

// Lines -> file bytes, as a save writes them: mark (when the encoding has one) and every
// line followed by CR LF. A save never writes a character as another: when the bytes in
// the encoding given would not read back as the same lines (a name the 8-bit code page
// lacks), the list is written in UTF-8 with its mark instead, or, when even UTF-8 cannot
// hold it, in UTF-16 little-endian with its mark (ListEncoding.cpp tells when).
std::string EncodeListLines(const TLineStore& lines, TListEncoding encoding);

}  // namespace tressik
