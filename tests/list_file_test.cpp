// Loading and saving the list file: bytes written by the test are loaded, saved lists are
// compared byte for byte with bytes written out in the rows, and every failure must leave
// the list on disk exactly as it was and raise the error the reports name.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Errors.h"
#include "ListOracles.h"
#include "Platform.h"
#include "StringList.h"
#include "TestSupport.h"
#include "Utf8.h"

namespace tressik {
namespace {

namespace fs = std::filesystem;
using test::EncodingName;
using test::Hex;
using test::LinesOf;
using test::OfdLock;
using test::Raised;
using test::ReadBytes;
using test::ScopedLocale;
using test::TempDir;
using test::ToHex;
using test::WriteBytes;
using Lines = std::vector<std::u16string>;

std::u16string Wide(const std::string& path) {
  return DecodeUtf8Lenient(path);
}

// Every entry below a folder with its content, to show that a failure touched nothing
// (and left no temporary file behind).
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).string();
    entries[name] =
        entry.is_regular_file() ? ToHex(ReadBytes(entry.path().string())) : std::string("<folder>");
  }
  return entries;
}

std::vector<std::string> Utf8Lines(const Lines& lines) {
  std::vector<std::string> out;
  for (const auto& line : lines) out.push_back(EncodeUtf8(line));
  return out;
}

// Runs under the C locale, whose ASCII counts as UTF-8, unless a test says otherwise.
class ListFileTest : public ::testing::Test {
 protected:
  std::string Path(std::string_view name = "TressikAdm.ini") const { return FFolder / name; }
  const TempDir& Folder() const { return FFolder; }

  // A list loaded from these bytes, which are written to the file first.
  TStringList Loaded(std::string_view bytes, std::string_view name = "TressikAdm.ini") const {
    WriteBytes(Path(name), bytes);
    TStringList list;
    list.LoadFromFile(Wide(Path(name)));
    return list;
  }
  // The list saved to the file; its bytes as hexadecimal pairs, for readable failures.
  std::string SavedHex(const TStringList& list) const {
    list.SaveToFile(Wide(Path()));
    return ToHex(ReadBytes(Path()));
  }

 private:
  ScopedLocale FLocale{"C"};
  TempDir FFolder;
};

// --- Load: bytes on disk -> lines and Encoding ---

struct LoadRow {
  const char* what;
  std::string bytes;
  Lines lines;
  TListEncoding encoding;
};

const LoadRow kLoadRows[] = {
    {"empty file", "", {}, TListEncoding::kAnsi},
    {"UTF-8 mark alone", Hex("EF BB BF"), {}, TListEncoding::kUtf8},
    {"UTF-8 with CR LF",
     Hex("EF BB BF") + "/a=1\r\n/b=2\r\n",
     {u"/a=1", u"/b=2"},
     TListEncoding::kUtf8},
    {"UTF-8 non-ASCII",
     Hex("EF BB BF") + "/caf\xC3\xA9=1\r\n",
     {u"/caf\u00E9=1"},
     TListEncoding::kUtf8},
    {"last line without line end",
     Hex("EF BB BF") + "/a=1\r\n/b=2",
     {u"/a=1", u"/b=2"},
     TListEncoding::kUtf8},
    {"LF alone", "/a=1\n/b=2\n", {u"/a=1", u"/b=2"}, TListEncoding::kAnsi},
    {"CR alone", "/a=1\r/b=2\r", {u"/a=1", u"/b=2"}, TListEncoding::kAnsi},
    {"LF CR is two line ends", "/a\n\r/b", {u"/a", u"", u"/b"}, TListEncoding::kAnsi},
    {"blank lines are entries",
     "/a\r\n\r\n/b\r\n\r\n",
     {u"/a", u"", u"/b", u""},
     TListEncoding::kAnsi},
    {"blanks and headings kept",
     "[Files]\r\n /a = 1 \r\n",
     {u"[Files]", u" /a = 1 "},
     TListEncoding::kAnsi},
    {"UTF-8 without mark in a UTF-8 locale",
     "/caf\xC3\xA9=1",
     {u"/caf\u00E9=1"},
     TListEncoding::kAnsi},
    {"UTF-16LE",
     Hex("FF FE 61 00 3D 00 E9 00 0D 00 0A 00 62 00"),
     {u"a=\u00E9", u"b"},
     TListEncoding::kUtf16LE},
    {"UTF-16LE odd last byte", Hex("FF FE 61 00 0D 00 0A 00 62"), {u"a"}, TListEncoding::kUtf16LE},
    {"UTF-16BE",
     Hex("FE FF 00 61 00 3D 4E 2D 00 0D 00 0A"),
     {u"a=\u4E2D"},
     TListEncoding::kUtf16BE},
    {"UTF-16BE odd last byte", Hex("FE FF 00 61 00"), {u"a"}, TListEncoding::kUtf16BE},
};

