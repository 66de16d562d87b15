// The refresh as a user meets it: the built checker run from a temporary folder with its
// hash list beside it, the listed files staged with old times, and the times read back
// after the run. Which files changed, and to what, is the whole observable effect.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "CheckerFolder.h"
#include "TestSupport.h"

namespace tressik {
namespace {

using test::FileTimes;
using test::Numbered;

std::string Joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += " [" + arg + "]";
  return text;
}

class RefreshProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The access time lies an hour ahead: a relatime file system then leaves it alone when
    // the walk reads the file, so any change would be the refresh's.
    FStaged = {test::WallClockNanos() / 1000000000 + 3600, 987654321, 1000000000, 123456789};
  }

  // count files, listed in order; the list's digest texts are those of md5sum.
  void MakeFiles(int count) {
    for (int i = 0; i < count; ++i) {
      const std::string path = FFolder.At(Numbered("f", i, ".bak"));
      test::WriteBytes(path, Numbered("backup number ", i, "\n"));
      FPaths.push_back(path);
      FDigests.push_back(test::Md5sumOf(path));
    }
  }
  void WriteList() const {
    std::vector<std::string> lines;
    for (size_t i = 0; i < FPaths.size(); ++i) lines.push_back(FPaths[i] + "=" + FDigests[i]);
    test::WriteBytes(FFolder.List(), test::CrLfLines(lines));
  }
  void StageTimes() const {
    for (const std::string& path : FPaths) test::SetFileTimes(path, FStaged);
  }

  test::RunResult Run(const std::vector<std::string>& args) {
    StageTimes();
    FStart = test::WallClockNanos();
    test::RunOptions options;
    options.args = args;
    test::RunResult result = test::RunProgram(FFolder.Exe(), options);
    FEnd = test::WallClockNanos();
    return result;
  }
  // The output of a walk in which every entry was "Ok": the refresh adds nothing to it.
  std::string OkLines() const {
    std::string out;
    for (const std::string& path : FPaths) out += test::ConsoleLine(path + " --> Ok");
    return out;
  }
  void ExpectOkWalk(const test::RunResult& result) const {
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, OkLines());
  }

  bool Untouched(size_t i) const { return test::GetFileTimes(FPaths[i]) == FStaged; }
  bool Touched(size_t i) const { return !Untouched(i); }
  void ExpectRefreshed(size_t i) const { test::ExpectModifiedDuring(FPaths[i], FStart, FEnd); }

  test::CheckerFolder FFolder;
  std::vector<std::string> FPaths;
  std::vector<std::string> FDigests;
  FileTimes FStaged;
  int64_t FStart = 0;
  int64_t FEnd = 0;
};

TEST_F(RefreshProcessTest, TwoEntriesAndNoSwitchRefreshOnlyTheFirst) {
  MakeFiles(2);
  WriteList();
  ExpectOkWalk(Run({}));
  ExpectRefreshed(0);
  EXPECT_TRUE(Untouched(1));
  EXPECT_EQ(test::ReadBytes(FPaths[0]), "backup number 0\n");
}

TEST_F(RefreshProcessTest, AccessTimeIsLeftAlone) {
  MakeFiles(2);
  WriteList();
  // A walk without a refresh first: if reading alone moves the access time on this file
  // system, the question cannot be asked here.
  ASSERT_EQ(Run({"-r", "0"}).exitCode, 0);
  if (!Untouched(0)) GTEST_SKIP() << "this file system updates access times on reads";
  ASSERT_EQ(Run({}).exitCode, 0);
  const FileTimes times = test::GetFileTimes(FPaths[0]);
  EXPECT_EQ(times.atimeSec, FStaged.atimeSec);
  EXPECT_EQ(times.atimeNsec, FStaged.atimeNsec);
  ExpectRefreshed(0);
}

TEST_F(RefreshProcessTest, OneEntryIsNeverRefreshed) {
  MakeFiles(1);
  WriteList();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"-r", "100"}, {"/R", "$7FFFFFFF"}}) {
    SCOPED_TRACE(Joined(args));
    ExpectOkWalk(Run(args));
    EXPECT_TRUE(Untouched(0));
  }
}

