// The checker digests ahead of the entry it reports, on every processor it may use, and
// must not show it: for random lists that mix every verdict and error, the bytes on
// standard output and the exit code are those that follow from the list, and the same as
// a run confined to one processor (taskset), which digests every entry where it reports
// it. An early end leaves the rest of a long list unopened, but for the window.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "DigestAhead.h"
#include "Md5Kernel.h"
#include "Platform.h"
#include "TestSupport.h"

namespace tressik::test {
namespace {

constexpr const char* kTaskset = "/usr/bin/taskset";
constexpr const char* kSetpriv = "/usr/bin/setpriv";

// Files without read permission stop only an unprivileged reader: as root, the runs go
// through setpriv as nobody.
bool RunsAsRoot() {
  return geteuid() == 0;
}

class ParallelRun : public ::testing::Test {
 protected:
  void SetUp() override {
    FDir = std::filesystem::canonical(FTemp.Path()).string();
    // Nobody must be able to reach the checker, its list and the files.
    std::filesystem::permissions(FDir, std::filesystem::perms(0755));
    CopyExecutable(TRESSIK_EXE, At("Tressik"));
    // Shared large files: each is read on a thread of its own when threads are spare.
    WriteBytes(At("large1"), PatternBytes((3u << 19) + 5, 21));
    WriteBytes(At("large2"), PatternBytes((5u << 20) + 3, 22));
  }

  std::string At(std::string_view name) const { return FDir + "/" + std::string(name); }

  // The checker with args, confined to one processor or free to use them all.
  RunResult Run(std::vector<std::string> args, bool oneProcessor) const {
    RunOptions options;
    options.env = {{"LC_ALL", "C.UTF-8"}, {"TRESSIK_MD5_KERNEL", FKernel}};
    std::vector<std::string> command;
    if (RunsAsRoot()) command = {"--reuid=65534", "--regid=65534", "--clear-groups"};
    if (oneProcessor) {
      if (RunsAsRoot()) command.push_back(kTaskset);
      command.insert(command.end(), {"-c", std::to_string(FirstProcessor())});
    }
    std::string program = At("Tressik");
    if (RunsAsRoot() || oneProcessor) {
      command.push_back(program);
      program = RunsAsRoot() ? kSetpriv : kTaskset;
    }
    command.insert(command.end(), args.begin(), args.end());
    options.args = std::move(command);
    return RunProgram(program, options);
  }

  TempDir FTemp;
  std::string FDir;
  // The MD5 kernel the runs are forced to; empty: the one the checker picks.
  std::optional<std::string> FKernel;
};

enum class Kind { kOk, kMismatch, kMissing, kFolder, kLocked, kUnreadable, kFifo };

// A random list, the files it names, and the output and exit code it must give.
struct RandomCase {
  std::string list;
  std::string out;
  int exitCode = 0;
  std::vector<std::unique_ptr<OfdLock>> locks;
};

std::string OpenError(const std::string& path, const std::string& text) {
  return "EFOpenError: Cannot open file \"" + path + "\". " + text + "\n";
}

class ParallelRunProperty : public ParallelRun, public ::testing::WithParamInterface<TMd5Kernel> {
 protected:
  void SetUp() override {
    if (!Md5KernelAvailable(GetParam())) {
      GTEST_SKIP() << "this processor or operating system lacks the " << Md5KernelName(GetParam())
                   << " kernel";
    }
    ParallelRun::SetUp();
    FKernel = std::string(Md5KernelName(GetParam()));
  }

