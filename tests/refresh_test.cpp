// The refresh inside this process, with the generator's seed fixed so that the drawn
// entries are known: which files get a new last-write time, which stay as they were, what
// the time is, and how a failing path check ends the refresh.

#include "Refresh.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Errors.h"
#include "Platform.h"
#include "StringList.h"
#include "TestSupport.h"
#include "Utf8.h"

namespace tressik {
namespace {

using test::FileTimes;
using test::Numbered;
using test::U16;

// Times no run of the refresh can give: far in the past, with a part below a millisecond.
constexpr FileTimes kStaged = {1100000000, 987654321, 1000000000, 123456789};

TEST(RefreshDrawCount, Table) {
  struct Case {
    int32_t refreshCount;
    int entryCount;
    int32_t expected;
  };
  const Case cases[] = {
      {2, 0, 0},         {2, 1, 0}, {100, 1, 0},       {2, 2, 1},  {2, 5, 2},
      {100, 3, 2},       {0, 5, 0}, {-1, 5, 0},        {-3, 5, 0}, {INT32_MIN, 5, 0},
      {INT32_MAX, 5, 4}, {1, 5, 1}, {INT32_MAX, 0, 0}, {4, 5, 4},  {5, 5, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RefreshDrawCount(c.refreshCount, c.entryCount), c.expected)
        << c.refreshCount << " of " << c.entryCount;
  }
}

TEST(RefreshCountOf, UnreadableValuesGiveTwo) {
  EXPECT_EQ(RefreshCountOf(u"5"), 5);
  EXPECT_EQ(RefreshCountOf(u"$10"), 16);
  EXPECT_EQ(RefreshCountOf(u"0x10"), 16);
  EXPECT_EQ(RefreshCountOf(u"-3"), -3);
  EXPECT_EQ(RefreshCountOf(u"$FFFFFFFF"), -1);
  EXPECT_EQ(RefreshCountOf(u"abc"), 2);
  EXPECT_EQ(RefreshCountOf(u"1.5"), 2);
  EXPECT_EQ(RefreshCountOf(u"-off"), 2);
  EXPECT_EQ(RefreshCountOf(u""), 2);
}

// The draws made before the walk are those the generator's rule gives, written out here
// on its own: state := state * 134775813 + 1 (mod 2^32), index := state * range div 2^32.
TEST(RefreshDraws, TheGeneratorsDrawsInOrderAndOnlyThoseEntriesKept) {
  struct Case {
    int entries;
    std::vector<std::u16string> args;
    uint32_t seed;
  };
  const Case cases[] = {
      {5, {}, 0xFFFFFFFFu},
      {5, {}, 0},
      {2, {}, 12345},
      {3, {u"-r", u"100"}, 7},
      {1, {}, 99},
      {0, {u"-r", u"5"}, 1},
      {1000, {u"-r", u"50"}, 4242},
      {7, {u"-r", u"0"}, 3},
      {40, {u"-r", u"$FFFFFFFF"}, 5},
      {64, {u"/R", u"63"}, 0x80000000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.entries) + " entries, seed " + std::to_string(c.seed));
    int seedReads = 0;
    TRefreshDraws draws(c.entries, c.args, [&] { return ++seedReads, c.seed; });
    EXPECT_EQ(seedReads, 1);
    std::vector<int> expected;
    const int32_t count = RefreshDrawCount(
        c.args.empty() ? kDefaultRefreshCount : RefreshCountOf(c.args.back()), c.entries);
    uint32_t state = c.seed;
    for (int32_t i = 0; i < count; ++i) {
      state = state * 134775813u + 1u;
      expected.push_back(static_cast<int>(
          (static_cast<uint64_t>(state) * static_cast<uint32_t>(c.entries - 1)) >> 32));
    }
    std::vector<int> made;
    draws.ForEachDraw([&](int index) { made.push_back(index); });
    EXPECT_EQ(made, expected);
    for (int i = 0; i < c.entries; ++i) {
      const bool drawn = std::find(expected.begin(), expected.end(), i) != expected.end();
      EXPECT_EQ(draws.Drawn(i), drawn) << i;
      // The walk keeps a file for every "Ok" entry it is asked to; only a drawn one stays.
      draws.Keep(i, platform::FileId{1, static_cast<uint64_t>(i) + 1});
      EXPECT_EQ(draws.KeptFile(i).has_value(), drawn) << i;
      if (drawn) {
        EXPECT_EQ(draws.KeptFile(i)->file, static_cast<uint64_t>(i) + 1);
      }
    }
    EXPECT_FALSE(draws.Drawn(c.entries - 1));
  }
}

class RefreshTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::InitProcess(); }

  // count files f0.. listed in that order, each with the staged times.
  void MakeList(int count) {
    for (int i = 0; i < count; ++i) {
      const std::string path = FDir / Numbered("f", i);
      test::WriteBytes(path, Numbered("content ", i));
      test::SetFileTimes(path, kStaged);
      FPaths.push_back(path);
      FList.Add(U16(path) + u"=0123456789ABCDEF0123456789ABCDEF");
      FDigested.push_back(IdOf(path));
    }
  }

  // Which file the path leads to now, as the walk's digest of it keeps it.
  static platform::FileId IdOf(const std::string& path) {
    platform::FileIdentity identity;
    if (platform::GetFileIdentity(U16(path), identity) != platform::kOk) return {};
    return identity.stamp.id;
  }

  // Draws with the seed readSeed gives, keeps the file of each drawn entry as the walk
  // does, and refreshes.
  void RefreshSeededBy(const std::vector<std::u16string>& args,
                       const std::function<uint32_t()>& readSeed) {
    TRefreshDraws draws(FList.Count(), args, readSeed);
    for (std::size_t i = 0; i < FDigested.size(); ++i) {
      if (draws.Drawn(static_cast<int>(i))) draws.Keep(static_cast<int>(i), FDigested[i]);
    }
    RefreshLastWriteTimes(FList, draws);
  }

  // Runs the refresh with a fixed seed; returns the bounds of the run on the wall clock.
  void Refresh(const std::vector<std::u16string>& args, uint32_t seed) {
    FStart = test::WallClockNanos();
    RefreshSeededBy(args, [seed] { return seed; });
    FEnd = test::WallClockNanos();
  }

  bool Untouched(int i) const { return test::GetFileTimes(FPaths[i]) == kStaged; }

  // A new time: taken during the run, whole milliseconds, access time as it was.
  void ExpectRefreshed(int i) const {
    const FileTimes times = test::GetFileTimes(FPaths[i]);
    EXPECT_EQ(times.atimeSec, kStaged.atimeSec) << FPaths[i];
    EXPECT_EQ(times.atimeNsec, kStaged.atimeNsec) << FPaths[i];
    test::ExpectModifiedDuring(FPaths[i], FStart, FEnd);
  }

  test::TempDir FDir;
  TStringList FList;
  std::vector<std::string> FPaths;
  // The file each entry leads to, as the walk's digest of it finds it.
  std::vector<platform::FileId> FDigested;
  int64_t FStart = 0;
  int64_t FEnd = 0;
};