void PrintTo(const LoadRow& row, std::ostream* os) {
  *os << row.what;
}

class Load : public ListFileTest, public ::testing::WithParamInterface<LoadRow> {};

TEST_P(Load, GivesLinesAndEncoding) {
  const LoadRow& row = GetParam();
  SCOPED_TRACE(row.what);
  WriteBytes(Path(), row.bytes);
  TStringList list;
  list.Add(u"replaced by the load");
  list.LoadFromFile(Wide(Path()));
  EXPECT_EQ(Utf8Lines(LinesOf(list)), Utf8Lines(row.lines));
  EXPECT_STREQ(EncodingName(list.Encoding()), EncodingName(row.encoding));
}

INSTANTIATE_TEST_SUITE_P(Rows, Load, ::testing::ValuesIn(kLoadRows));

// --- Load: bytes beyond the mark that give no line are an error, not an empty list ---

struct UnreadableRow {
  const char* what;
  std::string bytes;
  const char* problem;
};

const char* const kNotUtf8 = "The text after its UTF-8 byte-order mark is not valid UTF-8";
const char* const kNulFirst =
    "The text ends at a NUL in its first character, as UTF-16 or UTF-32 text without a "
    "byte-order mark does";
const char* const kNulInLine1 =
    "The text holds a NUL character in line 1, as UTF-16 text without a byte-order mark or a "
    "file damaged by a crash does";
const char* const kNulInLine2 =
    "The text holds a NUL character in line 2, as UTF-16 text without a byte-order mark or a "
    "file damaged by a crash does";

const UnreadableRow kUnreadableRows[] = {
    {"invalid UTF-8 after the mark", Hex("EF BB BF") + "/caf\xE9=1\r\n", kNotUtf8},
    {"invalid UTF-8 after a NUL", Hex("EF BB BF 00 E9"), kNotUtf8},
    {"UTF-32LE mark", Hex("FF FE 00 00 61 00 00 00"), kNulFirst},
    {"UTF-32BE mark", Hex("00 00 FE FF 00 00 00 61"), kNulFirst},
    {"UTF-16BE without mark", Hex("00 61 00 3D 00 31 00 0D 00 0A"), kNulFirst},
    {"NUL first after the UTF-8 mark", Hex("EF BB BF 00 61"), kNulFirst},
    {"NUL alone", Hex("00"), kNulFirst},
    {"UTF-16LE mark and one byte", Hex("FF FE 61"),
     "The text after its byte-order mark holds no whole character"},
    // A NUL anywhere once ended the text, and every entry after it was silently gone.
    {"NUL in the second line", std::string("/a\r\n/b\0/c\r\n/d", 13), kNulInLine2},
    {"NUL in its first line", Hex("61 00 3D 00 31 00 0D 00 0A 00"), kNulInLine1},
    {"zeros where the second line starts", "/a=1\r\n" + std::string(512, '\0') + "/b=2\r\n",
     kNulInLine2},
    {"NUL after the UTF-8 mark", Hex("EF BB BF") + std::string("/a=1\r\n/b\0", 9), kNulInLine2},
    {"NUL in UTF-16BE", Hex("FE FF 00 61 00 0D 00 0A 00 00"), kNulInLine2},
};

