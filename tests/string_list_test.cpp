// The string list's line operations: entries split at the first "=", lines added, replaced
// and deleted in place, nothing trimmed on the way in or out.

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ListOracles.h"
#include "StringList.h"
#include "TestSupport.h"
#include "Utf8.h"

namespace tressik {
namespace {

using test::LinesOf;
using Lines = std::vector<std::u16string>;

// Lines go in by Add in the given order, so an index into the list equals the position in lines.
TStringList ListOf(const Lines& lines) {
  TStringList list;
  for (const auto& line : lines) list.Add(line);
  return list;
}

TEST(StringListTest, StartsEmptyWithFixedSettings) {
  const TStringList list;
  EXPECT_EQ(list.Count(), 0);
  EXPECT_FALSE(list.Encoding().has_value());
  EXPECT_EQ(TStringList::DefaultEncoding(), TListEncoding::kAnsi);
  EXPECT_TRUE(TStringList::WriteBOM());
  EXPECT_EQ(TStringList::NameValueSeparator(), u'=');
  EXPECT_EQ(TStringList::LineBreak(), u"\r\n");
}

struct EntryRow {
  std::u16string line;
  std::u16string name;
  std::u16string value;
};

// Without a "=" both parts are empty, whereas "=ABC" has an empty name but the value "ABC". Later
// separators belong to the value: "/srv/a=b=C0FFEE" gives "/srv/a" and "b=C0FFEE". Spaces and tabs
// next to the separator stay in the parts.
const EntryRow kEntryRows[] = {
    {u"/srv/a.bin=0123456789ABCDEF0123456789ABCDEF", u"/srv/a.bin",
     u"0123456789ABCDEF0123456789ABCDEF"},
    {u"no separator", u"", u""},
    {u"[Section]", u"", u""},
    {u"", u"", u""},
    {u"=", u"", u""},
    {u"=ABC", u"", u"ABC"},
    {u"/srv/a=", u"/srv/a", u""},
    {u"/srv/a=b=C0FFEE", u"/srv/a", u"b=C0FFEE"},
    {u"a==b", u"a", u"=b"},
    {u" /srv/a = ABC ", u" /srv/a ", u" ABC "},
    {u"\t=\t", u"\t", u"\t"},
    {u"/srv/caf\u00E9/\u4E2D=\U0001F600", u"/srv/caf\u00E9/\u4E2D", u"\U0001F600"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// EntryRow; without it a failing row would be shown as raw bytes.
void PrintTo(const EntryRow& row, std::ostream* os) {
  *os << '"' << test::Escaped(row.line) << '"';
}

class Entry : public ::testing::TestWithParam<EntryRow> {};

TEST_P(Entry, SplitsAtTheFirstSeparator) {
  const EntryRow& row = GetParam();
  // The row sits at index 1 between two valid entries, so a lookup that is off by one yields
  // "before" or "after" instead of the expected name.
  const TStringList list = ListOf({u"before=1", row.line, u"after=2"});
  EXPECT_EQ(list.Strings(1), row.line);
  EXPECT_EQ(EncodeUtf8(list.Names(1)), EncodeUtf8(row.name));
  EXPECT_EQ(EncodeUtf8(list.ValueFromIndex(1)), EncodeUtf8(row.value));
}

INSTANTIATE_TEST_SUITE_P(Rows, Entry, ::testing::ValuesIn(kEntryRows));

TEST(StringListTest, AddAppendsAndReturnsTheIndex) {
  TStringList list;
  EXPECT_EQ(list.Add(u"a=1"), 0);
  EXPECT_EQ(list.Add(u""), 1);
  EXPECT_EQ(list.Add(u"a=1"), 2);  // the same path twice is two entries
  EXPECT_EQ(list.Add(u" padded "), 3);
  EXPECT_EQ(LinesOf(list), (Lines{u"a=1", u"", u"a=1", u" padded "}));
  EXPECT_FALSE(list.Encoding().has_value());
}

TEST(StringListTest, DeleteClosesTheGap) {
  struct Row {
    int index;
    Lines after;
  };
  const Row rows[] = {
      {0, {u"b", u"c", u"d"}},
      {1, {u"a", u"c", u"d"}},
      {3, {u"a", u"b", u"c"}},
  };
  for (const Row& row : rows) {
    TStringList list = ListOf({u"a", u"b", u"c", u"d"});
    list.Delete(row.index);
    EXPECT_EQ(LinesOf(list), row.after) << "Delete(" << row.index << ")";
    EXPECT_EQ(list.Count(), 3);
  }
}

TEST(StringListTest, DeletingEveryLineLeavesAnEmptyList) {
  TStringList list = ListOf({u"a", u"b"});
  // Deleted from the end: after Delete(0) the remaining line would be at index 0, and Delete(1)
  // would be out of range.
  list.Delete(1);
  list.Delete(0);
  EXPECT_EQ(list.Count(), 0);
}

TEST(StringListTest, DeleteOutsideTheListRaises) {
  TStringList list = ListOf({u"a"});
  EXPECT_THROW(list.Delete(1), std::out_of_range);
  EXPECT_THROW(list.Delete(-1), std::out_of_range);
  EXPECT_EQ(LinesOf(list), Lines{u"a"});
}

TEST(StringListTest, SetStringsReplacesInPlace) {
  TStringList list = ListOf({u"a=1", u"b=2", u"c=3"});
  list.SetStrings(1, u"b=FF ");
  EXPECT_EQ(LinesOf(list), (Lines{u"a=1", u"b=FF ", u"c=3"}));
  EXPECT_EQ(list.ValueFromIndex(1), u"FF ");
}

TEST(StringListTest, AddStringsAppendsCopiesInOrder) {
  TStringList target = ListOf({u"x"});
  TStringList source = ListOf({u"a=1", u"", u"b=2"});
  target.AddStrings(source);
  EXPECT_EQ(LinesOf(target), (Lines{u"x", u"a=1", u"", u"b=2"}));
  // Copies: changing the source afterwards leaves the target as it was.
  source.SetStrings(0, u"changed");
  source.Delete(2);
  EXPECT_EQ(LinesOf(target), (Lines{u"x", u"a=1", u"", u"b=2"}));
  EXPECT_FALSE(target.Encoding().has_value());
}

TEST(StringListTest, AddStringsOfAnEmptyListChangesNothing) {
  TStringList target = ListOf({u"x"});
  target.AddStrings(TStringList());
  EXPECT_EQ(LinesOf(target), Lines{u"x"});
}

TEST(StringListTest, AddStringsOfItselfDoublesTheLines) {
  TStringList list = ListOf({u"a", u"b"});
  list.AddStrings(list);
  EXPECT_EQ(LinesOf(list), (Lines{u"a", u"b", u"a", u"b"}));
}

TEST(StringListTest, LinesKeepEveryCharacter) {
  // An unpaired surrogate, a space, "a", a carriage return, a tab and "b" make six units; length 7
  // also takes in the literal's terminating null.
  const std::u16string odd = std::u16string(u"\xD800 a\r\tb", 7);
  TStringList list;
  list.Add(odd);
  EXPECT_EQ(list.Strings(0), odd);
}

}  // namespace
}  // namespace tressik