// Seed FFFFFFFF, range 4 (five entries, the last never drawn):
//   seed 1 = (FFFFFFFF * 134775813 + 1) mod 2^32 = 2^32 - 134775812 = 4160191484
//            index = 4160191484 * 4 div 2^32 = 16640765936 div 4294967296 = 3
//   seed 2 = (4160191484 * 134775813 + 1) mod 2^32
//          = 560693189491776493 - 130546556 * 2^32 = 866343917
//            index = 866343917 * 4 div 2^32 = 3465375668 div 4294967296 = 0
TEST_F(RefreshTest, DrawsTheEntriesTheSeedGives) {
  MakeList(5);
  Refresh({}, 0xFFFFFFFFu);
  ExpectRefreshed(3);
  ExpectRefreshed(0);
  EXPECT_TRUE(Untouched(1));
  EXPECT_TRUE(Untouched(2));
  EXPECT_TRUE(Untouched(4));
}

// Seed 0, range 4: seed 1 = 1, index 4 div 2^32 = 0; seed 2 = 134775814,
// index 539103256 div 2^32 = 0. Two draws, both the first entry.
TEST_F(RefreshTest, TheSameEntryMayBeDrawnTwice) {
  MakeList(5);
  Refresh({}, 0);
  ExpectRefreshed(0);
  for (int i = 1; i < 5; ++i) EXPECT_TRUE(Untouched(i)) << i;
}

TEST_F(RefreshTest, TwoEntriesRefreshOnlyTheFirst) {
  MakeList(2);
  Refresh({}, 0xFFFFFFFFu);
  ExpectRefreshed(0);
  EXPECT_TRUE(Untouched(1));
}

TEST_F(RefreshTest, NoDrawLeavesEveryFileAndStillSeeds) {
  const std::vector<std::vector<std::u16string>> argLists = {
      {u"-r", u"0"}, {u"-r", u"-1"}, {u"-r", u"$FFFFFFFF"}, {u"-r", u"-2147483648"}};
  MakeList(3);
  for (const auto& args : argLists) {
    int seedReads = 0;
    RefreshSeededBy(args, [&seedReads] { return ++seedReads, 0xFFFFFFFFu; });
    EXPECT_EQ(seedReads, 1);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Untouched(i)) << i;
  }
}

