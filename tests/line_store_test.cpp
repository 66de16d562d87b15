// The line store against a vector of strings doing the same: every operation, in random
// sequences, must leave the same lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "LineStore.h"
#include "ListOracles.h"

namespace tressik {
namespace {

using Lines = std::vector<std::u16string>;
using test::LinesOf;

// Before and After of line i against the line's own search, each into a string that still
// holds what an earlier line gave: nothing of that may be left.
void ExpectPartsAround(const TLineStore& store, std::size_t i, const std::u16string& line,
                       char16_t unit, std::u16string& before, std::u16string& after) {
  const std::size_t at = line.find(unit);
  const bool found = at != std::u16string::npos;
  EXPECT_EQ(store.Before(i, unit, before), found) << i;
  EXPECT_EQ(before, found ? line.substr(0, at) : u"") << i;
  EXPECT_EQ(store.After(i, unit, after), found) << i;
  EXPECT_EQ(after, found ? line.substr(at + 1) : u"") << i;
}

TEST(LineStoreTest, EachOperationAsOnAVector) {
  TLineStore store;
  EXPECT_EQ(store.Count(), 0u);
  store.Add(u"a=1");
  store.Add(u"");
  store.Add(u"/caf\u00E9=\U0001F600");
  EXPECT_EQ(LinesOf(store), (Lines{u"a=1", u"", u"/caf\u00E9=\U0001F600"}));
  EXPECT_EQ(store.Line(1), u"");
  store.Replace(0, u"longer=line");
  store.Replace(2, u"");
  EXPECT_EQ(LinesOf(store), (Lines{u"longer=line", u"", u""}));
  store.Replace(1, u"x");
  store.Erase(0);
  EXPECT_EQ(LinesOf(store), (Lines{u"x", u""}));
  store.AddAll(store);
  EXPECT_EQ(LinesOf(store), (Lines{u"x", u"", u"x", u""}));
  store.Erase(3);
  store.Erase(0);
  EXPECT_EQ(LinesOf(store), (Lines{u"", u"x"}));
}

TEST(LineStoreTest, ALineOfItsOwnCanBeAddedOrReplaceAnother) {
  TLineStore store;
  store.Add(u"first");
  store.Add(u"second");
  store.Replace(0, store.Line(1));
  store.Replace(1, store.Line(1).substr(3));
  EXPECT_EQ(LinesOf(store), (Lines{u"second", u"ond"}));
  // Enough copies that the text moves to larger memory on the way.
  Lines expected = LinesOf(store);
  for (int i = 0; i < 100; ++i) {
    store.Add(store.Line(0));
    expected.push_back(u"second");
  }
  EXPECT_EQ(LinesOf(store), expected);
}

// Code units up to U+00FF are kept in a byte each until the first wider one arrives:
// lines from before and after must read back the same.
TEST(LineStoreTest, AWideUnitKeepsEveryLineAsItWas) {
  const std::u16string wide[] = {u"\u0100", u"\u4E2D", u"\U0001F600", u"\xD800", u"\xFFFF"};
  for (const std::u16string& unit : wide) {
    TLineStore store;
    store.Reserve(4, 16);
    store.Add(u"/caf\u00E9=\u00FF");
    store.Add(u"");
    store.Add(u"/x" + unit);
    store.Add(u"a\u0001");
    EXPECT_EQ(LinesOf(store), (Lines{u"/caf\u00E9=\u00FF", u"", u"/x" + unit, u"a\u0001"}));
    TLineStore replaced;
    replaced.Add(u"one");
    replaced.Add(u"two");
    replaced.Replace(0, unit);
    EXPECT_EQ(LinesOf(replaced), (Lines{unit, u"two"}));
  }
}

TEST(LineStoreTest, RandomSequencesMatchAVector) {
  // Mostly narrow units, now and then a wide one, so that runs widen at different steps.
  const char16_t units[] = {u'a',      u'b',  u'=',      u'/',     u'\u00E9',
                            u'\u00FF', u'\0', u'\u0100', u'\u4E2D'};
  std::mt19937 random(7);
  for (int run = 0; run < 50; ++run) {
    TLineStore store;
    store.Reserve(random() % 8, random() % 64);
    Lines model;
    for (int step = 0; step < 200; ++step) {
      std::u16string text(random() % 6, u'a');
      for (char16_t& unit : text) {
        unit = units[random() % (random() % 16 == 0 ? std::size(units) : std::size(units) - 2)];
      }
      const unsigned action = random() % 6;
      const bool latin1 =
          std::all_of(text.begin(), text.end(), [](char16_t unit) { return unit < 0x100; });
      if (action == 5 && latin1) {
        std::string bytes;
        for (const char16_t unit : text) bytes.push_back(static_cast<char>(unit));
        store.AddLatin1(bytes);
        model.push_back(text);
      } else if (action <= 1 || action == 5 || model.empty()) {
        store.Add(text);
        model.push_back(text);
      } else if (action == 2) {
        const size_t i = random() % model.size();
        store.Replace(i, text);
        model[i] = text;
      } else if (action == 3) {
        const size_t i = random() % model.size();
        store.Erase(i);
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(i));
      } else if (model.size() < 100) {
        store.AddAll(store);
        const Lines copy = model;
        model.insert(model.end(), copy.begin(), copy.end());
      }
      ASSERT_EQ(LinesOf(store), model) << "run " << run << ", step " << step;
      if (model.empty()) continue;
      // The parts of one line, as the name and value of an entry are taken.
      const size_t i = random() % model.size();
      for (const char16_t unit : {u'=', u'\u00E9', u'\u4E2D', u'\0'}) {
        ASSERT_EQ(store.Find(i, unit), model[i].find(unit)) << "run " << run << ", step " << step;
      }
      const size_t from = random() % (model[i].size() + 1);
      const size_t count = random() % 2 ? std::u16string::npos : random() % 4;
      ASSERT_EQ(store.Part(i, from, count), model[i].substr(from, count))
          << "run " << run << ", step " << step;
      std::u16string before = u"left from another line";
      std::u16string after = before;
      for (const char16_t unit : {u'=', u'a', u'/'}) {
        ExpectPartsAround(store, i, model[i], unit, before, after);
      }
    }
  }
}

// Lines near the form whose digits are kept as bytes, and units at each width of the
// packed text: each reads back exactly, with its "=" where it was.
TEST(LineStoreTest, LinesNearTheDigestFormReadBackExactly) {
  const std::u16string digits = u"0123456789ABCDEF0123456789ABCDEF";
  const std::u16string lines[] = {
      u"/data/a.bak=" + digits,
      u"=" + digits,
      digits,
      u"/data/a=b.bak=" + digits,
      u"/data/a.bak==" + digits,
      u"/data/a.bak=" + digits + u" ",
      u"/data/a.bak=" + digits.substr(1),
      u"/data/a.bak=" + digits + u"0",
      u"/data/a.bak=0123456789abcdef0123456789ABCDEF",
      u"/data/a.bak=0123456789ABCDEG0123456789ABCDEF",
      u"/data/a.bak= " + digits.substr(1),
      u"/caf\u00E9/\u4E2D\U0001F600=" + digits,
      u"\u007F\u0080\u07FF\u0800\uFFFF\xD800\xDC80=" + digits,
      std::u16string(u"/data/\0nul=", 11) + digits,
      u"",
      u"=",
  };
  TLineStore store;
  Lines expected;
  for (int round = 0; round < 3; ++round) {
    for (const std::u16string& line : lines) {
      store.Add(line);
      expected.push_back(line);
    }
  }
  ASSERT_EQ(LinesOf(store), expected);
  // The parts around a unit, in a line's text or its digest's, into strings reused from a
  // long line to a short one and back.
  std::u16string before;
  std::u16string after;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(store.Find(i, u'='), expected[i].find(u'=')) << i;
    for (const char16_t unit : {u'=', u'/', u'0', u'A', u'F', u' ', u'.'}) {
      ExpectPartsAround(store, i, expected[i], unit, before, after);
    }
  }
}