  RandomCase Make(unsigned seed) {
    std::mt19937 random(seed);
    const std::string dir = At(Numbered("s", static_cast<int>(seed)));
    std::filesystem::create_directory(dir);
    RandomCase made;
    bool ended = false;
    const int length = std::uniform_int_distribution<int>(1, 40)(random);
    for (int i = 0; i < length; ++i) {
      const std::string path = dir + "/" + Numbered("f", i);
      const Kind kind = PickKind(random);
      std::string digest = "00000000000000000000000000000000";
      std::string verdict;
      int code = 0;
      switch (kind) {
        case Kind::kOk:
        case Kind::kMismatch: {
          const bool large = std::uniform_int_distribution<int>(0, 9)(random) == 0;
          const std::string file = large ? At(random() % 2 ? "large1" : "large2") : path;
          if (!large) {
            const auto size = std::uniform_int_distribution<std::size_t>(0, 5000)(random);
            WriteBytes(file, PatternBytes(size, seed * 100 + static_cast<unsigned>(i)));
          }
          if (kind == Kind::kOk) digest = "{" + file + "}";
          made.list += file + "=" + digest + "\r\n";
          verdict = file + (kind == Kind::kOk ? " --> Ok\n" : " --> Has sum mismatch\n");
          code = kind == Kind::kOk ? 0 : 1;
          break;
        }
        case Kind::kMissing:
        case Kind::kFolder:
          if (kind == Kind::kFolder) std::filesystem::create_directory(path);
          verdict = path + " --> File not found\n";
          code = 2;
          break;
        case Kind::kLocked:
          WriteBytes(path, "held\n");
          made.locks.push_back(std::make_unique<OfdLock>(path, OfdLock::kExclusive));
          verdict = path + " --> " + OpenError(path, "The file is being used by another process");
          code = 255;
          break;
        case Kind::kUnreadable:
          WriteBytes(path, "secret\n");
          std::filesystem::permissions(path, std::filesystem::perms::none);
          verdict = path + " --> " + OpenError(path, "Permission denied");
          code = 255;
          break;
        case Kind::kFifo:
          if (mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("mkfifo");
          verdict = path + " --> " + OpenError(path, "Not a regular file");
          code = 255;
          break;
      }
      if (kind != Kind::kOk && kind != Kind::kMismatch) made.list += path + "=" + digest + "\r\n";
      if (ended) continue;
      made.out += verdict;
      made.exitCode = code;
      ended = code != 0;
    }
    made.list = WithDigests(made.list);
    return made;
  }

 private:
  // "{path}" replaced by md5sum's digest of the file, all from one run of md5sum.
  static std::string WithDigests(const std::string& list) {
    std::vector<std::string> files;
    for (std::size_t open = list.find('{'); open != std::string::npos;
         open = list.find('{', open + 1)) {
      files.push_back(list.substr(open + 1, list.find('}', open) - open - 1));
    }
    if (files.empty()) return list;
    RunOptions options;
    options.args = files;
    const RunResult sums = RunProgram("/usr/bin/md5sum", options);
    if (sums.exitCode != 0) throw std::runtime_error("md5sum: " + sums.err);
    std::string result = list;
    std::size_t line = 0;
    for (const std::string& file : files) {
      std::string digest = sums.out.substr(line, 32);
      for (char& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      line = sums.out.find('\n', line) + 1;
      const std::size_t at = result.find("{" + file + "}");
      result.replace(at, file.size() + 2, digest);
    }
    return result;
  }

  // Mostly Ok, so that many runs go deep into their list before something ends them.
  static Kind PickKind(std::mt19937& random) {
    if (std::uniform_int_distribution<int>(0, 99)(random) < 85) return Kind::kOk;
    return static_cast<Kind>(std::uniform_int_distribution<int>(1, 6)(random));
  }
};

// Each kernel forced in turn: the digesting threads feed its lanes.
TEST_P(ParallelRunProperty, RandomListsGiveTheOneProcessorOutputAndCode) {
  ASSERT_EQ(access(kTaskset, X_OK), 0) << "taskset (util-linux) is needed";
  if (RunsAsRoot()) {
    ASSERT_EQ(access(kSetpriv, X_OK), 0) << "setpriv (util-linux) is needed";
  }
  std::cout << "processors this test may use: " << platform::UsableProcessors() << "\n";
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const RandomCase made = Make(seed);
    WriteBytes(At("TressikAdm.ini"), made.list);
    const std::vector<std::string> args =
        seed % 4 == 0 ? std::vector<std::string>{"-off"} : std::vector<std::string>{};
    const RunResult alone = Run(args, true);
    const RunResult ahead = Run(args, false);
    const std::string out = args.empty() ? made.out : "";
    EXPECT_EQ(alone.out, out);
    EXPECT_EQ(alone.exitCode, made.exitCode);
    EXPECT_EQ(alone.err, "");
    EXPECT_EQ(ahead.out, alone.out);
    EXPECT_EQ(ahead.exitCode, alone.exitCode);
    EXPECT_EQ(ahead.err, "");
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, ParallelRunProperty,
                         ::testing::Values(TMd5Kernel::Scalar, TMd5Kernel::Avx2,
                                           TMd5Kernel::Avx512),
                         [](const ::testing::TestParamInfo<TMd5Kernel>& info) {
                           return std::string(Md5KernelName(info.param));
                         });

// ---------------------------------------------------------------------------------------
// A mismatch early in a long list: the files opened are counted by inotify, which sees
// every open in the folder whoever makes it.

class OpenCounter {
 public:
  explicit OpenCounter(const std::string& folder) : FFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (FFd < 0 || inotify_add_watch(FFd, folder.c_str(), IN_OPEN) < 0) {
      throw std::runtime_error("inotify");
    }
  }
  ~OpenCounter() { close(FFd); }
  OpenCounter(const OpenCounter&) = delete;
  OpenCounter& operator=(const OpenCounter&) = delete;

  // Names opened since the watch began; the events of a finished run are all queued.
  std::set<std::string> Opened() {
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
      const ssize_t got = read(FFd, buffer, sizeof buffer);
      if (got <= 0) break;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->mask & IN_Q_OVERFLOW) throw std::runtime_error("inotify queue overflow");
        if (event->len > 0) FNames.insert(event->name);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return FNames;
  }