void PrintTo(const UnreadableRow& row, std::ostream* os) {
  *os << row.what;
}

class Unreadable : public ListFileTest, public ::testing::WithParamInterface<UnreadableRow> {};

TEST_P(Unreadable, RaisesAndLeavesTheListAsItWas) {
  const UnreadableRow& row = GetParam();
  WriteBytes(Path(), row.bytes);
  TStringList list;
  list.Add(u"kept");
  EXPECT_EQ(Raised([&] { list.LoadFromFile(Wide(Path())); }),
            "EEncodingError: Cannot read file \"" + Path() + "\". " + row.problem);
  EXPECT_EQ(LinesOf(list), Lines{u"kept"});
  EXPECT_FALSE(list.Encoding().has_value());
}

INSTANTIATE_TEST_SUITE_P(Rows, Unreadable, ::testing::ValuesIn(kUnreadableRows));

TEST_F(ListFileTest, LargeListLoadsWhole) {
  std::string bytes = Hex("EF BB BF");
  Lines expected;
  for (int i = 0; i < 50000; ++i) {
    const std::string line = "/srv/data/file-" + std::to_string(i) + "=0123456789ABCDEF";
    bytes += line + "\r\n";
    expected.push_back(DecodeUtf8Lenient(line));
  }
  const TStringList list = Loaded(bytes);
  EXPECT_EQ(LinesOf(list), expected);
  list.SaveToFile(Wide(Path("copy.ini")));
  EXPECT_EQ(ReadBytes(Path("copy.ini")), bytes);
}

// A list without a mark, in a UTF-8 locale, read in several pieces: every kind of line
// end, two-, three- and four-byte characters and bad bytes land on the pieces' edges
// somewhere along the way.
TEST_F(ListFileTest, LargeListWithoutMarkLoadsWhole) {
  const char* const ends[] = {"\r\n", "\n", "\r"};
  const struct {
    const char* bytes;
    std::u16string text;
  } pieces[] = {{"caf\xC3\xA9", u"caf\u00E9"},
                {"\xE4\xB8\xAD", u"\u4E2D"},
                {"\xF0\x9F\x98\x80", u"\U0001F600"},
                {"bad\xE9", u"bad\xDCE9"}};
  std::string bytes;
  Lines expected;
  for (int i = 0; i < 20000; ++i) {
    const auto& piece = pieces[i % 4];
    const std::string number = std::to_string(i);
    bytes += "/srv/" + number + piece.bytes + "=1" + ends[i % 3];
    expected.push_back(u"/srv/" + DecodeUtf8Lenient(number) + piece.text + u"=1");
  }
  const TStringList list = Loaded(bytes);
  EXPECT_EQ(LinesOf(list), expected);
  EXPECT_STREQ(EncodingName(list.Encoding()), EncodingName(TListEncoding::kAnsi));
}

