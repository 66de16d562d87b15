// Bytes of a list file <-> text <-> lines, without touching the file system. Expected
// bytes are written out by hand in each row, never produced by the code under test.

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "ListOracles.h"
#include "Platform.h"
#include "StringList.h"
#include "TestSupport.h"
#include "Utf8.h"

namespace tressik {
namespace {

using test::EncodeListBytes;
using test::EncodingName;
using test::Escaped;
using test::Hex;
using test::LinesOf;
using test::ScopedLocale;
using test::SplitLines;
using test::ToHex;
using Lines = std::vector<std::u16string>;

// --- Marks: every row holds a mark, so the locale plays no part. ---

struct DecodeRow {
  const char* what;
  const char* bytes;
  std::u16string text;
  TListEncoding encoding;
};

const DecodeRow kMarkedRows[] = {
    {"UTF-8 mark alone", "EF BB BF", u"", TListEncoding::kUtf8},
    {"UTF-8 text", "EF BB BF 61 3D 31 0D 0A", u"a=1\r\n", TListEncoding::kUtf8},
    {"UTF-8 non-ASCII", "EF BB BF C3 A9 E4 B8 AD F0 9F 98 80", u"\u00E9\u4E2D\U0001F600",
     TListEncoding::kUtf8},
    {"UTF-8 mark before 8-bit text", "EF BB BF 61 E9 0D 0A", u"", TListEncoding::kUtf8},
    {"UTF-8 truncated sequence", "EF BB BF 61 C3", u"", TListEncoding::kUtf8},
    {"UTF-8 encoded surrogate", "EF BB BF 61 ED A0 80", u"", TListEncoding::kUtf8},
    {"UTF-8 overlong form", "EF BB BF C0 AF", u"", TListEncoding::kUtf8},
    {"UTF-8 mark wins over a UTF-16 mark after it", "EF BB BF FF FE", u"", TListEncoding::kUtf8},
    {"UTF-8 keeps a NUL in the text", "EF BB BF 61 00 62", std::u16string(u"a\0b", 3),
     TListEncoding::kUtf8},
    {"UTF-16LE mark alone", "FF FE", u"", TListEncoding::kUtf16LE},
    {"UTF-16LE text", "FF FE 61 00 3D 00 E9 00 2D 4E", u"a=\u00E9\u4E2D", TListEncoding::kUtf16LE},
    {"UTF-16LE odd last byte", "FF FE 61 00 62", u"a", TListEncoding::kUtf16LE},
    {"UTF-16LE surrogate pair", "FF FE 3D D8 00 DE", u"\U0001F600", TListEncoding::kUtf16LE},
    {"UTF-16LE lone surrogate taken as is", "FF FE 00 D8 41 00",
     u"\xD800"
     u"A",
     TListEncoding::kUtf16LE},
    {"UTF-32LE mark read as UTF-16LE", "FF FE 00 00 61 00 00 00", std::u16string(u"\0a\0", 3),
     TListEncoding::kUtf16LE},
    {"UTF-16LE mark then FE FF", "FF FE FE FF", u"\uFFFE", TListEncoding::kUtf16LE},
    {"UTF-16BE mark alone", "FE FF", u"", TListEncoding::kUtf16BE},
    {"UTF-16BE text", "FE FF 00 61 00 3D 00 E9 4E 2D", u"a=\u00E9\u4E2D", TListEncoding::kUtf16BE},
    {"UTF-16BE odd last byte", "FE FF 00 61 00", u"a", TListEncoding::kUtf16BE},
    {"UTF-16BE surrogate pair", "FE FF D8 3D DE 00", u"\U0001F600", TListEncoding::kUtf16BE},
};

void PrintTo(const DecodeRow& row, std::ostream* os) {
  *os << row.what;
}

class MarkedDecode : public ::testing::TestWithParam<DecodeRow> {};

TEST_P(MarkedDecode, GivesTextAndEncoding) {
  const DecodeRow& row = GetParam();
  SCOPED_TRACE(row.what);
  const TDecodedText decoded = DecodeListBytes(Hex(row.bytes));
  EXPECT_EQ(Escaped(decoded.text), Escaped(row.text));
  EXPECT_STREQ(EncodingName(decoded.encoding), EncodingName(row.encoding));
}

INSTANTIATE_TEST_SUITE_P(Rows, MarkedDecode, ::testing::ValuesIn(kMarkedRows));

// --- Line splitting ---

struct SplitRow {
  std::u16string text;
  Lines lines;
};

const SplitRow kSplitRows[] = {
    {u"", {}},
    {u"a", {u"a"}},
    {u"a\r\n", {u"a"}},
    {u"a\n", {u"a"}},
    {u"a\r", {u"a"}},
    {u"a\r\nb", {u"a", u"b"}},
    {u"a\nb\n", {u"a", u"b"}},
    {u"a\rb\r", {u"a", u"b"}},
    {u"a\n\rb", {u"a", u"", u"b"}},
    {u"a\r\r\nb", {u"a", u"", u"b"}},
    {u"a\n\nb", {u"a", u"", u"b"}},
    {u"a\r\n\r\n", {u"a", u""}},
    {u"a\n\r", {u"a", u""}},
    {u"\r\n", {u""}},
    {u"\n", {u""}},
    {u"\r\n\r\n", {u"", u""}},
    {u"\r\nb", {u"", u"b"}},
    {std::u16string(u"a\0b", 3), {u"a"}},
    {std::u16string(u"a\r\n\0b\r\n", 7), {u"a"}},
    {std::u16string(u"a\r\0b", 4), {u"a"}},
    {std::u16string(u"\0a", 2), {}},
    {std::u16string(u"a\0", 2), {u"a"}},
    {u" a = b \t", {u" a = b \t"}},
    {u"[Section]\r\nx=1", {u"[Section]", u"x=1"}},
};

void PrintTo(const SplitRow& row, std::ostream* os) {
  *os << '"' << Escaped(row.text) << '"';
}

class Split : public ::testing::TestWithParam<SplitRow> {};

TEST_P(Split, FollowsLineEnds) {
  const SplitRow& row = GetParam();
  const Lines lines = SplitLines(row.text);
  ASSERT_EQ(lines.size(), row.lines.size()) << "text " << Escaped(row.text);
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(Escaped(lines[i]), Escaped(row.lines[i])) << "line " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, Split, ::testing::ValuesIn(kSplitRows));

// --- A NUL anywhere makes the list unreadable, and the error names its line. ---

struct NulRow {
  const char* what;
  std::string bytes;
  TListProblem problem;
  std::size_t line;  // of the NUL, from 1
};

const NulRow kNulRows[] = {
    {"no NUL", Hex("61 0D 0A 62"), TListProblem::kNone, 0},
    {"NUL first", Hex("00 61 0D 0A"), TListProblem::kNulFirst, 1},
    {"NUL in the first line", Hex("61 00 62 0D 0A"), TListProblem::kNul, 1},
    {"NUL at the end of the first line", Hex("61 00"), TListProblem::kNul, 1},
    {"NUL at the start of the second line", Hex("61 0D 0A 00 62"), TListProblem::kNul, 2},
    {"NUL after a lone CR", Hex("61 0D 00"), TListProblem::kNul, 2},
    {"NUL after LF CR", Hex("61 0A 0D 00"), TListProblem::kNul, 3},
    {"NUL in the third line", Hex("61 0A 62 0A 63 00 64 0A 65"), TListProblem::kNul, 3},
    {"UTF-16LE without mark: its second byte", Hex("61 00 3D 00 31 00 0D 00 0A 00"),
     TListProblem::kNul, 1},
    {"UTF-8 mark", Hex("EF BB BF 61 0D 0A 62 00"), TListProblem::kNul, 2},
    {"UTF-8 mark, NUL first", Hex("EF BB BF 00 61"), TListProblem::kNulFirst, 1},
    {"UTF-8 mark, bad bytes after the NUL", Hex("EF BB BF 61 00 E9"), TListProblem::kInvalidUtf8,
     0},
    {"UTF-16LE mark", Hex("FF FE 61 00 0D 00 0A 00 00 00 62 00"), TListProblem::kNul, 2},
    {"UTF-16BE mark", Hex("FE FF 00 61 00 00"), TListProblem::kNul, 1},
    {"a block of zeros after two entries",
     "/a=1\r\n/b=2\r\n" + std::string(4096, '\0') + "/c=3\r\n", TListProblem::kNul, 3},
};

void PrintTo(const NulRow& row, std::ostream* os) {
  *os << row.what;
}

class Nul : public ::testing::TestWithParam<NulRow> {};

// Whatever the pieces the file is read in, in every locale's charset (a NUL byte is a NUL
// in all of them).
TEST_P(Nul, MakesTheListUnreadableAndNamesItsLine) {
  const NulRow& row = GetParam();
  for (const char* locale : {"C.UTF-8", test::kLatin1Locale}) {
    ScopedLocale scoped(locale);
    if (!scoped.Active()) continue;
    SCOPED_TRACE(locale);
    const auto check = [&](const TDecodedLines& decoded, const std::string& how) {
      EXPECT_EQ(static_cast<int>(decoded.problem), static_cast<int>(row.problem)) << how;
      if (row.problem == TListProblem::kNul) {
        EXPECT_EQ(decoded.problemLine, row.line) << how;
      }
    };
    check(DecodeListLines(row.bytes), "in one piece");
    TListDecoder byBytes;
    for (const char c : row.bytes) byBytes.Feed(std::string_view(&c, 1));
    check(byBytes.Finish(), "byte by byte");
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, Nul, ::testing::ValuesIn(kNulRows));

TEST(NulText, NamesTheLine) {
  EXPECT_EQ(EncodeUtf8(ListProblemText(TListProblem::kNul, 12)),
            "The text holds a NUL character in line 12, as UTF-16 text without a byte-order mark "
            "or a file damaged by a crash does");
}

// --- Encoding with a mark: the same bytes under every locale. ---

struct EncodeRow {
  Lines lines;
  TListEncoding encoding;
  const char* bytes;
};

const EncodeRow kMarkedEncodeRows[] = {
    {{}, TListEncoding::kUtf8, "EF BB BF"},
    {{u""}, TListEncoding::kUtf8, "EF BB BF 0D 0A"},
    {{u"a=1", u"b"}, TListEncoding::kUtf8, "EF BB BF 61 3D 31 0D 0A 62 0D 0A"},
    {{u"\u00E9\u4E2D\U0001F600"},
     TListEncoding::kUtf8,
     "EF BB BF C3 A9 E4 B8 AD F0 9F 98 80 0D 0A"},
    {{}, TListEncoding::kUtf16LE, "FF FE"},
    {{u"a", u""}, TListEncoding::kUtf16LE, "FF FE 61 00 0D 00 0A 00 0D 00 0A 00"},
    {{u"\u00E9\u4E2D\U0001F600"},
     TListEncoding::kUtf16LE,
     "FF FE E9 00 2D 4E 3D D8 00 DE 0D 00 0A 00"},
    {{u"\xD800"}, TListEncoding::kUtf16LE, "FF FE 00 D8 0D 00 0A 00"},
    {{}, TListEncoding::kUtf16BE, "FE FF"},
    {{u"a=\u00E9"}, TListEncoding::kUtf16BE, "FE FF 00 61 00 3D 00 E9 00 0D 00 0A"},
    {{u"\U0001F600"}, TListEncoding::kUtf16BE, "FE FF D8 3D DE 00 00 0D 00 0A"},
};

void PrintTo(const EncodeRow& row, std::ostream* os) {
  *os << EncodingName(row.encoding) << " " << row.bytes;
}

class MarkedEncode : public ::testing::TestWithParam<EncodeRow> {};

TEST_P(MarkedEncode, WritesMarkAndCrLf) {
  const EncodeRow& row = GetParam();
  EXPECT_EQ(ToHex(EncodeListBytes(row.lines, row.encoding)), ToHex(Hex(row.bytes)));
}

INSTANTIATE_TEST_SUITE_P(Rows, MarkedEncode, ::testing::ValuesIn(kMarkedEncodeRows));

// --- The locale's charset: the system's 8-bit code page of this host. ---

struct LocaleRow {
  const char* name;
  bool utf8;
};

const LocaleRow kLocales[] = {
    {"C", true},
    {"POSIX", true},
    {"C.UTF-8", true},
    {test::kLatin1Locale, false},
};

void PrintTo(const LocaleRow& row, std::ostream* os) {
  *os << row.name;
}

class UnderLocale : public ::testing::TestWithParam<LocaleRow> {
 protected:
  void SetUp() override {
    FLocale.emplace(GetParam().name);
    if (!FLocale->Active()) GTEST_SKIP() << test::LocaleMissing(GetParam().name);
  }
  void TearDown() override { FLocale.reset(); }

  bool Utf8() const { return GetParam().utf8; }
  // Expected bytes for the charset in force.
  std::string Expect(const char* utf8, const char* latin1) const {
    return ToHex(Hex(Utf8() ? utf8 : latin1));
  }

 private:
  std::optional<ScopedLocale> FLocale;
};

TEST_P(UnderLocale, CharsetIsRecognised) {
  EXPECT_EQ(platform::LocaleIsUtf8(), Utf8()) << test::LocaleCharsetName();
}

TEST_P(UnderLocale, BytesWithoutMarkDecodeInTheCharset) {
  const TDecodedText latin = DecodeListBytes(Hex("E9 3D 31"));
  EXPECT_EQ(latin.encoding, TListEncoding::kAnsi);
  // A byte UTF-8 cannot decode is kept as the lone surrogate that stands for it.
  EXPECT_EQ(Escaped(latin.text), Escaped(Utf8() ? u"\xDCE9=1" : u"\u00E9=1"));

  const TDecodedText utf8 = DecodeListBytes(Hex("C3 A9"));
  EXPECT_EQ(utf8.encoding, TListEncoding::kAnsi);
  EXPECT_EQ(Escaped(utf8.text), Escaped(Utf8() ? u"\u00E9" : u"\u00C3\u00A9"));
}

TEST_P(UnderLocale, IncompleteMarkIsText) {
  struct Row {
    const char* bytes;
    std::u16string latin1;
  };
  const Row rows[] = {{"EF BB", u"\u00EF\u00BB"}, {"FF", u"\u00FF"}, {"FE", u"\u00FE"}};
  for (const Row& row : rows) {
    const TDecodedText decoded = DecodeListBytes(Hex(row.bytes));
    EXPECT_EQ(decoded.encoding, TListEncoding::kAnsi) << row.bytes;
    // Nothing is skipped: every byte reaches the charset's decoder.
    const std::u16string expected = Utf8() ? DecodeUtf8Escaped(Hex(row.bytes)) : row.latin1;
    EXPECT_EQ(Escaped(decoded.text), Escaped(expected)) << row.bytes;
    if (Utf8()) {
      EXPECT_EQ(decoded.text.size(), Hex(row.bytes).size()) << "a unit for each byte";
    }
  }
}

TEST_P(UnderLocale, EmptyBytesAreTheDefaultEncoding) {
  const TDecodedText decoded = DecodeListBytes("");
  EXPECT_EQ(decoded.encoding, TListEncoding::kAnsi);
  EXPECT_TRUE(decoded.text.empty());
}

TEST_P(UnderLocale, Utf16WithoutMarkEndsAtItsFirstZeroByte) {
  // Little-endian ASCII: the first character survives, the zero after it ends the text.
  EXPECT_EQ(SplitLines(DecodeListBytes(Hex("61 00 3D 00 31 00 0D 00 0A 00")).text), Lines{u"a"});
  // Big-endian: the text ends before its first character.
  EXPECT_EQ(SplitLines(DecodeListBytes(Hex("00 61 00 3D 00 31")).text), Lines{});
}

TEST_P(UnderLocale, SavingWithoutMarkUsesTheCharset) {
  EXPECT_EQ(ToHex(EncodeListBytes({u"\u00E9=1"}, TListEncoding::kAnsi)),
            Expect("EF BB BF C3 A9 3D 31 0D 0A", "E9 3D 31 0D 0A"));
}

// A save never writes a character as another: a list the charset cannot hold goes to
// UTF-8 with its mark, whole (not only the lines it cannot hold: a file has one encoding).
TEST_P(UnderLocale, ListTheCharsetCannotHoldIsSavedInUtf8WithItsMark) {
  EXPECT_EQ(ToHex(EncodeListBytes({u"\u00E9=1", u"\u4E2D=\U0001F600"}, TListEncoding::kAnsi)),
            ToHex(Hex("EF BB BF C3 A9 3D 31 0D 0A E4 B8 AD 3D F0 9F 98 80 0D 0A")));
  // Polish names that Windows' best fit turns into other names (\u0141 as L, \u017A as z).
  EXPECT_EQ(ToHex(EncodeListBytes({u"/\u0141\u00F3d\u017A.txt=1"}, TListEncoding::kAnsi)),
            ToHex(Hex("EF BB BF 2F C5 81 C3 B3 64 C5 BA 2E 74 78 74 3D 31 0D 0A")));
}

// Text the charset holds, but whose bytes would read back as other text: a list whose
// first characters are the Latin-1 reading of the UTF-8 mark would load as UTF-8.
TEST_P(UnderLocale, ListWhoseBytesWouldReadAsAMarkIsSavedInUtf8) {
  EXPECT_EQ(
      ToHex(EncodeListBytes({u"\u00EF\u00BB\u00BF=1"}, TListEncoding::kAnsi)),
      Expect("EF BB BF C3 AF C2 BB C2 BF 3D 31 0D 0A", "EF BB BF C3 AF C2 BB C2 BF 3D 31 0D 0A"));
  EXPECT_EQ(ToHex(EncodeListBytes({u"\u00EF\u00BB=1"}, TListEncoding::kAnsi)),
            Expect("EF BB BF C3 AF C2 BB 3D 31 0D 0A", "EF BB 3D 31 0D 0A"));
}

// Bytes the charset could not decode at the load (kept as U+DC80 to U+DCFF) go back as
// the same bytes, and without a mark even in a UTF-8 locale: after one they would be
// invalid UTF-8. The half of a surrogate pair in that range is no such byte. Latin-1
// decodes every byte, so no load under it makes such a line: written back as the byte it
// would read as the character instead, and the list goes to UTF-16 LE, which keeps every
// code unit. So does a list with such bytes and a character the charset lacks (UTF-8 has
// no form for the one, the charset none for the other), and one with any other lone
// surrogate.
TEST_P(UnderLocale, BytesTheCharsetCouldNotDecodeAreSavedAsTheyCame) {
  struct Row {
    Lines lines;
    const char* utf8;
    const char* latin1;
  };
  const Row rows[] = {
      {{u"/caf\xDCE9=1", u"/b=2"},
       "2F 63 61 66 E9 3D 31 0D 0A 2F 62 3D 32 0D 0A",
       "FF FE 2F 00 63 00 61 00 66 00 E9 DC 3D 00 31 00 0D 00 0A 00 2F 00 62 00 3D 00 32 00 "
       "0D 00 0A 00"},
      {{u"\xDC80\xDCFF"}, "80 FF 0D 0A", "FF FE 80 DC FF DC 0D 00 0A 00"},
      {{u"\u00E9", u"\xDCE9"}, "C3 A9 0D 0A E9 0D 0A", "FF FE E9 00 0D 00 0A 00 E9 DC 0D 00 0A 00"},
      {{u"\u4E2D\xDCA0"}, "E4 B8 AD A0 0D 0A", "FF FE 2D 4E A0 DC 0D 00 0A 00"},
      {{u"\xD800x\xDC7F\xDCC3"},
       "FF FE 00 D8 78 00 7F DC C3 DC 0D 00 0A 00",
       "FF FE 00 D8 78 00 7F DC C3 DC 0D 00 0A 00"},
      {{u"\xD83D\xDC80"}, "EF BB BF F0 9F 92 80 0D 0A", "EF BB BF F0 9F 92 80 0D 0A"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ToHex(EncodeListBytes(row.lines, TListEncoding::kAnsi)), Expect(row.utf8, row.latin1))
        << Escaped(row.lines[0]);
  }
}

TEST_P(UnderLocale, EmptyListWithoutMark) {
  EXPECT_EQ(ToHex(EncodeListBytes({}, TListEncoding::kAnsi)), Expect("EF BB BF", ""));
  EXPECT_EQ(ToHex(EncodeListBytes({u""}, TListEncoding::kAnsi)), Expect("EF BB BF 0D 0A", "0D 0A"));
}

TEST_P(UnderLocale, MarkedFormsDoNotDependOnTheLocale) {
  EXPECT_EQ(Escaped(DecodeListBytes(Hex("EF BB BF C3 A9")).text), Escaped(u"\u00E9"));
  EXPECT_EQ(Escaped(DecodeListBytes(Hex("EF BB BF E9")).text), Escaped(u""));
  EXPECT_EQ(ToHex(EncodeListBytes({u"\u00E9\u4E2D"}, TListEncoding::kUtf8)),
            ToHex(Hex("EF BB BF C3 A9 E4 B8 AD 0D 0A")));
  EXPECT_EQ(ToHex(EncodeListBytes({u"\u4E2D"}, TListEncoding::kUtf16LE)),
            ToHex(Hex("FF FE 2D 4E 0D 00 0A 00")));
}

// A load splits and decodes UTF-8 lists piece by piece as it reads them. Whatever the
// pieces, the lines must be those of the whole text decoded and then split.
TEST_P(UnderLocale, LinesFedInPiecesAreThoseOfTheWholeText) {
  std::vector<std::string> inputs;
  for (const DecodeRow& row : kMarkedRows) inputs.push_back(Hex(row.bytes));
  for (const char* hex : {"",
                          "61",
                          "0D",
                          "0A",
                          "00",
                          "61 0D",
                          "61 0D 0A 62",
                          "61 0A 0D 62",
                          "0D 0D 0A 0A",
                          "61 00 62 0D 0A",
                          "61 0D 00",
                          "C3 A9 0D 0A E4 B8",
                          "61 E2 82 0A 62",
                          "E9 0D 0A 3D 31",
                          "EF BB",
                          "EF BB BF 61 0D 0A 00 E9",
                          "EF BB BF 61 0D 00 62",
                          "EF BB BF 61 0D 0A E9",
                          "FF FE 0D 00 0A 00 61 00",
                          "FE FF 00 0D 00 0A"}) {
    inputs.push_back(Hex(hex));
  }
  // Short random strings over the bytes that matter: line ends, NUL, marks, pieces of
  // multi-byte characters and Latin-1 letters.
  const unsigned char alphabet[] = {'a',  '=',  '\r', '\n', 0,    0xC3, 0xA9, 0xE9, 0x80, 0xEF,
                                    0xBB, 0xBF, 0xFF, 0xFE, 0xE4, 0xB8, 0xAD, 0xF0, 0x9F};
  std::mt19937 random(20240611);
  for (int i = 0; i < 400; ++i) {
    std::string bytes(random() % 24, '\0');
    for (char& c : bytes) c = static_cast<char>(alphabet[random() % sizeof alphabet]);
    inputs.push_back(bytes);
  }
  // Long lines of one folder that differ at some unit, each ending in a digest now and
  // then: the line ends, NULs, non-ASCII bytes and the first difference from the group's
  // first line fall at every place of the eight-byte words the split and the store read.
  for (int i = 0; i < 100; ++i) {
    std::string bytes;
    for (unsigned line = random() % 12; line > 0; --line) {
      std::string text = "/srv/backup/2026/files/" + std::string(random() % 20, 'f');
      if (random() % 3 == 0)
        text[random() % text.size()] = static_cast<char>(alphabet[random() % sizeof alphabet]);
      if (random() % 2 == 0) text += "=0123456789ABCDEF0123456789ABCDEF";
      bytes += text + (random() % 4 == 0 ? "\n" : "\r\n");
    }
    inputs.push_back(bytes);
  }
  // UTF-16 with either mark, split as it comes: units that end lines or the text, in
  // either byte of a unit, and odd lengths.
  const unsigned char unitBytes[] = {0, 0, 0, 'a', '=', '\r', '\n', 0xD8, 0xDC};
  for (int i = 0; i < 200; ++i) {
    std::string bytes = i % 2 == 0 ? Hex("FF FE") : Hex("FE FF");
    for (unsigned k = random() % 20; k > 0; --k) {
      bytes.push_back(static_cast<char>(unitBytes[random() % sizeof unitBytes]));
    }
    inputs.push_back(bytes);
  }
  for (const std::string& bytes : inputs) {
    SCOPED_TRACE(ToHex(bytes));
    const TDecodedText whole = DecodeListBytes(bytes);
    const Lines expected = SplitLines(whole.text);
    const TDecodedLines onePiece = DecodeListLines(bytes);
    const auto check = [&](const TDecodedLines& lines, const std::string& how) {
      EXPECT_EQ(LinesOf(lines.lines), expected) << how;
      EXPECT_STREQ(EncodingName(lines.encoding), EncodingName(whole.encoding)) << how;
      // A NUL is found, in the same line, however the bytes came.
      EXPECT_EQ(static_cast<int>(lines.problem), static_cast<int>(onePiece.problem)) << how;
      EXPECT_EQ(lines.problemLine, onePiece.problemLine) << how;
    };
    check(DecodeListLines(bytes), "in one piece");
    for (size_t cut = 0; cut <= bytes.size(); ++cut) {
      TListDecoder decoder(static_cast<int64_t>(bytes.size()));
      decoder.Feed(std::string_view(bytes).substr(0, cut));
      decoder.Feed(std::string_view(bytes).substr(cut));
      check(decoder.Finish(), "cut at " + std::to_string(cut));
    }
    TListDecoder byBytes;
    for (const char c : bytes) byBytes.Feed(std::string_view(&c, 1));
    check(byBytes.Finish(), "byte by byte");
  }
}

// A long line that arrives in many pieces is looked at once, not once per piece: loading
// stays linear in the file's size whatever the length of its lines. Counted, not timed.
struct LongLineRow {
  const char* name;
  const char* head;  // before the long line
  const char* tail;  // after it
};

const LongLineRow kLongLineRows[] = {
    {"NoLineEnd", "", ""},
    {"CrLfAfter", "", "\r\n"},
    {"AfterShortLines", "a=1\r\nb=2\r\n", "\r\nc=3\r\n"},
    {"Utf8Mark", "\xEF\xBB\xBF", "\n"},
};

class LongLine : public ::testing::TestWithParam<LongLineRow> {};

TEST_P(LongLine, IsLookedAtOnceWhateverThePieces) {
  constexpr size_t kLength = size_t{4} << 20;
  constexpr size_t kPiece = size_t{1} << 14;
  const std::string bytes =
      std::string(GetParam().head) + std::string(kLength, 'x') + std::string(GetParam().tail);
  TListDecoder decoder(static_cast<int64_t>(bytes.size()));
  for (size_t at = 0; at < bytes.size(); at += kPiece) {
    decoder.Feed(std::string_view(bytes).substr(at, kPiece));
  }
  const size_t examined = decoder.ExaminedBytes();
  const TDecodedLines decoded = decoder.Finish();
  EXPECT_EQ(LinesOf(decoded.lines), SplitLines(DecodeListBytes(bytes).text));
  // Once for the line end, once more for a line's first piece at most.
  EXPECT_LE(examined, 2 * bytes.size());
}

INSTANTIATE_TEST_SUITE_P(Table, LongLine, ::testing::ValuesIn(kLongLineRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Pieces that each end in a CR leave the LF question open every time; the search still
// goes on from the CR, not from the line's start.
TEST(LongLineCr, PiecesEndingInCr) {
  std::string bytes;
  TListDecoder decoder;
  std::string piece(4095, 'y');
  piece += '\r';
  for (int i = 0; i < 256; ++i) {
    decoder.Feed(piece);
    bytes += piece;
  }
  EXPECT_LE(decoder.ExaminedBytes(), 2 * bytes.size());
  EXPECT_EQ(decoder.Finish().lines.Count(), 256u);
}

// --- Unmarked UTF-8: the host's rule (Windows reads it as UTF-8, Linux its locale's) ---

// Notepad and PowerShell 7 write UTF-8 without a mark. Where the host reads such bytes as
// UTF-8 (well-formed, with at least one multi-byte sequence), a save writes them back the
// same way: byte for byte, no mark added. Everything else without a mark is the code
// page's. Under the host's own rule the rows hold everywhere.
TEST(UnmarkedUtf8, IsUtf8WhereTheHostSaysSoAndIsSavedBackSo) {
  struct Row {
    const char* what;
    const char* bytes;
    const char* saved;  // UTF-8 on a host that reads unmarked UTF-8 so: the bytes saved
  };
  const Row rows[] = {
      {"a two-byte letter", "43 3A 5C 63 61 66 C3 A9 2E 74 78 74 3D 31 0D 0A",
       "43 3A 5C 63 61 66 C3 A9 2E 74 78 74 3D 31 0D 0A"},
      {"three- and four-byte forms", "E4 B8 AD 0A F0 9F 98 80", "E4 B8 AD 0D 0A F0 9F 98 80 0D 0A"},
      {"ASCII alone", "61 3D 31 0D 0A", nullptr},
      {"a byte no UTF-8 sequence starts with", "63 61 66 E9", nullptr},
      {"well-formed, then a bad byte", "C3 A9 E9", nullptr},
      {"an encoded surrogate", "ED A0 80", nullptr},
      {"an overlong form", "C0 AF", nullptr},
      {"a sequence cut short", "61 C3", nullptr},
  };
  const bool hostReadsUtf8 = platform::ReadsUnmarkedUtf8AsUtf8();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string bytes = Hex(row.bytes);
    const bool utf8 = row.saved != nullptr && hostReadsUtf8;
    const TDecodedLines decoded = DecodeListLines(bytes);
    EXPECT_EQ(EncodingName(decoded.encoding),
              EncodingName(utf8 ? TListEncoding::kUtf8Unmarked : TListEncoding::kAnsi));
    const std::u16string text = utf8 ? *DecodeUtf8Strict(bytes) : platform::DecodeLocale(bytes);
    EXPECT_EQ(LinesOf(decoded.lines), SplitLines(text));
    if (utf8) {
      EXPECT_EQ(ToHex(EncodeListLines(decoded.lines, decoded.encoding)), ToHex(Hex(row.saved)));
    }
  }
}

// On a host that reads unmarked UTF-8 as UTF-8, code page text whose bytes happen to form
// UTF-8 ("Ã©" in code page 1252 is C3 A9, UTF-8's é) would come back as other text: such a
// list is saved in UTF-8 with its mark.
TEST(UnmarkedUtf8, CodePageTextThatWouldReadAsUtf8IsSavedWithTheMark) {
  if (!platform::ReadsUnmarkedUtf8AsUtf8() || test::LocaleCharsetName() != "CP1252") {
    GTEST_SKIP() << "the host reads a list without a mark in its charset alone";
  }
  EXPECT_EQ(ToHex(EncodeListBytes({u"\u00C3\u00A9=1"}, TListEncoding::kAnsi)),
            ToHex(Hex("EF BB BF C3 83 C2 A9 3D 31 0D 0A")));
  EXPECT_EQ(ToHex(EncodeListBytes({u"caf\u00E9=1"}, TListEncoding::kAnsi)),
            ToHex(Hex("63 61 66 E9 3D 31 0D 0A")));
}

INSTANTIATE_TEST_SUITE_P(Locales, UnderLocale, ::testing::ValuesIn(kLocales),
                         [](const ::testing::TestParamInfo<LocaleRow>& info) {
                           std::string name;
                           for (const char c : std::string(info.param.name)) {
                             name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
                           }
                           return name;
                         });

}  // namespace
}  // namespace tressik
