// A listed file swapped for something else at each point of a run, the way a user who may
// write its folder can swap it at any moment while root's check runs: for a link to
// another file, for a FIFO, or rewritten with its last-write time put back. The fault
// library (tests/preload/fault_inject.cpp) makes each swap at exactly its point and logs
// every open the checker makes, so that what was opened, and how, is seen directly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "CheckerFolder.h"
#include "TestSupport.h"

namespace tressik::test {
namespace {

// One line of the fault library's open log: how the file was opened, what it was, where.
struct Opened {
  std::string how;
  std::string type;
  std::string path;
};

// The closes of a watched file as the kernel reports them (inotify): after a close of a
// descriptor that could write it, close-after-write watchers (a systemd path unit, udev for
// a disk) act.
class CloseWatch {
 public:
  explicit CloseWatch(const std::string& path) : FFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (FFd < 0 || inotify_add_watch(FFd, path.c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
      throw std::runtime_error("inotify failed: " + path);
    }
  }
  ~CloseWatch() { close(FFd); }
  CloseWatch(const CloseWatch&) = delete;
  CloseWatch& operator=(const CloseWatch&) = delete;
  // The events queued so far of the kind mask.
  int Count(uint32_t mask) {
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = read(FFd, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        FWrites += (event->mask & IN_CLOSE_WRITE) != 0;
        FReads += (event->mask & IN_CLOSE_NOWRITE) != 0;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return mask == IN_CLOSE_WRITE ? FWrites : FReads;
  }

 private:
  int FFd;
  int FWrites = 0;
  int FReads = 0;
};

// Times no run can give: far in the past, with a part below a millisecond.
constexpr FileTimes kStaged = {1100000000, 987654321, 1000000000, 123456789};

// How the checker opens a listed file: at once, by the open that opens only a regular
// file (where the kernel has it), or the held way, with that open refused as each kind of
// host refuses it (the fault library fails it with that error).
struct OpenWay {
  const char* name;
  int refusal;  // 0: not refused
};

const OpenWay kOpenWays[] = {
    {"AtOnce", 0},
    {"HeldUnknownFlag", EINVAL},
    {"HeldNoSuchCall", ENOSYS},
    {"HeldFiltered", EPERM},
};

class SwappedFile : public ::testing::TestWithParam<OpenWay> {
 protected:
  void SetUp() override {
    for (const char* name : {"f0.bak", "f1.bak"}) {
      WriteBytes(FFolder.At(name), std::string("backup ") + name + "\n");
      SetFileTimes(FFolder.At(name), kStaged);
    }
    // Somebody else's file, outside the listed ones: a link may lead to it.
    WriteBytes(FFolder.At("victim.conf"), "root's own\n");
    SetFileTimes(FFolder.At("victim.conf"), kStaged);
    // Two entries: the refresh's one draw is always the first.
    WriteBytes(FFolder.List(), CrLfLines({Entry("f0.bak"), Entry("f1.bak")}));
  }

  std::string Entry(const std::string& name) const {
    return FFolder.At(name) + "=" + Md5sumOf(FFolder.At(name));
  }
  std::string Log() const { return FFolder.At("opens.log"); }
  std::string First() const { return FFolder.At("f0.bak"); }

  // The checker with the fault library, its open log and the faults given.
  RunResult Run(std::vector<std::pair<std::string, std::optional<std::string>>> faults) const {
    RunOptions options;
    const char* asan = std::getenv("ASAN_OPTIONS");
    options.env = {{"LD_PRELOAD", TRESSIK_FAULT_LIB},
                   {"TRESSIK_FAULT_OPEN_LOG", Log()},
                   // The library comes before a sanitizer runtime; that is on purpose.
                   {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}};
    options.env.insert(options.env.end(), faults.begin(), faults.end());
    if (GetParam().refusal != 0) {
      options.env.emplace_back("TRESSIK_FAULT_OPENAT2", std::to_string(GetParam().refusal));
    }
    return RunProgram(FFolder.Exe(), options);
  }
  // The swap of the first entry for replacement (made beforehand) at point.
  RunResult RunSwapping(const std::string& replacement, const std::string& point) const {
    return Run({{"TRESSIK_FAULT_SWAP_PATH", First()},
                {"TRESSIK_FAULT_SWAP_WITH", replacement},
                {"TRESSIK_FAULT_SWAP_AT", point}});
  }