// A long list of every kind of entry, in each marked encoding, its bytes written here:
// every line, path part and digest part reads back as written, whatever group of lines
// it falls in, and a save writes the same bytes again.
TEST_F(ListFileTest, LongMixedListReadsTheSameInEveryMarkedEncoding) {
  const struct {
    const char* bytes;
    std::u16string text;
  } folders[] = {{"/srv/backup/2026/", u"/srv/backup/2026/"},
                 {"/srv/caf\xC3\xA9/", u"/srv/caf\u00E9/"},
                 {"/srv/caf\xC3\xAA/", u"/srv/caf\u00EA/"},
                 {"/\xE4\xB8\xAD/\xF0\x9F\x98\x80/", u"/\u4E2D/\U0001F600/"}};
  const char* const tails[] = {"=0123456789ABCDEF0123456789ABCDEF",
                               "=0123456789abcdef0123456789ABCDEF",
                               "=0123456789ABCDEF0123456789ABCDE",
                               "==0123456789ABCDEF0123456789ABCDEF",
                               "=0123456789ABCDEF0123456789ABCDEF ",
                               "",
                               "="};
  std::string utf8;
  Lines expected;
  for (int i = 0; i < 3000; ++i) {
    if (i % 97 == 0) {
      utf8 += "\r\n";
      expected.emplace_back();
      continue;
    }
    const auto& folder = folders[(i / 40) % std::size(folders)];
    const std::string name = "file-" + std::to_string(i % 500) + ".bak";
    const char* tail = tails[i % 11 < 5 ? 0 : i % std::size(tails)];
    utf8 += folder.bytes + name + tail + "\r\n";
    expected.push_back(folder.text + DecodeUtf8Lenient(name + tail));
  }
  const auto utf16 = [&](bool bigEndian) {
    std::string bytes = bigEndian ? Hex("FE FF") : Hex("FF FE");
    for (const std::u16string& line : expected) {
      for (const char16_t unit : line + u"\r\n") {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
      }
    }
    return bytes;
  };
  for (const std::string& bytes : {Hex("EF BB BF") + utf8, utf16(false), utf16(true)}) {
    SCOPED_TRACE(ToHex(bytes.substr(0, 2)));
    const TStringList list = Loaded(bytes);
    ASSERT_EQ(LinesOf(list), expected);
    for (int i = 0; i < list.Count(); ++i) {
      const std::u16string& line = expected[static_cast<std::size_t>(i)];
      const std::size_t at = line.find(u'=');
      const bool split = at != std::u16string::npos;
      ASSERT_EQ(list.Names(i), split ? line.substr(0, at) : u"") << i;
      ASSERT_EQ(list.ValueFromIndex(i), split ? line.substr(at + 1) : u"") << i;
    }
    list.SaveToFile(Wide(Path("copy.ini")));
    EXPECT_EQ(ReadBytes(Path("copy.ini")), bytes);
  }
}

TEST_F(ListFileTest, ReadOnlyListLoads) {
  WriteBytes(Path(), "/a=1\r\n");
  ASSERT_EQ(chmod(Path().c_str(), 0444), 0);
  TStringList list;
  list.LoadFromFile(Wide(Path()));
  EXPECT_EQ(LinesOf(list), Lines{u"/a=1"});
}

TEST_F(ListFileTest, LoadSharesTheFileWithOtherReaders) {
  WriteBytes(Path(), "/a=1\r\n");
  const OfdLock reader(Path(), OfdLock::kShared);
  TStringList list;
  list.LoadFromFile(Wide(Path()));
  EXPECT_EQ(LinesOf(list), Lines{u"/a=1"});
}

// --- Load followed by save ---

struct RoundTripRow {
  const char* what;
  std::string loaded;
  std::string saved;
};

