// The digests made ahead of the reporting: the same outcome for every entry, in order, as
// the digest made where it is needed, whatever the number of threads; the paths asked
// for on the reporting thread alone; and no more entries handed out than the window.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "DigestAhead.h"
#include "DigestCrew.h"
#include "FileHash.h"
#include "FileStream.h"
#include "ReadAheadStream.h"
#include "ReadAheadWhenSlow.h"
#include "StopBetweenPieces.h"
#include "Stream.h"
#include "TestSupport.h"

namespace tressik::test {
namespace {

std::u16string TextOf(const std::u16string& digest) {
  return digest;
}
std::u16string TextOf(const TFileDigest& digest) {
  return digest.text;
}

// One entry's outcome as text: the digest, "missing", or the error it raised.
template <typename Call>
std::string Outcome(Call&& call) {
  std::string text = "missing";
  const std::string raised = Raised([&] {
    if (const auto digest = call()) text = EncodeUtf8(TextOf(*digest));
  });
  return raised == "(nothing raised)" ? text : raised;
}

class ReadAheadWhenSlowTest : public ::testing::Test {
 protected:
  std::string At(std::string_view name) const { return FTemp / name; }
  TempDir FTemp;
};

class DigestAhead : public ::testing::TestWithParam<unsigned> {
 protected:
  void SetUp() override {
    WriteBytes(At("empty"), "");
    WriteBytes(At("small"), "alpha\n");
    // Large enough to be read on a thread of its own, and not a whole number of pieces.
    WriteBytes(At("large"), PatternBytes((3u << 20) + 17, 7));
    WriteBytes(At("locked"), "held by a writer\n");
    std::filesystem::create_directory(At("folder"));
    ASSERT_EQ(mkfifo(At("fifo").c_str(), 0644), 0);
  }

  std::string At(std::string_view name) const { return FTemp / name; }

  // A list that meets every outcome, each more than once, in an order without pattern.
  std::vector<std::u16string> MixedList() const {
    const std::vector<std::string> names{"small", "large", "gone",   "empty", "locked",
                                         "fifo",  "small", "folder", "large", ""};
    std::vector<std::u16string> paths;
    for (int round = 0; round < 7; ++round) {
      for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[(i * 3 + static_cast<std::size_t>(round)) % names.size()];
        paths.push_back(name.empty() ? u"" : U16(At(name)));
      }
    }
    return paths;
  }

  TempDir FTemp;
};

TEST_P(DigestAhead, EveryOutcomeInOrderAsTheDigestMadeInPlace) {
  const std::vector<std::u16string> paths = MixedList();
  const OfdLock lock(At("locked"), OfdLock::kExclusive);
  std::vector<std::string> expected;
  for (const auto& path : paths)
    expected.push_back(Outcome([&] { return GetFileHashIfExists(path); }));
  // The oracle's own view of two of them, so that both sides cannot be wrong alike.
  EXPECT_EQ(expected[0], Md5sumOf(EncodeUtf8(paths[0])));
  EXPECT_EQ(Outcome([&] { return GetFileHashIfExists(U16(At("large"))); }), Md5sumOf(At("large")));

  const std::thread::id reporter = std::this_thread::get_id();
  std::atomic<int> foreignAsks{0};
  TDigestAhead digests(
      static_cast<int>(paths.size()),
      [&](int i) {
        if (std::this_thread::get_id() != reporter) ++foreignAsks;
        return paths[static_cast<std::size_t>(i)];
      },
      GetParam());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    EXPECT_EQ(Outcome([&] { return digests.Take(static_cast<int>(i)); }), expected[i])
        << "entry " << i << ": " << EncodeUtf8(paths[i]);
  }
  EXPECT_EQ(foreignAsks.load(), 0) << "a path was asked for on another thread";
}