  std::vector<Opened> Opens() const {
    std::vector<Opened> opens;
    std::istringstream lines(ReadBytes(Log()));
    Opened line;
    while (lines >> line.how >> line.type && std::getline(lines >> std::ws, line.path)) {
      opens.push_back(line);
    }
    return opens;
  }
  // Every open that wrote, or that reached anything but a regular file (other than a look
  // that opens nothing), as log lines.
  std::string OpensThatMustNotBe() const {
    std::string bad;
    for (const Opened& o : Opens()) {
      const bool look = o.how == "path" || o.how == "refused";
      if (o.how == "write" || (!look && o.type != "file" && o.type != "dir")) {
        bad += o.how + " " + o.type + " " + o.path + "\n";
      }
    }
    return bad;
  }

  std::string OkLines() const {
    return ConsoleLine(First() + " --> Ok") + ConsoleLine(FFolder.At("f1.bak") + " --> Ok");
  }

  CheckerFolder FFolder;
};

// Without any swap: the digest reads, the refresh sets the time, nothing is opened for
// writing (no close-after-write event, no "Text file busy" for a listed program).
TEST_P(SwappedFile, TheRefreshOpensNothingForWriting) {
  CloseWatch closes(First());
  const int64_t start = WallClockNanos();
  const RunResult result = Run({});
  const int64_t end = WallClockNanos();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, OkLines());
  ExpectModifiedDuring(First(), start, end);
  EXPECT_EQ(closes.Count(IN_CLOSE_WRITE), 0);
  EXPECT_GE(closes.Count(IN_CLOSE_NOWRITE), 1) << "the watch sees the digest's close";
  EXPECT_EQ(OpensThatMustNotBe(), "");
  int reads = 0;
  for (const Opened& o : Opens()) {
    reads += o.path == First() && (o.how == "read" || o.how == "regular");
  }
  EXPECT_GE(reads, 1) << "the digest reads the file";
}

// A link that the administrator listed is followed, by the digest and by the refresh.
TEST_P(SwappedFile, AListedLinkIsFollowedAsEver) {
  const std::string target = FFolder.At("f0.bak");
  ASSERT_EQ(rename(target.c_str(), FFolder.At("target").c_str()), 0);
  ASSERT_EQ(symlink(FFolder.At("target").c_str(), target.c_str()), 0);
  const int64_t start = WallClockNanos();
  const RunResult result = Run({});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, OkLines());
  ExpectModifiedDuring(FFolder.At("target"), start, WallClockNanos());
}

// After the walk, the first entry becomes a link to somebody else's file: the refresh
// gives that file no new time, and opens it for nothing but a look.
TEST_P(SwappedFile, ALinkSwappedInAfterTheDigestKeepsItsTargetsTime) {
  const std::string link = FFolder.At("swap.link");
  ASSERT_EQ(symlink(FFolder.At("victim.conf").c_str(), link.c_str()), 0);
  const RunResult result = RunSwapping(link, "close");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, OkLines());
  EXPECT_EQ(GetFileTimes(FFolder.At("victim.conf")), kStaged);
  EXPECT_EQ(ReadBytes(FFolder.At("victim.conf")), "root's own\n");
  for (const Opened& o : Opens()) {
    if (o.path == FFolder.At("victim.conf")) {
      EXPECT_EQ(o.how, "path") << "opened to " << o.how;
    }
  }
}

