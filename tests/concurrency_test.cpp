// Real processes meeting over the same files: the checker against a save of the hash list,
// against a second checker, against a program digesting a listed file, and against a
// writer.
//
// Every race is staged, never hoped for. The test waits until the other process holds its
// lock (seen through F_OFD_GETLK from an open of our own), freezes it there with SIGSTOP,
// makes sure the lock is still held, and only then lets the two meet. A window missed on a
// busy machine costs one more attempt, never a wrong verdict; nothing depends on how fast
// anything runs, and no sleep stands in for a handshake.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "CheckerFolder.h"
#include "Errors.h"
#include "ProcessWatch.h"
#include "StringList.h"
#include "TestSupport.h"

namespace tressik::test {
namespace {

// Runs started before a window is caught; each miss is a run that simply finished first.
constexpr int kAttempts = 30;

constexpr const char* kInUse = "The file is being used by another process";
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LEMark = "\xFF\xFE";
constexpr int64_t kOldTime = 1000000000;

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// ---------------------------------------------------------------------------------------
// Fixture: a copy of the checker in a fresh folder beside its hash list.

// A modification time no run of the checker can set: whoever sets a time now is seen.
FileTimes OldTimes() {
  return FileTimes{kOldTime, 0, kOldTime, 0};
}

class Concurrency : public ::testing::Test {
 protected:
  std::string At(std::string_view name) const { return FFolder.At(name); }
  std::string List() const { return FFolder.List(); }
  // A list line for the folder's file, with md5sum's digest.
  std::string Entry(std::string_view name) const { return At(name) + "=" + Md5sumOf(At(name)); }
  std::string OkLine(std::string_view name) const { return ConsoleLine(At(name) + " --> Ok"); }
  std::string InUseReport(std::string_view name) const {
    return ConsoleLine("EFOpenError: Cannot open file \"" + At(name) + "\". " + kInUse);
  }

  RunOptions Options(std::vector<std::string> args = {}) const {
    RunOptions options;
    options.args = std::move(args);
    options.env = {{"LC_ALL", "C.UTF-8"}};
    return options;
  }
  RunResult Run(std::vector<std::string> args = {}) const {
    return RunProgram(FFolder.Exe(), Options(std::move(args)));
  }
  std::unique_ptr<Running> Start(std::vector<std::string> args = {}) const {
    return std::make_unique<Running>(FFolder.Exe(), Options(std::move(args)));
  }
  static std::unique_ptr<Running> StartHelper(std::string_view name, RunOptions options) {
    return std::make_unique<Running>(TRESSIK_HELPER_DIR "/" + std::string(name), options);
  }

  // Names in the folder, to show that a failed save left nothing behind.
  std::set<std::string> FolderNames() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(FFolder.Dir())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  // A UTF-16 list of these lines, then a last line of tailBytes that makes a load last long
  // enough to be caught. It holds no "=": an entry with an empty path, which every run
  // reports as missing (TailReport, exit code kTailExit). No NUL may hide the tail: a NUL
  // makes the list unreadable.
  void WriteListWithTail(const std::vector<std::string>& lines, std::size_t tailBytes) {
    const std::string text = CrLfLines(lines);
    WriteBytes(List(),
               std::string(kUtf16LEMark) + Utf16LE(U16(text)) + std::string(tailBytes, 'x'));
  }
  static std::string TailReport() { return ConsoleLine(" --> File not found"); }
  static constexpr int kTailExit = 2;