// Under a UTF-8 locale, which takes the place of code page 65001.
const RoundTripRow kRoundTripRows[] = {
    {"UTF-8 mark", Hex("EF BB BF") + "/a=1\r\n/caf\xC3\xA9=2\r\n",
     Hex("EF BB BF") + "/a=1\r\n/caf\xC3\xA9=2\r\n"},
    {"UTF-8 mark, LF and no last line end", Hex("EF BB BF") + "/a=1\n/b=2",
     Hex("EF BB BF") + "/a=1\r\n/b=2\r\n"},
    {"UTF-16LE mark", Hex("FF FE 2F 00 3D 00 2D 4E 0D 00 0A 00"),
     Hex("FF FE 2F 00 3D 00 2D 4E 0D 00 0A 00")},
    {"UTF-16LE mark, CR alone", Hex("FF FE 61 00 0D 00 62 00"),
     Hex("FF FE 61 00 0D 00 0A 00 62 00 0D 00 0A 00")},
    {"UTF-16BE mark", Hex("FE FF 00 2F 00 3D 4E 2D 00 0D 00 0A"),
     Hex("FE FF 00 2F 00 3D 4E 2D 00 0D 00 0A")},
    {"no mark gets the UTF-8 mark", "/a=1\r\n", Hex("EF BB BF") + "/a=1\r\n"},
    {"empty file", "", Hex("EF BB BF")},
    {"UTF-8 mark alone", Hex("EF BB BF"), Hex("EF BB BF")},
    {"UTF-16LE mark alone", Hex("FF FE"), Hex("FF FE")},
    {"UTF-16BE mark alone", Hex("FE FF"), Hex("FE FF")},
    {"odd UTF-16LE tail", Hex("FF FE 61 00 62"), Hex("FF FE 61 00 0D 00 0A 00")},
    {"LF CR", "a\n\rb", Hex("EF BB BF") + "a\r\n\r\nb\r\n"},
    {"extra line end at the end", "a\r\n\r\n", Hex("EF BB BF") + "a\r\n\r\n"},
    // Bytes that are no UTF-8 (a Latin-1 name) go back as they came, and without a mark,
    // which would make them invalid: every entry still names its file.
    {"a Latin-1 byte keeps its byte, no mark", "/caf\xE9=1\r\n/b=2\n", "/caf\xE9=1\r\n/b=2\r\n"},
    {"a stray and a cut sequence", "/x\x80y\r\n/\xE4\xB8", "/x\x80y\r\n/\xE4\xB8\r\n"},
    {"UTF-8 beside a Latin-1 byte", "/caf\xC3\xA9/\xE9=1", "/caf\xC3\xA9/\xE9=1\r\n"},
};

void PrintTo(const RoundTripRow& row, std::ostream* os) {
  *os << row.what;
}

class RoundTrip : public ListFileTest, public ::testing::WithParamInterface<RoundTripRow> {};

TEST_P(RoundTrip, SavesTheLoadedEncoding) {
  const RoundTripRow& row = GetParam();
  SCOPED_TRACE(row.what);
  EXPECT_EQ(SavedHex(Loaded(row.loaded)), ToHex(row.saved));
}

INSTANTIATE_TEST_SUITE_P(Rows, RoundTrip, ::testing::ValuesIn(kRoundTripRows));

TEST_F(ListFileTest, NeverLoadedListSavesInTheDefaultEncoding) {
  TStringList list;
  list.Add(u"/caf\u00E9=1");
  list.Add(u"");
  EXPECT_EQ(SavedHex(list), ToHex(Hex("EF BB BF") + "/caf\xC3\xA9=1\r\n\r\n"));
  EXPECT_FALSE(list.Encoding().has_value());  // only a load sets it
}

TEST_F(ListFileTest, EditedListKeepsItsEncoding) {
  TStringList list = Loaded(Hex("FE FF 00 61 00 3D 00 31 00 0D 00 0A 00 62 00 3D 00 32"));
  list.Delete(0);
  list.Add(u"\u4E2D=3");
  EXPECT_EQ(SavedHex(list),
            ToHex(Hex("FE FF 00 62 00 3D 00 32 00 0D 00 0A 4E 2D 00 3D 00 33 00 0D 00 0A")));
}

TEST_F(ListFileTest, EveryEntryDeletedLeavesTheMarkAlone) {
  TStringList list = Loaded(Hex("FF FE 61 00 0D 00 0A 00"));
  list.Delete(0);
  EXPECT_EQ(SavedHex(list), "FF FE");
}

TEST_F(ListFileTest, CopyMadeWithAddStringsCarriesNoEncoding) {
  const TStringList loaded = Loaded(Hex("FE FF 00 61"));
  TStringList copy;
  copy.AddStrings(loaded);
  EXPECT_EQ(LinesOf(copy), Lines{u"a"});
  EXPECT_FALSE(copy.Encoding().has_value());
}