// Files that come from the disk wake the threads kept for that, which stop again once
// the files they meet are in memory: the outcomes stay those of the digest made in place.
TEST_P(DigestAhead, EveryOutcomeInOrderAlsoWhenTheFilesComeFromTheDisk) {
  std::vector<std::u16string> paths;
  std::vector<std::string> expected;
  for (int i = 0; i < 40; ++i) {
    const std::string path = At(Numbered("cold", i));
    WriteBytes(path, PatternBytes(static_cast<std::size_t>(i) * 5000, static_cast<unsigned>(i)));
    paths.push_back(U16(path));
    expected.push_back(Md5sumOf(path));
    if (i % 8 == 3) {
      paths.push_back(U16(At("gone")));
      expected.push_back("missing");
    }
  }
  for (int round = 0; round < 2; ++round) {
    bool cold = true;
    for (const std::u16string& path : paths) {
      if (path != U16(At("gone"))) cold = DropFromPageCache(EncodeUtf8(path)) && cold;
    }
    if (!cold) GTEST_SKIP() << "this file system keeps its files in memory";
    TDigestAhead digests(
        static_cast<int>(paths.size()), [&](int i) { return paths[static_cast<std::size_t>(i)]; },
        GetParam());
    for (std::size_t i = 0; i < paths.size(); ++i) {
      EXPECT_EQ(Outcome([&] { return digests.Take(static_cast<int>(i)); }), expected[i])
          << "round " << round << ", entry " << i;
    }
  }
}

TEST_P(DigestAhead, AnEarlyEndHandsOutNoMoreThanTheWindow) {
  constexpr int kCount = 5000;
  constexpr int kTaken = 3;
  std::set<int> asked;
  {
    TDigestAhead digests(
        kCount,
        [&](int i) {
          asked.insert(i);
          return U16(At(i % 2 == 0 ? "small" : "large"));
        },
        GetParam());
    for (int i = 0; i < kTaken; ++i) EXPECT_TRUE(digests.Take(i).has_value());
    // Dropped here with entries under way, a large one among them: every one ends.
  }
  const int window = GetParam() >= 2 ? TDigestAhead::WindowFor(GetParam()) : 1;
  EXPECT_GE(static_cast<int>(asked.size()), kTaken);
  EXPECT_LE(static_cast<int>(asked.size()), kTaken - 1 + window);
  EXPECT_EQ(*asked.rbegin(), static_cast<int>(asked.size()) - 1) << "asked out of order";
}