 private:
  int FFd;
  std::set<std::string> FNames;
};

TEST_F(ParallelRun, AnEarlyMismatchLeavesTheRestOfALongListUnopened) {
  constexpr int kCount = 3000;
  constexpr int kMismatchAt = 2;
  const std::string data = At("data");
  std::filesystem::create_directory(data);
  WriteBytes(data + "/same", "same\n");
  const std::string digest = Md5sumOf(data + "/same");
  std::string list, expected;
  for (int i = 0; i < kCount; ++i) {
    const std::string path = data + "/" + Numbered("f", i);
    WriteBytes(path, i == kMismatchAt ? "changed\n" : "same\n");
    list += path + "=" + digest + "\r\n";
    if (i <= kMismatchAt)
      expected += path + (i < kMismatchAt ? " --> Ok\n" : " --> Has sum mismatch\n");
  }
  WriteBytes(At("TressikAdm.ini"), list);

  OpenCounter counter(data);
  const RunResult result = Run({}, false);
  EXPECT_EQ(result.out, expected);
  EXPECT_EQ(result.exitCode, 1);
  const std::set<std::string> opened = counter.Opened();
  const unsigned processors = platform::UsableProcessors();
  // The checker digests in the lanes of the best kernel when none is forced.
  const int window = processors >= 2 ? TDigestAhead::WindowFor(processors, BestMd5Kernel()) : 1;
  std::cout << "window of " << window << " entries on " << processors << " processors\n";
  EXPECT_GE(opened.size(), static_cast<std::size_t>(kMismatchAt + 1));
  EXPECT_LE(opened.size(), static_cast<std::size_t>(kMismatchAt + window))
      << "with " << processors << " processors";
  for (int i = 0; i <= kMismatchAt; ++i) EXPECT_TRUE(opened.count(Numbered("f", i))) << i;
}

}  // namespace
}  // namespace tressik::test