// --- An 8-bit charset ---

class Latin1ListFileTest : public ListFileTest {
 protected:
  void SetUp() override {
    FLatin1.emplace(test::kLatin1Locale);
    if (!FLatin1->Active()) GTEST_SKIP() << test::LocaleMissing(test::kLatin1Locale);
    ASSERT_FALSE(platform::LocaleIsUtf8()) << test::LocaleCharsetName();
  }
  void TearDown() override { FLatin1.reset(); }

 private:
  std::optional<ScopedLocale> FLatin1;
};

TEST_F(Latin1ListFileTest, NoMarkStaysWithoutMark) {
  const RoundTripRow rows[] = {
      {"8-bit text", "/caf\xE9=1\r\n", "/caf\xE9=1\r\n"},
      {"LF alone", "/a\n/b", "/a\r\n/b\r\n"},
      {"empty file", "", ""},
      {"UTF-8 mark still UTF-8", Hex("EF BB BF") + "/caf\xC3\xA9",
       Hex("EF BB BF") + "/caf\xC3\xA9\r\n"},
      {"UTF-16LE mark", Hex("FF FE 2D 4E"), Hex("FF FE 2D 4E 0D 00 0A 00")},
  };
  for (const RoundTripRow& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(SavedHex(Loaded(row.loaded)), ToHex(row.saved));
  }
}

TEST_F(Latin1ListFileTest, LoadsEightBitText) {
  const TStringList list = Loaded("/caf\xE9=1\r\n/caf\xC3\xA9=2\r\n");
  EXPECT_EQ(LinesOf(list), (Lines{u"/caf\u00E9=1", u"/caf\u00C3\u00A9=2"}));
  EXPECT_EQ(list.Encoding(), TListEncoding::kAnsi);
}

