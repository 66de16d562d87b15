// The digests made ahead in MD5 lanes, each kernel in turn: every entry's outcome the one
// the digest made in place gives, in order, whatever the number of threads, with files of
// every length around the block and piece boundaries finishing at different times in
// neighbouring lanes; an early end hands out no more than the window and leaves no file
// open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "DigestAhead.h"
#include "DigestCrew.h"
#include "Errors.h"
#include "FileHash.h"
#include "Md5Kernel.h"
#include "TestSupport.h"

namespace tressik::test {
namespace {

// One entry's outcome as text: the digest, "missing", or the error it raised.
template <typename Call>
std::string Outcome(Call&& call) {
  std::string text = "missing";
  const std::string raised = Raised([&] {
    if (const auto digest = call()) text = EncodeUtf8(digest->text);
  });
  return raised == "(nothing raised)" ? text : raised;
}

// This process's open descriptors.
std::size_t OpenDescriptors() {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

// A sparse file: size bytes of zeros that take no room.
void MakeSparse(const std::string& path, off_t size) {
  const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  const bool sized = fd >= 0 && ftruncate(fd, size) == 0;
  if (fd >= 0) close(fd);
  if (!sized) throw std::runtime_error("sparse file of " + std::to_string(size) + " bytes");
}

// How far into path this process has read, through the first descriptor open on it;
// nothing while none is.
std::optional<long long> ReadPosition(const std::string& path) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (std::filesystem::read_symlink(entry.path(), error) != path) continue;
    std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
    std::string key;
    long long position = 0;
    if (info >> key >> position && key == "pos:") return position;
  }
  return std::nullopt;
}

class DigestLanes : public ::testing::TestWithParam<std::tuple<TMd5Kernel, unsigned>> {
 protected:
  void SetUp() override {
    if (!Md5KernelAvailable(Kernel())) {
      GTEST_SKIP() << "this processor or operating system lacks the " << Md5KernelName(Kernel())
                   << " kernel";
    }
  }
  TMd5Kernel Kernel() const { return std::get<0>(GetParam()); }
  unsigned Processors() const { return std::get<1>(GetParam()); }
  std::string At(std::string_view name) const { return FTemp / name; }