TEST_F(RefreshTest, OneEntryIsNeverDrawn) {
  MakeList(1);
  int seedReads = 0;
  RefreshSeededBy({u"-r", u"100"}, [&seedReads] { return ++seedReads, 0u; });
  EXPECT_EQ(seedReads, 1);
  EXPECT_TRUE(Untouched(0));
}

TEST_F(RefreshTest, EmptyListDrawsNothing) {
  // Nothing to draw from: nothing to fail, and nothing appears in the folder.
  EXPECT_NO_THROW(Refresh({u"-r", u"5"}, 0));
  EXPECT_TRUE(std::filesystem::is_empty(FDir.Path()));
}

// Seed FFFFFFFF, range 2: seed 1 = 4160191484, index 8320382968 div 2^32 = 1;
// seed 2 = 866343917, index 1732687834 div 2^32 = 0; seed 3 = 2231304098,
// index 4462608196 div 2^32 = 1. With -r 1 only the first draw (f1) happens.
TEST_F(RefreshTest, TheCountComesFromTheLastSwitch) {
  MakeList(3);
  Refresh({u"-r", u"5", u"/R", u"1"}, 0xFFFFFFFFu);
  ExpectRefreshed(1);
  EXPECT_TRUE(Untouched(0));
  EXPECT_TRUE(Untouched(2));
}

// The passes the platform makes: no write bit (as root too) and a reader holding a lock.
TEST_F(RefreshTest, FilesThatMayNotBeWrittenArePassedOver) {
  MakeList(2);
  ASSERT_EQ(chmod(FPaths[0].c_str(), 0444), 0);
  Refresh({}, 0);
  EXPECT_TRUE(Untouched(0));
  ASSERT_EQ(chmod(FPaths[0].c_str(), 0644), 0);
  {
    // A reader holding the file the way a digest in progress does: to the refresh it is
    // another process.
    const test::OfdLock reader(FPaths[0], test::OfdLock::kShared);
    Refresh({}, 0);
    EXPECT_TRUE(Untouched(0));
  }
  Refresh({}, 0);
  ExpectRefreshed(0);
}

// Seed 0, range 3 (four entries): indexes 0 (seed 1: 3 div 2^32), 0 (seed 134775814:
// 404327442 div 2^32), then 2 (seed 3698175007: 11094525021 div 4294967296). The missing
// third entry fails the third draw; the first keeps the time the earlier draws gave it.
TEST_F(RefreshTest, AFailingCheckEndsTheRefreshAndKeepsEarlierTimes) {
  MakeList(4);
  ASSERT_EQ(remove(FPaths[2].c_str()), 0);
  try {
    Refresh({u"-r", u"3"}, 0);
    FAIL() << "no error";
  } catch (const EFileNotFoundException& error) {
    EXPECT_EQ(error.ClassName(), u"EFileNotFoundException");
    EXPECT_EQ(error.Message(), u"The specified file was not found");
  }
  FEnd = test::WallClockNanos();
  ExpectRefreshed(0);
  EXPECT_TRUE(Untouched(1));
  EXPECT_TRUE(Untouched(3));
}

// A drawn entry whose file the walk did not keep has no file to give a time to: its path
// is still checked, and nothing is set.
TEST_F(RefreshTest, ADrawnEntryWithoutItsFileIsPassedOver) {
  MakeList(2);
  TRefreshDraws draws(FList.Count(), {}, [] { return 0u; });
  ASSERT_TRUE(draws.Drawn(0));
  RefreshLastWriteTimes(FList, draws);
  EXPECT_TRUE(Untouched(0));
  EXPECT_TRUE(Untouched(1));
}

TEST_F(RefreshTest, AFolderThatVanishedIsReported) {
  MakeList(2);
  FList.SetStrings(0, U16(FDir / "gone/f0") + u"=0123456789ABCDEF0123456789ABCDEF");
  EXPECT_THROW(Refresh({}, 0), EDirectoryNotFoundException);
  EXPECT_TRUE(Untouched(1));
}

// Only the path part counts: a line without "=" is an empty path, which no file has.
TEST_F(RefreshTest, AnEmptyPathPartIsInvalid) {
  MakeList(2);
  FList.SetStrings(0, u"no separator here");
  EXPECT_THROW(Refresh({}, 0), EArgumentException);
}

TEST_F(RefreshTest, SetFileLastWriteNeverCreates) {
  const std::string path = FDir / "absent";
  SetFileLastWrite(U16(path), 1000, platform::FileId{});
  struct stat info;
  EXPECT_NE(stat(path.c_str(), &info), 0);
}

}  // namespace
}  // namespace tressik