 private:
  CheckerFolder FFolder;
};

// ---------------------------------------------------------------------------------------
// A save holds the list: a checker that starts meanwhile fails at once.

TEST_F(Concurrency, CheckerStartingDuringASaveFailsAtOnce) {
  WriteBytes(At("a.txt"), "alpha\n");
  const std::vector<std::string> before{Entry("a.txt")};
  // Enough text that writing and flushing the new list keeps the old one locked a while.
  constexpr int kLines = 2000;
  constexpr int kLength = 4096;
  std::vector<std::string> after = before;
  after.insert(after.end(), kLines, std::string(kLength, 'x'));

  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    WriteBytes(List(), std::string(kUtf8Mark) + CrLfLines(before));
    RunOptions options = Options({List(), std::to_string(kLines), std::to_string(kLength)});
    const auto save = StartHelper("save_list", options);
    if (!FreezeHolding(*save, List(), Held::kExclusive)) {
      EXPECT_EQ(save->Wait().exitCode, 0);
      continue;
    }
    // The save stands still with the old list locked; the checker must not wait for it.
    RunOptions checkerOptions = Options();
    checkerOptions.killAfterSeconds = 60;
    const RunResult checker = RunProgram(At("Tressik"), checkerOptions);
    save->Continue();
    const RunResult saved = save->Wait();

    EXPECT_FALSE(checker.timedOut) << "the checker waited for the save";
    EXPECT_EQ(checker.out, InUseReport("TressikAdm.ini"));
    EXPECT_EQ(checker.exitCode, 255);
    // The refused checker did not disturb the save: the new list arrived whole.
    EXPECT_EQ(saved.out, "");
    EXPECT_EQ(saved.exitCode, 0);
    EXPECT_TRUE(ReadBytes(List()) == std::string(kUtf8Mark) + CrLfLines(after));
    std::cout << "caught the save holding the list at attempt " << attempt << "\n";
    return;
  }
  FAIL() << "the save was never caught holding the list";
}

// ---------------------------------------------------------------------------------------
// A save's new list carries the old one's permission bits from its first moment: caught
// while the new text is being written, it is no more readable than the list it replaces.

TEST_F(Concurrency, SavedListIsNeverReadableByOthersEvenBriefly) {
  WriteBytes(At("a.txt"), "alpha\n");
  constexpr int kLines = 2000;
  constexpr int kLength = 4096;
  // The new list the save is writing, seen through the save's own open descriptor: it
  // has no name in the folder until it is complete (where the file system allows). A
  // path that stat() follows to the file; empty when there is none yet.
  const Running* saving = nullptr;
  const auto tempFile = [this, &saving]() -> std::string {
    const std::string fds = "/proc/" + std::to_string(saving->Pid()) + "/fd";
    std::error_code error;
    // Error codes throughout: the save may end (and its folder go) while it is looked at.
    for (std::filesystem::directory_iterator entry(fds, error), end; !error && entry != end;
         entry.increment(error)) {
      std::error_code linkError;
      const std::string target = std::filesystem::read_symlink(entry->path(), linkError).string();
      if (linkError || target == List() || !target.starts_with(At(""))) continue;
      return entry->path().string();
    }
    return "";
  };
  // No umask to hide a new file's bits: the save alone decides them.
  struct NoUmask {
    mode_t saved = umask(0);
    ~NoUmask() { umask(saved); }
  } noUmask;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    WriteBytes(List(), std::string(kUtf8Mark) + CrLfLines({Entry("a.txt")}));
    ASSERT_EQ(chmod(List().c_str(), 0600), 0);
    RunOptions options = Options({List(), std::to_string(kLines), std::to_string(kLength)});
    const auto save = StartHelper("save_list", options);
    saving = save.get();
    if (!FreezeWhen(*save, List(), Held::kExclusive, [&] { return !tempFile().empty(); })) {
      EXPECT_EQ(save->Wait().exitCode, 0);
      continue;
    }
    struct stat info {};
    ASSERT_EQ(stat(tempFile().c_str(), &info), 0);
    save->Continue();
    EXPECT_EQ(save->Wait().exitCode, 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the new list was born with other bits";
    ASSERT_EQ(stat(List().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::cout << "caught the save writing its new list at attempt " << attempt << "\n";
    return;
  }
  FAIL() << "the save was never caught writing its new list";
}

// ---------------------------------------------------------------------------------------
// A checker holds the list: a save fails and the list stays as it was, byte for byte.

TEST_F(Concurrency, SaveWhileACheckerLoadsFailsAndLeavesTheListWhole) {
  WriteBytes(At("a.txt"), "alpha\n");
  WriteBytes(At("b.txt"), "beta\n");
  // The tail makes the load read for a while, so that its lock is easy to catch.
  WriteListWithTail({Entry("a.txt"), Entry("b.txt")}, 32u << 20);
  const std::string listBytes = ReadBytes(List());

  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    const auto checker = Start();
    if (!FreezeHolding(*checker, List(), Held::kShared)) {
      EXPECT_EQ(checker->Wait().exitCode, kTailExit);
      continue;
    }
    const std::set<std::string> namesBefore = FolderNames();
    TStringList list;
    list.Add(u"replacement=0123456789ABCDEF0123456789ABCDEF");
    EXPECT_EQ(Raised([&] { list.SaveToFile(U16(List())); }),
              "EFCreateError: Cannot create file \"" + List() + "\". " + kInUse);
    EXPECT_TRUE(ReadBytes(List()) == listBytes) << "the list changed";
    EXPECT_EQ(FolderNames(), namesBefore) << "the failed save left a file behind";

    checker->Continue();
    const RunResult result = checker->Wait();
    EXPECT_EQ(result.out, OkLine("a.txt") + OkLine("b.txt") + TailReport());
    EXPECT_EQ(result.exitCode, kTailExit);
    std::cout << "caught the checker loading the list at attempt " << attempt << "\n";
    return;
  }
  FAIL() << "the checker was never caught holding the list";
}

// ---------------------------------------------------------------------------------------
// Two checkers over the same list: one is frozen while it holds a file, the other runs
// its whole course meanwhile, then the first goes on. Both end as a lone run would.

struct TwoCheckersCase {
  const char* name;
  const char* frozenOn;  // the file the first checker holds while the second runs
};

void PrintTo(const TwoCheckersCase& c, std::ostream* os) {
  *os << c.name;
}

class TwoCheckers : public Concurrency, public ::testing::WithParamInterface<TwoCheckersCase> {};

TEST_P(TwoCheckers, BothFinishWithEveryFileOk) {
  const std::vector<std::string> names{"one.bin", "two.bin", "three.bin"};
  std::vector<std::string> lines;
  std::string expected;
  for (unsigned i = 0; i < names.size(); ++i) {
    WriteBytes(At(names[i]), PatternBytes(16u << 20, i + 1));
    lines.push_back(Entry(names[i]));
    expected += OkLine(names[i]);
  }
  WriteListWithTail(lines, 32u << 20);
  expected += TailReport();

  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    const auto first = Start();
    if (!FreezeHolding(*first, At(GetParam().frozenOn), Held::kShared)) {
      EXPECT_EQ(first->Wait().exitCode, kTailExit);
      continue;
    }
    const RunResult second = Run();
    first->Continue();
    const RunResult firstResult = first->Wait();
    EXPECT_EQ(second.out, expected);
    EXPECT_EQ(second.exitCode, kTailExit);
    EXPECT_EQ(firstResult.out, expected);
    EXPECT_EQ(firstResult.exitCode, kTailExit);
    std::cout << "caught the first checker holding " << GetParam().frozenOn << " at attempt "
              << attempt << "\n";
    return;
  }
  FAIL() << "the first checker was never caught holding " << GetParam().frozenOn;
}

INSTANTIATE_TEST_SUITE_P(Table, TwoCheckers,
                         ::testing::Values(TwoCheckersCase{"WhileOneLoadsTheList",
                                                           "TressikAdm.ini"},
                                           TwoCheckersCase{"WhileOneDigests", "two.bin"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// The refresh never touches a file that another process is digesting.

TEST_F(Concurrency, RefreshPassesOverAFileAnotherProcessIsDigesting) {
  WriteBytes(At("a.txt"), "alpha\n");
  WriteBytes(At("b.txt"), "beta\n");
  // Two entries and no switch: one draw, and it is always the first entry.
  WriteBytes(List(), CrLfLines({Entry("a.txt"), Entry("b.txt")}));
  SetFileTimes(At("a.txt"), OldTimes());
  SetFileTimes(At("b.txt"), OldTimes());
  const int64_t old = OldTimes().MtimeNanos();

  Gate gate;
  RunOptions holderOptions = Options({At("a.txt")});
  holderOptions.stdinFd = gate.ReadEnd();
  const auto holder = StartHelper("hold_file", holderOptions);
  WaitForLock(*holder, At("a.txt"), Held::kShared);

  const RunResult checker = Run();
  EXPECT_EQ(checker.out, OkLine("a.txt") + OkLine("b.txt"));
  EXPECT_EQ(checker.exitCode, 0);
  EXPECT_EQ(GetFileTimes(At("a.txt")).MtimeNanos(), old)
      << "the refresh touched a file being digested";
  EXPECT_EQ(GetFileTimes(At("b.txt")).MtimeNanos(), old) << "the last entry is never drawn";

  gate.Open();
  const RunResult held = holder->Wait();
  // The holder's own digest, with its stamp check, saw nobody write meanwhile.
  EXPECT_EQ(held.out, "ready\n" + Md5sumOf(At("a.txt")) + "\n");
  EXPECT_EQ(held.exitCode, 0);

  // The same run with nobody holding the file does refresh it: the time kept above was
  // the digest's doing, not a refresh that never ran.
  const RunResult alone = Run();
  EXPECT_EQ(alone.exitCode, 0);
  EXPECT_NE(GetFileTimes(At("a.txt")).MtimeNanos(), old) << "the refresh did not run";
  EXPECT_EQ(GetFileTimes(At("b.txt")).MtimeNanos(), old);
}

// ---------------------------------------------------------------------------------------
// A file written while the checker digests it is never "Ok": the run ends with the
// sharing-violation report, as it would on a system that keeps writers out.

// Sparse, so it costs no disk, and long enough that the digest is easy to catch midway.
constexpr int64_t kSparseSize = int64_t{512} << 20;

struct WriteCase {
  const char* name;
  void (*write)(const std::string& path);
};

void PrintTo(const WriteCase& c, std::ostream* os) {
  *os << c.name;
}

void AppendAByte(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0 || write(fd, "x", 1) != 1) Fail("append " + path);
  close(fd);
}

// The first byte, which the digest has already read, written again with the value it has:
// content and size stay the same, only the modification time moves.
void RewriteTheFirstByte(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0 || pwrite(fd, "", 1, 0) != 1) Fail("rewrite " + path);
  close(fd);
}

class WrittenWhileDigested : public Concurrency, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WrittenWhileDigested, IsNeverOk) {
  const std::string big = At("big.img");
  {
    const int fd = open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ftruncate(fd, kSparseSize) != 0) Fail("sparse file");
    close(fd);
  }
  // Listed with its true digest: read whole and unchanged, it would be "Ok".
  WriteBytes(List(), CrLfLines({Entry("big.img")}));
  SetFileTimes(big, OldTimes());

  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    const auto checker = Start();
    // Caught midway: the digest has read part of the file (so its first look at the
    // file's size and time is behind it) and not yet all of it.
    const auto midway = [&] {
      const int64_t position = ReadPosition(*checker, big);
      return position > 0 && position < kSparseSize;
    };
    if (!FreezeWhen(*checker, big, Held::kShared, midway)) {
      EXPECT_EQ(checker->Wait().exitCode, 0);
      continue;
    }
    GetParam().write(big);
    checker->Continue();
    const RunResult result = checker->Wait();
    EXPECT_EQ(result.out, At("big.img") + " --> " + InUseReport("big.img"));
    EXPECT_EQ(result.exitCode, 255);
    std::cout << "caught the digest midway at attempt " << attempt << "\n";
    return;
  }
  FAIL() << "the digest was never caught midway";
}

INSTANTIATE_TEST_SUITE_P(Table, WrittenWhileDigested,
                         ::testing::Values(WriteCase{"Appended", AppendAByte},
                                           WriteCase{"RewrittenSameSize", RewriteTheFirstByte}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tressik::test