TEST_F(RefreshProcessTest, CountsOfZeroOrLessRefreshNothing) {
  MakeFiles(3);
  WriteList();
  for (const char* count : {"0", "-1", "$FFFFFFFF", "-2147483648", "-0x10"}) {
    SCOPED_TRACE(count);
    ExpectOkWalk(Run({"-r", count}));
    for (size_t i = 0; i < FPaths.size(); ++i) EXPECT_TRUE(Untouched(i)) << count << " " << i;
  }
}

// Whatever the draws, the last entry is never among them, and at least one file changes.
TEST_F(RefreshProcessTest, ManyDrawsNeverTouchTheLastEntry) {
  MakeFiles(3);
  WriteList();
  for (int run = 0; run < 5; ++run) {
    EXPECT_EQ(Run({"-r", "100"}).exitCode, 0);
    EXPECT_TRUE(Touched(0) || Touched(1));
    for (size_t i = 0; i < 2; ++i) {
      if (Touched(i)) ExpectRefreshed(i);
    }
    EXPECT_TRUE(Untouched(2));
  }
}

// Unreadable counts fall back to two draws; with two entries that is the first entry.
TEST_F(RefreshProcessTest, SwitchForms) {
  MakeFiles(2);
  WriteList();
  const std::vector<std::vector<std::string>> refreshing = {
      {"-r", "abc"},     {"-r", "1.5"},          {"-r", ""},        {"-r"}, {"-r5"}, {"-rate", "3"},
      {"/Refresh", "3"}, {"-r", "0", "-r", "7"}, {"x", "-R", "$10"}};
  for (const auto& args : refreshing) {
    EXPECT_EQ(Run(args).exitCode, 0) << Joined(args);
    ExpectRefreshed(0);
    EXPECT_TRUE(Untouched(1)) << Joined(args);
  }
  const std::vector<std::vector<std::string>> notRefreshing = {
      {"-r", "7", "-r", "0"}, {"--r", "0", "-r", "0"}, {"-r", "0", "-r"}};
  for (const auto& args : notRefreshing) {
    EXPECT_EQ(Run(args).exitCode, 0) << Joined(args);
    EXPECT_TRUE(Untouched(0)) << Joined(args);
  }
}

// -r -off: -off is the count (not a number: two draws) and also silences the run.
TEST_F(RefreshProcessTest, SwitchValueThatIsItselfASwitch) {
  MakeFiles(2);
  WriteList();
  const test::RunResult result = Run({"-r", "-off"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "");
  ExpectRefreshed(0);
}

TEST_F(RefreshProcessTest, AFileWithoutWriteBitsIsPassedOver) {
  MakeFiles(2);
  WriteList();
  ASSERT_EQ(chmod(FPaths[0].c_str(), 0444), 0);
  ExpectOkWalk(Run({}));
  EXPECT_TRUE(Untouched(0));
}

// Another reader holds the file under a shared lock (the way a digest in progress does):
// the walk may still read it, the refresh's write lock fails at once and it moves on.
TEST_F(RefreshProcessTest, AFileHeldByAReaderIsPassedOver) {
  MakeFiles(2);
  WriteList();
  const test::OfdLock reader(FPaths[0], test::OfdLock::kShared);
  ExpectOkWalk(Run({}));
  EXPECT_TRUE(Untouched(0));
}

TEST_F(RefreshProcessTest, NoRefreshAfterAMismatch) {
  MakeFiles(3);
  FDigests[1] = "00000000000000000000000000000000";
  WriteList();
  const test::RunResult result = Run({"-r", "100"});
  EXPECT_EQ(result.exitCode, 1);
  for (size_t i = 0; i < FPaths.size(); ++i) EXPECT_TRUE(Untouched(i)) << i;
}

TEST_F(RefreshProcessTest, NoRefreshAfterAMissingFile) {
  MakeFiles(3);
  WriteList();
  ASSERT_EQ(remove(FPaths[2].c_str()), 0);
  FPaths.pop_back();
  const test::RunResult result = Run({"-r", "100"});
  EXPECT_EQ(result.exitCode, 2);
  for (size_t i = 0; i < FPaths.size(); ++i) EXPECT_TRUE(Untouched(i)) << i;
}

// A file removed between the walk and its draw (EFileNotFoundException, exit code 255) is
// not staged here: the child would have to be stopped at exactly that point, which no
// fixture does without a race. The same error inside the process is covered by the
// refresh's own tests.

}  // namespace
}  // namespace tressik