// Two units of two or three bytes that begin alike: a line shares with its group's first
// line only up to the unit where they differ, never part of one.
TEST(LineStoreTest, LinesThatDifferInsideAUnitReadBackExactly) {
  const Lines groups[] = {
      {u"/caf\u00E9", u"/caf\u00EA", u"/caf\u00E9\u00E9", u"/caf", u"/"},
      {u"/\u4E2D", u"/\u4E2E", u"/\u4F00", u"/\u4E2D\u4E2D", u"/\u00E9"},
      {u"\xD83D\xDE00", u"\xD83D\xDE01", u"\xD83E", u"\xD83D"},
  };
  for (const Lines& lines : groups) {
    TLineStore store;
    for (const std::u16string& line : lines) store.Add(line);
    EXPECT_EQ(LinesOf(store), lines);
  }
}

// Paths that share long folders, most with a digest, in groups of many lines, changed in
// random places: the lines are those of a vector doing the same.
TEST(LineStoreTest, ListsOfSharedFoldersMatchAVector) {
  const std::u16string folders[] = {u"/srv/backup/2026/", u"/srv/backup/2027/",
                                    u"/srv/backup/2026/caf\u00E9/", u"C:\\Data\\", u""};
  const char16_t hex[] = u"0123456789ABCDEFabcdef=";
  std::mt19937 random(11);
  for (int run = 0; run < 20; ++run) {
    TLineStore store;
    Lines model;
    for (int step = 0; step < 400; ++step) {
      std::u16string line = folders[random() % std::size(folders)] + u"file-" +
                            std::u16string(random() % 4, u'a' + random() % 3);
      if (random() % 4 != 0) {
        line += u'=';
        const std::size_t length = random() % 8 == 0 ? random() % 34 : 32;
        // Mostly uppercase digits; now and then a lowercase one or an "=".
        for (std::size_t k = 0; k < length; ++k) {
          line += hex[random() % 32 == 0 ? random() % (std::size(hex) - 1) : random() % 16];
        }
      }
      const unsigned action = random() % 8;
      if (action <= 4 || model.empty()) {
        store.Add(line);
        model.push_back(line);
      } else if (action == 5) {
        const size_t i = random() % model.size();
        store.Replace(i, line);
        model[i] = line;
      } else {
        const size_t i = random() % model.size();
        store.Erase(i);
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
    ASSERT_EQ(LinesOf(store), model) << "run " << run;
    store.AddAll(store);
    const Lines copy = model;
    model.insert(model.end(), copy.begin(), copy.end());
    ASSERT_EQ(LinesOf(store), model) << "run " << run;
  }
}

}  // namespace
}  // namespace tressik