// A save never writes a character as another: "?" or a look-alike would name another
// file (or none) for good. A list the charset cannot hold is saved in UTF-8 with its mark
// (a new one as well as a loaded one), and reads back as the same lines; once the lines
// fit the charset again, a save writes it as the list was loaded.
TEST_F(Latin1ListFileTest, ListTheCharsetCannotHoldIsSavedInUtf8WithItsMark) {
  struct Row {
    const char* what;
    std::optional<std::string> loaded;  // nothing: a new list
  };
  const Row rows[] = {{"new list", std::nullopt}, {"loaded without a mark", "/caf\xE9=1\r\n"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove(Path());
    TStringList list = row.loaded ? Loaded(*row.loaded) : TStringList();
    const std::string before = row.loaded ? "/caf\xC3\xA9=1\r\n" : "";
    list.Add(u"/\u0141\u00F3d\u017A/\u65E5\u672C.txt=2");
    EXPECT_EQ(SavedHex(list),
              ToHex(Hex("EF BB BF") + before +
                    "/\xC5\x81\xC3\xB3\x64\xC5\xBA/\xE6\x97\xA5\xE6\x9C\xAC.txt=2\r\n"));
    TStringList reloaded;
    reloaded.LoadFromFile(Wide(Path()));
    EXPECT_EQ(LinesOf(reloaded), LinesOf(list));
    EXPECT_EQ(EncodingName(reloaded.Encoding()), EncodingName(TListEncoding::kUtf8));

    list.Delete(list.Count() - 1);
    EXPECT_EQ(SavedHex(list), ToHex(row.loaded ? "/caf\xE9=1\r\n" : ""));
  }
}

TEST_F(Latin1ListFileTest, MarkedListStoresEveryCharacter) {
  TStringList list = Loaded(Hex("EF BB BF"));
  list.Add(u"/caf\u00E9/\u4E2D=1");
  EXPECT_EQ(SavedHex(list), ToHex(Hex("EF BB BF") + "/caf\xC3\xA9/\xE4\xB8\xAD=1\r\n"));
}

// --- Load failures ---

// A list that went through a load (from "other.ini"), to show that a failed load leaves it
// alone.
const std::string kLoadedBefore = Hex("FE FF 00 61 00 0D 00 0A 00 62");

void ExpectUnchanged(const TStringList& list) {
  EXPECT_EQ(LinesOf(list), (Lines{u"a", u"b"}));
  EXPECT_EQ(list.Encoding(), TListEncoding::kUtf16BE);
}

TEST_F(ListFileTest, MissingFileFailsToOpen) {
  TStringList list = Loaded(kLoadedBefore, "other.ini");
  const std::string missing = Path("missing.ini");
  EXPECT_EQ(Raised([&] { list.LoadFromFile(Wide(missing)); }),
            "EFOpenError: Cannot open file \"" + missing + "\". No such file or directory");
  ExpectUnchanged(list);
}

TEST_F(ListFileTest, FolderFailsToOpen) {
  TStringList list = Loaded(kLoadedBefore, "other.ini");
  ASSERT_EQ(mkdir(Path().c_str(), 0755), 0);
  EXPECT_EQ(Raised([&] { list.LoadFromFile(Wide(Path())); }),
            "EFOpenError: Cannot open file \"" + Path() + "\". Is a directory");
  ExpectUnchanged(list);
}

TEST_F(ListFileTest, ListHeldByAWriterFailsToOpen) {
  TStringList list = Loaded(kLoadedBefore, "other.ini");
  WriteBytes(Path(), "/a=1\r\n");
  const OfdLock writer(Path(), OfdLock::kExclusive);
  EXPECT_EQ(Raised([&] { list.LoadFromFile(Wide(Path())); }),
            "EFOpenError: Cannot open file \"" + Path() +
                "\". The file is being used by another process");
  ExpectUnchanged(list);
}

TEST_F(ListFileTest, MessagesNameTheFullPath) {
  test::ScopedCurrentDir here(Folder().Path());
  // "." and repeated "/" folded, ".." kept: the path the system was asked to open.
  const std::string cwd = fs::current_path().string();
  TStringList list;
  EXPECT_EQ(Raised([&] { list.LoadFromFile(u"./sub/..//missing.ini"); }),
            "EFOpenError: Cannot open file \"" + cwd +
                "/sub/../missing.ini\". No such file or directory");
  EXPECT_EQ(Raised([&] { list.SaveToFile(u"no-such-folder/../missing.ini/x"); }),
            "EFCreateError: Cannot create file \"" + cwd +
                "/no-such-folder/../missing.ini/x\". No such file or directory");
}

// --- Save failures: the file on disk stays whole ---

struct Prepared {
  std::string path;
  std::unique_ptr<OfdLock> lock;
};

struct SaveFailureRow {
  const char* what;
  Prepared (*prepare)(const TempDir& folder);
  const char* osText;
  bool needsModeBitsToHold;  // root passes over mode bits other than "no write bit at all"
};

constexpr const char* kOldList = "\xEF\xBB\xBF/old=1\r\n";

// The old list in its place, where most rows start.
Prepared OldList(const TempDir& folder) {
  Prepared prepared{folder / "TressikAdm.ini", nullptr};
  WriteBytes(prepared.path, kOldList);
  return prepared;
}

// The old list, held by another open file description as another process would hold it.
template <OfdLock::Kind kKind>
Prepared HeldOldList(const TempDir& folder) {
  Prepared prepared = OldList(folder);
  prepared.lock = std::make_unique<OfdLock>(prepared.path, kKind);
  return prepared;
}

const SaveFailureRow kSaveFailureRows[] = {
    {"read-only list",
     [](const TempDir& folder) {
       Prepared prepared = OldList(folder);
       chmod(prepared.path.c_str(), 0444);
       return prepared;
     },
     "Permission denied", false},
    {"list held by a reader", HeldOldList<OfdLock::kShared>,
     "The file is being used by another process", false},
    {"list held by a writer", HeldOldList<OfdLock::kExclusive>,
     "The file is being used by another process", false},
    {"path names a folder",
     [](const TempDir& folder) {
       Prepared prepared{folder / "TressikAdm.ini", nullptr};
       mkdir(prepared.path.c_str(), 0755);
       WriteBytes(prepared.path + "/inside", kOldList);
       return prepared;
     },
     "Is a directory", false},
    {"folder does not exist",
     [](const TempDir& folder) {
       return Prepared{folder / "missing/TressikAdm.ini", nullptr};
     },
     "No such file or directory", false},
    {"folder not writable",
     [](const TempDir& folder) {
       const std::string sub = folder / "locked";
       mkdir(sub.c_str(), 0755);
       Prepared prepared{sub + "/TressikAdm.ini", nullptr};
       WriteBytes(prepared.path, kOldList);
       chmod(sub.c_str(), 0555);
       return prepared;
     },
     "Permission denied", true},
};

void PrintTo(const SaveFailureRow& row, std::ostream* os) {
  *os << row.what;
}

class SaveFailure : public ListFileTest, public ::testing::WithParamInterface<SaveFailureRow> {};

TEST_P(SaveFailure, RaisesAndLeavesTheFileWhole) {
  const SaveFailureRow& row = GetParam();
  if (row.needsModeBitsToHold && test::RunningAsRoot()) {
    // Folder mode bits do not stop root from writing: the row runs as an ordinary account.
    test::ExpectPassesAsUnprivilegedUser();
    return;
  }
  const Prepared prepared = row.prepare(Folder());
  const auto before = Snapshot(Folder().Path());
  TStringList list;
  list.Add(u"/new=2");
  EXPECT_EQ(Raised([&] { list.SaveToFile(Wide(prepared.path)); }),
            "EFCreateError: Cannot create file \"" + prepared.path + "\". " + row.osText);
  EXPECT_EQ(Snapshot(Folder().Path()), before);
}

INSTANTIATE_TEST_SUITE_P(Rows, SaveFailure, ::testing::ValuesIn(kSaveFailureRows));

// What a save did in a child process, where a file-size limit cannot disturb the tests.
enum ChildOutcome { kChildWriteError = 10, kChildSaved, kChildOtherError, kChildWrongMessage };

TEST_F(ListFileTest, FullDiskRaisesWriteErrorAndLeavesTheFileWhole) {
  WriteBytes(Path(), kOldList);
  const auto before = Snapshot(Folder().Path());
  TStringList list;
  for (int i = 0; i < 100; ++i) list.Add(u"/srv/file-" + Wide(std::to_string(i)) + u"=ABCDEF");

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The program's own start-up ignores SIGXFSZ, so a write past the limit fails with
    // EFBIG as on a full disk instead of killing the process.
    platform::InitProcess();
    struct rlimit limit {};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 64;
    setrlimit(RLIMIT_FSIZE, &limit);
    int outcome = kChildSaved;
    try {
      list.SaveToFile(Wide(Path()));
    } catch (const EWriteError& error) {
      outcome = error.Message() == u"Stream write error" ? kChildWriteError : kChildWrongMessage;
    } catch (...) {
      outcome = kChildOtherError;
    }
    _exit(outcome);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), kChildWriteError);
  EXPECT_EQ(Snapshot(Folder().Path()), before);
}

TEST_F(ListFileTest, SaveReplacesTheWholeFile) {
  WriteBytes(Path(), Hex("EF BB BF") + std::string(10000, 'x'));
  TStringList list;
  list.Add(u"/a=1");
  EXPECT_EQ(SavedHex(list), ToHex(Hex("EF BB BF") + "/a=1\r\n"));
  EXPECT_EQ(Snapshot(Folder().Path()).size(), 1u);  // no temporary file left beside it
}

}  // namespace
}  // namespace tressik
