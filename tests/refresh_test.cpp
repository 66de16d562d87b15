// The refresh inside this process, with the generator's seed fixed so that the drawn
// entries are known: which files get a new last-write time, which stay as they were, what
// the time is, and how a failing path check ends the refresh.

#include "Refresh.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <filesystem>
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

  // Runs the refresh with a fixed seed; returns the bounds of the run on the wall clock.
  void Refresh(const std::vector<std::u16string>& args, uint32_t seed) {
    FStart = test::WallClockNanos();
    RefreshLastWriteTimes(FList, args, FDigested, [seed] { return seed; });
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
  TDigestedFiles FDigested;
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
    RefreshLastWriteTimes(FList, args, FDigested,
                          [&seedReads] { return ++seedReads, 0xFFFFFFFFu; });
    EXPECT_EQ(seedReads, 1);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Untouched(i)) << i;
  }
}

TEST_F(RefreshTest, OneEntryIsNeverDrawn) {
  MakeList(1);
  int seedReads = 0;
  RefreshLastWriteTimes(FList, {u"-r", u"100"}, FDigested,
                        [&seedReads] { return ++seedReads, 0u; });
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