// A large file alone is read ahead in 512 KiB pieces (given processors to spare): sizes
// around the least read ahead (1 MiB) and the pieces.
TEST_P(DigestAhead, AListOfOneAndAnEmptyList) {
  for (const std::size_t size : {(1u << 20) - 1, 1u << 20, (1u << 20) + 1, (2u << 20) - 64}) {
    WriteBytes(At("alone"), PatternBytes(size, static_cast<unsigned>(size)));
    TDigestAhead digests(
        1, [&](int) { return U16(At("alone")); }, GetParam());
    EXPECT_EQ(Outcome([&] { return digests.Take(0); }), Md5sumOf(At("alone"))) << size;
  }
  {
    TDigestAhead digests(
        1, [&](int) { return U16(At("large")); }, GetParam());
    EXPECT_EQ(Outcome([&] { return digests.Take(0); }), Md5sumOf(At("large")));
  }
  const TDigestAhead none(
      0, [](int) -> std::u16string { throw std::logic_error("asked"); }, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Threads, DigestAhead, ::testing::Values(1u, 2u, 3u, 8u),
                         [](const auto& info) { return std::to_string(info.param); });

// ---------------------------------------------------------------------------------------
// A walk: each entry decided as soon as it is done, and an end at once. Two processors,
// so one thread digests beside the reporting one; which of them reads which file is
// staged by holding the reporting thread in Idle until the other has opened a file.

// Returns once the file has been opened, or fails the test when that takes beyond any
// machine's patience.
class OpenedWatch {
 public:
  explicit OpenedWatch(const std::string& path) : FFd(inotify_init1(IN_CLOEXEC)) {
    if (FFd < 0 || inotify_add_watch(FFd, path.c_str(), IN_OPEN) < 0) {
      throw std::runtime_error("inotify: " + path);
    }
  }
  ~OpenedWatch() { close(FFd); }
  OpenedWatch(const OpenedWatch&) = delete;
  OpenedWatch& operator=(const OpenedWatch&) = delete;
  bool WaitForOpen() const { return Poll(20000); }
  bool Opened() const { return Poll(0); }

 private:
  bool Poll(int milliseconds) const {
    pollfd watched{FFd, POLLIN, 0};
    return poll(&watched, 1, milliseconds) == 1;
  }

  int FFd;
};

// A sparse file: size bytes of zeros that take no room.
void MakeSparse(const std::string& path, off_t size) {
  const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  const bool sized = fd >= 0 && ftruncate(fd, size) == 0;
  if (fd >= 0) close(fd);
  if (!sized) throw std::runtime_error("sparse file of " + std::to_string(size) + " bytes");
}

// What the walk did, in order: "begin 0", "idle", "decide 0" ...
class ScriptedReporting final : public TDigestAhead::TReporting {
 public:
  std::vector<std::string> steps;
  std::function<void()> firstIdle;          // runs at the first Idle
  std::function<bool(int index)> goOn;      // Decide's answer
  std::function<void(int idle)> laterIdle;  // runs at each later Idle

  void Begin(int index) override { steps.push_back("begin " + std::to_string(index)); }
  bool Decide(int index, const TDigestAhead::TTake& take) override {
    steps.push_back("decide " + std::to_string(index));
    (void)Outcome(take);
    return goOn(index);
  }
  void Idle() override {
    steps.push_back("idle");
    if (FIdles++ == 0) {
      firstIdle();
    } else if (laterIdle) {
      laterIdle(FIdles);
    }
  }

 private:
  int FIdles = 0;
};

class DigestAheadWalk : public ::testing::Test {
 protected:
  std::string At(std::string_view name) const { return FTemp / name; }
  TempDir FTemp;
};

// The other thread digests the first entry, a file of many pieces; meanwhile the reporting
// thread takes a file of 15 TiB itself, and decides the first entry between its pieces.
// Once that ends the walk (a problem, or output that fails), the huge digest stops.
TEST_F(DigestAheadWalk, AnEntryDoneWhileTheReportingThreadDigestsIsDecidedBetweenItsPieces) {
  MakeSparse(At("first"), off_t{64} << 20);
  MakeSparse(At("huge"), off_t{15} << 40);
  const std::vector<std::u16string> paths{U16(At("first")), U16(At("huge"))};
  for (const bool outputFails : {false, true}) {
    const OpenedWatch first(At("first"));
    const OpenedWatch huge(At("huge"));
    ScriptedReporting reporting;
    reporting.firstIdle = [&] { ASSERT_TRUE(first.WaitForOpen()) << "nobody opened the file"; };
    bool hugeUnderWay = false;
    reporting.goOn = [&](int) {
      hugeUnderWay = huge.Opened();
      return outputFails;
    };
    reporting.laterIdle = [](int) { throw EInOutError(u"lost"); };
    TDigestAhead digests(
        2, [&](int i) { return paths[static_cast<std::size_t>(i)]; }, 2);
    const std::string raised = Raised([&] { digests.Walk(reporting); });
    // Decided inside the huge file's digest: the next head goes out, then what is decided.
    const std::vector<std::string> decided{"begin 0", "idle", "decide 0"};
    const std::vector<std::string> reported{"begin 0", "idle", "decide 0", "begin 1", "idle"};
    EXPECT_EQ(reporting.steps, outputFails ? reported : decided);
    EXPECT_EQ(raised, outputFails ? "EInOutError: lost" : "(nothing raised)");
    EXPECT_TRUE(hugeUnderWay) << "the first entry was decided before the huge file was opened";
  }
}

// The other thread digests the first entry, then a file of 15 TiB, while the reporting
// thread waits; the first entry ends the walk, which does not wait for that digest: it
// stops within one piece.
TEST_F(DigestAheadWalk, AWalkThatEndsStopsTheDigestsOfLaterEntries) {
  MakeSparse(At("first"), off_t{64} << 20);
  MakeSparse(At("huge"), off_t{15} << 40);
  const std::vector<std::u16string> paths{U16(At("first")), U16(At("huge")), U16(At("huge"))};
  const OpenedWatch huge(At("huge"));
  ScriptedReporting reporting;
  reporting.firstIdle = [&] { ASSERT_TRUE(huge.WaitForOpen()) << "nobody opened the huge file"; };
  reporting.goOn = [](int) { return false; };
  {
    TDigestAhead digests(
        3, [&](int i) { return paths[static_cast<std::size_t>(i)]; }, 2);
    digests.Walk(reporting);
  }
  EXPECT_EQ(reporting.steps, (std::vector<std::string>{"begin 0", "idle", "decide 0"}));
}

// One processor: each entry is digested where it is decided, after its head and the
// lines before it have gone out; a walk ends where Decide says.
TEST_F(DigestAheadWalk, InPlaceEachEntryAfterItsHeadAndWhatWasDecided) {
  WriteBytes(At("small"), "alpha\n");
  const std::vector<std::u16string> paths(4, U16(At("small")));
  ScriptedReporting reporting;
  reporting.firstIdle = [] {};
  reporting.goOn = [](int index) { return index < 2; };
  TDigestAhead digests(
      4, [&](int i) { return paths[static_cast<std::size_t>(i)]; }, 1);
  digests.Walk(reporting);
  EXPECT_EQ(reporting.steps,
            (std::vector<std::string>{"begin 0", "idle", "decide 0", "begin 1", "idle", "decide 1",
                                      "begin 2", "idle", "decide 2"}));
}

// A digest that is no longer wanted stops at its next piece, not at the end of its file.
// A cold disk answers several reads at once faster than one after the other, so the crew
// keeps 8 in flight: each thread that digests one file at a time counts one (the
// reporting thread too), each lane of a worker one. Spares, which wait on each of their
// reads and take turns on the processors, only make up what the others lack.
TEST(DigestCrew, SparesMakeUpOnlyTheReadsInFlightThatTheLanesLack) {
  struct TRow {
    unsigned processors;
    std::size_t kernelLanes;
    unsigned spares;
  };
  const TRow rows[] = {
      {2, 0, 6},   // one file at a time: a worker and the reporting thread
      {2, 3, 2},   // scalar lanes: 6 of them
      {2, 24, 0},  // AVX2 lanes: 48
      {4, 1, 4},   // one lane each
      {8, 0, 0},   // a reader per processor
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(testing::Message()
                 << row.processors << " processors, " << row.kernelLanes << " lanes");
    const TDigestCrew crew = DigestCrewFor(row.processors, row.kernelLanes);
    EXPECT_EQ(crew.spares, row.spares);
    const std::size_t reads = crew.lanes > 0 ? crew.workers * crew.lanes : crew.workers + 1;
    EXPECT_GE(reads + crew.spares, 8u);
    // Every lane that ends its file finds the next one handed out.
    EXPECT_GE(static_cast<std::size_t>(crew.window), 2 * crew.workers * crew.lanes);
  }
}

TEST(StopBetweenPieces, AsksBeforeEveryPieceAndStopsWhenTold) {
  const std::string bytes = PatternBytes(3 * 128 * 1024, 5);
  TBytesStream source(BytesOf(bytes));
  int asked = 0;
  TStopBetweenPieces stream(source, nullptr, [&] { return ++asked > 2; });
  EXPECT_EQ(stream.Size(), static_cast<int64_t>(bytes.size()));
  std::vector<char> piece(128 * 1024);
  EXPECT_EQ(stream.Read(piece.data(), 128 * 1024), 128 * 1024);
  EXPECT_EQ(stream.ViewBuffer(128 * 1024), nullptr);  // asked, the source lends nothing
  EXPECT_THROW(stream.Read(piece.data(), 128 * 1024), TDigestStopped);
  EXPECT_EQ(asked, 3);
}

// ---------------------------------------------------------------------------------------
// The stream that reads ahead of the digest.

TEST(ReadAheadStream, DeliversTheSourceBytesInOrderWhateverTheReadSizes) {
  const std::string bytes = PatternBytes(5 * 128 * 1024 + 3, 11);
  for (const int64_t ask : {int64_t{1}, int64_t{1000}, int64_t{128 * 1024}, int64_t{1} << 30}) {
    TBytesStream source(BytesOf(bytes));
    source.SetPosition(2);
    const std::atomic<bool> cancelled{false};
    TReadAheadStream ahead(source, cancelled);
    EXPECT_EQ(ahead.Size(), static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(ahead.Position(), 2);
    std::string got;
    std::vector<char> buffer(static_cast<std::size_t>(std::min<int64_t>(ask, 1 << 20)));
    for (;;) {
      const int64_t n = ahead.Read(buffer.data(), static_cast<int64_t>(buffer.size()));
      if (n == 0) break;
      got.append(buffer.data(), static_cast<std::size_t>(n));
    }
    EXPECT_TRUE(got == bytes.substr(2)) << "reads of " << ask;
    EXPECT_EQ(ahead.Position(), static_cast<int64_t>(bytes.size()));
  }
}

// A digest takes whole pieces as views of the reader's own pieces, without a copy, also
// when the reader's pieces hold several of the digest's; any other size, or a mix with
// plain reads, still gives every byte in order.
TEST(ReadAheadStream, LendsWholePiecesAndStillDeliversEveryByteInOrder) {
  constexpr int64_t kPiece = 128 * 1024;
  const std::string bytes = PatternBytes(9 * kPiece + 100, 17);
  const struct {
    int64_t view;  // bytes asked as a view at each step
    int64_t read;  // then bytes read by copy (0: none)
    bool allLent;  // every view is expected to be granted
    int64_t readerPiece;
  } cases[] = {{kPiece, 0, true, kPiece},         {kPiece / 4, 0, true, kPiece},
               {1000, 0, false, kPiece},          {kPiece, 777, false, kPiece},
               {kPiece, 0, true, 4 * kPiece},     {kPiece / 4, 0, true, 4 * kPiece},
               {1000, 0, false, 4 * kPiece},      {kPiece, 777, false, 4 * kPiece},
               {4 * kPiece, 0, true, 4 * kPiece}, {3 * kPiece, 0, false, 4 * kPiece}};
  for (const auto& c : cases) {
    TBytesStream source(BytesOf(bytes));
    const std::atomic<bool> cancelled{false};
    TReadAheadStream ahead(source, cancelled, c.readerPiece);
    std::string got;
    std::vector<char> buffer(static_cast<std::size_t>(std::max<int64_t>(c.read, 1)));
    int refused = 0;
    while (got.size() < bytes.size()) {
      const int64_t want =
          std::min<int64_t>(c.view, static_cast<int64_t>(bytes.size() - got.size()));
      if (const uint8_t* view = ahead.ViewBuffer(want)) {
        got.append(reinterpret_cast<const char*>(view), static_cast<std::size_t>(want));
      } else {
        ++refused;
        const int64_t n = ahead.Read(buffer.data(), 1);
        ASSERT_EQ(n, 1);
        got.push_back(buffer[0]);
      }
      if (c.read > 0) {
        const int64_t n = ahead.Read(buffer.data(), c.read);
        got.append(buffer.data(), static_cast<std::size_t>(n));
      }
      ASSERT_EQ(ahead.Position(), static_cast<int64_t>(got.size()));
    }
    EXPECT_TRUE(got == bytes) << "views of " << c.view << ", reads of " << c.read
                              << ", reader's pieces of " << c.readerPiece;
    if (c.allLent) {
      EXPECT_EQ(refused, 0) << "views of " << c.view << ", reader's pieces of " << c.readerPiece;
    }
    EXPECT_EQ(ahead.ViewBuffer(1), nullptr) << "past the end";
  }
}

TEST(ReadAheadStream, EndsEarlyWhenCancelledAndNeverMovesBack) {
  const std::string bytes = PatternBytes(64 * 128 * 1024, 3);
  TBytesStream source(BytesOf(bytes));
  const std::atomic<bool> cancelled{true};
  TReadAheadStream ahead(source, cancelled);
  char byte;
  EXPECT_EQ(ahead.Read(&byte, 1), 0);
  EXPECT_EQ(Raised([&] { ahead.SetPosition(1); }), "EReadError: Stream read error");
  // Dropped before the reader is done, while it waits for the consumer: it still ends.
  TBytesStream other(BytesOf(bytes));
  const std::atomic<bool> going{false};
  const TReadAheadStream abandoned(other, going);
}

// A large file read from memory, from the disk, and from the disk after a start in
// memory: every byte in order, whichever way the reading goes on.
TEST_F(ReadAheadWhenSlowTest, ALargeFileReadAheadOnlyOnceItComesFromTheDiskKeepsItsBytes) {
  constexpr off_t kPiece = 128 * 1024;
  const std::string bytes = PatternBytes(12 * kPiece + 5, 13);
  WriteBytes(At("large"), bytes);
  for (const char* start : {"in memory", "on the disk", "first piece in memory"}) {
    if (start == std::string("on the disk") && !DropFromPageCache(At("large"))) {
      GTEST_SKIP() << "this file system keeps its files in memory";
    }
    if (start == std::string("first piece in memory")) {
      ASSERT_TRUE(KeepOnlyStartInMemory(At("large"), kPiece));
    }
    TFileStream file(U16(At("large")));
    const std::atomic<bool> cancelled{false};
    TReadAheadWhenSlow stream(file, cancelled);
    EXPECT_EQ(stream.Size(), static_cast<int64_t>(bytes.size()));
    std::string got;
    std::vector<char> buffer(static_cast<std::size_t>(kPiece));
    while (const int64_t n = stream.Read(buffer.data(), kPiece)) {
      got.append(buffer.data(), static_cast<std::size_t>(n));
    }
    EXPECT_TRUE(got == bytes) << start;
    EXPECT_EQ(stream.Position(), static_cast<int64_t>(bytes.size())) << start;
  }
}

}  // namespace
}  // namespace tressik::test