  TempDir FTemp;
};

TEST_P(DigestLanes, EveryOutcomeInOrderAsTheDigestMadeInPlace) {
  WriteBytes(At("locked"), "held by a writer\n");
  std::filesystem::create_directory(At("folder"));
  ASSERT_EQ(mkfifo(At("fifo").c_str(), 0644), 0);
  const OfdLock lock(At("locked"), OfdLock::kExclusive);
  // Neighbours in other folders, one of them reached through a link: a lane's folder held
  // changes from one entry to the next.
  std::filesystem::create_directory(At("sub"));
  std::filesystem::create_directory_symlink(At("sub"), At("link"));
  const std::size_t lengths[] = {0,   55,     56,    63,    64,     65,
                                 119, 120,    16384, 16385, 100000, (2u << 20) + 3,
                                 1,   131072, 40000, 16383, 262145, 7};
  std::vector<std::u16string> paths;
  for (int i = 0; i < 90; ++i) {
    const std::string name = Numbered("f", i);
    switch (i % 9) {
      case 4:
        paths.push_back(U16(At("gone")));
        break;
      case 7:
        paths.push_back(U16(At(i % 2 ? "locked" : "fifo")));
        break;
      case 8:
        paths.push_back(i % 2 ? U16(At("folder")) : u"");
        break;
      default: {
        const std::string written = i % 9 == 2 || i % 9 == 5 ? "sub/" : "";
        const std::string listed = i % 9 == 5 ? "link/" : written;
        WriteBytes(At(written + name),
                   PatternBytes(lengths[static_cast<std::size_t>(i) % std::size(lengths)],
                                static_cast<unsigned>(i)));
        paths.push_back(U16(At(listed + name)));
      }
    }
  }
  std::vector<std::string> expected;
  for (const auto& path : paths) {
    expected.push_back(Outcome([&] { return GetFileDigestIfExists(path, nullptr); }));
  }
  // The oracle's own view of one, so that both sides cannot be wrong alike.
  EXPECT_EQ(expected[0], Md5sumOf(EncodeUtf8(paths[0])));

  for (int round = 0; round < 3; ++round) {
    TDigestAhead digests(
        static_cast<int>(paths.size()), [&](int i) { return paths[static_cast<std::size_t>(i)]; },
        Processors(), Kernel());
    for (std::size_t i = 0; i < paths.size(); ++i) {
      EXPECT_EQ(Outcome([&] { return digests.Take(static_cast<int>(i)); }), expected[i])
          << "round " << round << ", entry " << i << ": " << EncodeUtf8(paths[i]);
    }
  }
}

TEST_P(DigestLanes, AnEarlyEndHandsOutNoMoreThanTheWindowAndLeavesNoFileOpen) {
  WriteBytes(At("small"), "alpha\n");
  WriteBytes(At("large"), PatternBytes((3u << 20) + 17, 7));
  constexpr int kCount = 5000;
  constexpr int kTaken = 3;
  const std::size_t before = OpenDescriptors();
  std::set<int> asked;
  {
    TDigestAhead digests(
        kCount,
        [&](int i) {
          asked.insert(i);
          return U16(At(i % 3 == 0 ? "large" : "small"));
        },
        Processors(), Kernel());
    for (int i = 0; i < kTaken; ++i) EXPECT_TRUE(digests.Take(i).has_value());
    // Dropped here with entries in the lanes, large ones among them: every one ends.
  }
  EXPECT_EQ(OpenDescriptors(), before) << "a file was left open";
  const int window = TDigestAhead::WindowFor(Processors(), Kernel());
  EXPECT_GE(static_cast<int>(asked.size()), kTaken);
  EXPECT_LE(static_cast<int>(asked.size()), kTaken - 1 + window);
  EXPECT_EQ(*asked.rbegin(), static_cast<int>(asked.size()) - 1) << "asked out of order";
}

// The last file of a list, when large, is digested by the one lane left busy in its
// thread from pieces read ahead on a thread of its own: its digest is md5sum's, and once
// the digests are no longer wanted a huge one under way stops within a piece, its file
// closed (else this test would read 15 TiB).
TEST_P(DigestLanes, TheOneLaneLeftBusyGivesItsDigestAndStopsWithinAPiece) {
  WriteBytes(At("small"), "alpha\n");
  // Around the least left for reading ahead (2 MiB) and the reader's pieces (512 KiB).
  const std::vector<std::size_t> sizes{(2u << 20) - 1, 2u << 20, (2u << 20) + 1, (5u << 20) + 17};
  std::vector<std::string> last;
  for (const std::size_t size : sizes) {
    last.push_back(At("large" + std::to_string(size)));
    WriteBytes(last.back(), PatternBytes(size, static_cast<unsigned>(size)));
  }
  MakeSparse(At("huge"), off_t{15} << 40);
  last.push_back(At("huge"));
  const std::size_t before = OpenDescriptors();
  for (const std::string& path : last) {
    const std::vector<std::string> paths{At("small"), path};
    TDigestAhead digests(
        2, [&](int i) { return U16(paths[static_cast<std::size_t>(i)]); }, Processors(), Kernel());
    EXPECT_EQ(Outcome([&] { return digests.Take(0); }), Md5sumOf(paths[0]));
    if (path != At("huge")) {
      EXPECT_EQ(Outcome([&] { return digests.Take(1); }), Md5sumOf(paths[1])) << path;
      continue;
    }
    // Well into the huge file, beyond a lane's own pieces, then dropped.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ReadPosition(paths[1]).value_or(0) < (8 << 20)) {
      ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "the huge file is not being read";
      std::this_thread::yield();
    }
  }
  EXPECT_EQ(OpenDescriptors(), before) << "a file was left open";
}

// What a walk did, in order, on whichever thread: "begin 0", "decide 0: <outcome>"...
// Where the walk waits depends on the threads, so Idle is not written down.
class RecordedReporting final : public TDigestAhead::TReporting {
 public:
  std::vector<std::string> steps;
  int endAt = -1;    // the entry whose decision ends the walk
  int raiseAt = -1;  // the entry whose decision raises

  void Begin(int index) override { steps.push_back("begin " + std::to_string(index)); }
  bool Decide(int index, const TDigestAhead::TTake& take) override {
    steps.push_back("decide " + std::to_string(index) + ": " + Outcome(take));
    if (index == raiseAt) throw EInOutError(u"lost");
    return index != endAt;
  }
  void Idle() override {}
};