// A FIFO swapped in between the type test and the open, or after the digest (before the
// refresh), is never opened: a writer waiting on it is never released. The file read is
// the one whose type was tested, so the walk stays "Ok".
TEST_P(SwappedFile, AFifoSwappedInAtEachPointIsNeverOpened) {
  for (const char* point : {"look", "close"}) {
    SCOPED_TRACE(point);
    SetUp();
    remove(Log().c_str());
    const std::string fifo = FFolder.At("swap.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // Held without being opened, so that the writer can be released whatever happens.
    const int held = open(fifo.c_str(), O_PATH | O_CLOEXEC);
    ASSERT_GE(held, 0);
    std::atomic<bool> released{false};
    // The writer opens through the held descriptor: by its name it would find nothing once
    // the swap has moved the FIFO away, and take that for a release.
    const std::string heldPath = "/proc/self/fd/" + std::to_string(held);
    std::thread writer([&] {
      const int fd = open(heldPath.c_str(), O_WRONLY);
      if (fd >= 0) {
        released = true;
        close(fd);
      }
    });
    const RunResult result = RunSwapping(fifo, point);
    EXPECT_FALSE(released.load()) << "the checker opened the FIFO";
    EXPECT_NE(access(fifo.c_str(), F_OK), 0) << "the FIFO was never swapped in";
    const int reader = open(heldPath.c_str(), O_RDONLY | O_NONBLOCK);
    writer.join();
    if (reader >= 0) close(reader);
    close(held);
    EXPECT_EQ(OpensThatMustNotBe(), "");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, OkLines());
    remove(First().c_str());
  }
}

// Overwritten while it is read, its last-write time put back at once: the size and the
// last-write time are those measured before, the content on the disk is not what was
// digested. The change time tells, and the entry is never "Ok".
// A large file listed alone, or last after a small one, is read on a thread of its own
// ahead of its digest (given processors to spare): the stamp after the reads still
// catches the rewrite.
TEST_P(SwappedFile, ARewriteWithTheTimePutBackIsNotOk) {
  const std::string error = ConsoleLine(First() + " --> EFOpenError: Cannot open file \"" +
                                        First() + "\". The file is being used by another process");
  const struct {
    const char* name;
    std::vector<std::string> list;
    std::string out;
  } rows[] = {
      {"two small files", {"f0.bak", "f1.bak"}, error},
      {"a large file alone", {"f0.bak"}, error},
      {"a large file after a small one",
       {"f1.bak", "f0.bak"},
       ConsoleLine(FFolder.At("f1.bak") + " --> Ok") + error},
  };
  for (const auto& row : rows) {
    // f0.bak is large from the second row on.
    if (row.list.size() == 1) WriteBytes(First(), PatternBytes((3u << 20) + 1, 9));
    std::vector<std::string> entries;
    for (const std::string& name : row.list) entries.push_back(Entry(name));
    WriteBytes(FFolder.List(), CrLfLines(entries));
    const RunResult result = Run({{"TRESSIK_FAULT_REWRITE", First()}});
    EXPECT_EQ(ReadBytes(First())[0], '#') << "the rewrite happened: " << row.name;
    EXPECT_EQ(result.exitCode, 255) << row.name;
    EXPECT_EQ(result.out, row.out) << row.name;
  }
}

// Where the kernel has it, each listed regular file is opened in the one call that can
// open nothing else: no look at it before, no reopen after. Where that call is refused,
// the checker asks once (the root folder) and opens every file the held way: a look that
// opens nothing, then the reopen of what it holds.
TEST_P(SwappedFile, EachFileIsOpenedTheWayTheKernelAllows) {
  const bool atOnce = GetParam().refusal == 0;
  if (atOnce && !KernelOpensOnlyRegularFiles()) GTEST_SKIP() << "kernel lacks OPENAT2_REGULAR";
  const RunResult result = Run({});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, OkLines());
  // The second entry: the refresh, which opens the first the held way, never draws it.
  std::string second;
  int refused = 0;
  for (const Opened& o : Opens()) {
    if (o.path == FFolder.At("f1.bak")) second += o.how + " ";
    refused += o.how == "refused";
  }
  EXPECT_EQ(second, atOnce ? "regular " : "path read ");
  EXPECT_EQ(refused, atOnce ? 0 : 1) << "the kernel is asked once, then no file tries again";
}

std::string OpenWayName(const ::testing::TestParamInfo<OpenWay>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(OpenWays, SwappedFile, ::testing::ValuesIn(kOpenWays), OpenWayName);

}  // namespace
}  // namespace tressik::test