// A walk in lanes, where the threads that finish entries decide them while the walking
// thread sleeps: every head and verdict is the one a walk in place gives, in list order;
// a walk that a decision ends, or a decision's error (raised by Walk, on the walking
// thread), decides nothing after that entry and leaves no file open.
TEST_P(DigestLanes, AWalkDecidesInListOrderWhicheverThreadFinishesEachEntry) {
  std::vector<std::u16string> paths;
  for (int i = 0; i < 600; ++i) {
    if (i % 50 == 7) {
      paths.push_back(U16(At("gone")));
      continue;
    }
    const std::size_t length = i % 97 == 3 ? 300000 : static_cast<std::size_t>(i * 37 % 5000);
    WriteBytes(At(Numbered("f", i)), PatternBytes(length, static_cast<unsigned>(i)));
    paths.push_back(U16(At(Numbered("f", i))));
  }
  std::vector<std::string> inPlace;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    inPlace.push_back("begin " + std::to_string(i));
    inPlace.push_back("decide " + std::to_string(i) + ": " +
                      Outcome([&] { return GetFileDigestIfExists(paths[i], nullptr); }));
  }
  const std::size_t before = OpenDescriptors();
  const int lastEntry = static_cast<int>(paths.size()) - 1;
  struct TCase {
    int endAt;
    int raiseAt;
  };
  for (const TCase& row :
       {TCase{-1, -1}, TCase{250, -1}, TCase{-1, 250}, TCase{0, -1}, TCase{-1, lastEntry}}) {
    RecordedReporting reporting;
    reporting.endAt = row.endAt;
    reporting.raiseAt = row.raiseAt;
    std::string raised;
    {
      TDigestAhead digests(
          static_cast<int>(paths.size()), [&](int i) { return paths[static_cast<std::size_t>(i)]; },
          Processors(), Kernel());
      raised = Raised([&] { digests.Walk(reporting); });
    }
    const int last = row.endAt >= 0 ? row.endAt : row.raiseAt >= 0 ? row.raiseAt : lastEntry;
    const std::vector<std::string> expected(inPlace.begin(), inPlace.begin() + 2 * (last + 1));
    EXPECT_EQ(reporting.steps, expected)
        << "ends at " << row.endAt << ", raises at " << row.raiseAt;
    EXPECT_EQ(raised, row.raiseAt >= 0 ? "EInOutError: lost" : "(nothing raised)");
    EXPECT_EQ(OpenDescriptors(), before) << "a file was left open";
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, DigestLanes,
                         ::testing::Combine(::testing::Values(TMd5Kernel::Scalar, TMd5Kernel::Avx2,
                                                              TMd5Kernel::Avx512),
                                            ::testing::Values(2u, 3u, 8u)),
                         [](const auto& info) {
                           return std::string(Md5KernelName(std::get<0>(info.param))) + "_" +
                                  std::to_string(std::get<1>(info.param));
                         });

// The window the figures speak of, on two processors per kernel (3, 24 and 32 lanes), and
// its bound on machines of any size: the files an early end may have opened.
TEST(DigestLanesWindow, TwoProcessorsFiguresAndABoundOnAnyMachine) {
  struct TRow {
    unsigned processors;
    std::size_t kernelLanes;
    int window;
  };
  for (const TRow& row : {TRow{2, 3, 76}, TRow{2, 24, 412}, TRow{2, 32, 540}, TRow{64, 24, 2048},
                          TRow{1024, 32, 2048}}) {
    EXPECT_EQ(DigestCrewFor(row.processors, row.kernelLanes).window, row.window)
        << row.processors << " processors, " << row.kernelLanes << " lanes";
  }
  for (unsigned processors = 2; processors <= 1024; processors *= 2) {
    for (const std::size_t lanes : {1u, 3u, 24u, 32u}) {
      const TDigestCrew crew = DigestCrewFor(processors, lanes);
      EXPECT_LE(crew.window, 2048) << processors << " processors, " << lanes << " lanes";
      // Every lane of every worker finds an entry to start with.
      EXPECT_GE(crew.window, static_cast<int>(crew.workers * crew.lanes)) << processors;
    }
  }
}

}  // namespace
}  // namespace tressik::test
