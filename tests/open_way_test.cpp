// Every kind of entry a list can name, digested the two ways the checker opens a listed
// file: at once, by the open that opens only a regular file (where the kernel has it), and
// the held way, with that open refused as each kind of host refuses it (the fault library
// fails it with that error). Either way a run gives the same lines and exit code, keeps
// the access times, and opens nothing but file content: a FIFO, a socket or a character
// device is never opened, a block device is read on purpose.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "CheckerFolder.h"
#include "FileTimes.h"
#include "SpecialNodes.h"
#include "TestSupport.h"

namespace tressik::test {
namespace {

struct OpenWay {
  const char* name;
  int refusal;  // the error the open of only regular files fails with; 0: not refused
};

const OpenWay kOpenWays[] = {
    {"AtOnce", 0},
    {"HeldUnknownFlag", EINVAL},
    {"HeldNoSuchCall", ENOSYS},
    {"HeldFiltered", EPERM},
};

// A loop device over a file, detached when the object goes; empty where this process may
// not attach one (not root, no loop driver, a container).
class LoopDevice {
 public:
  explicit LoopDevice(const std::string& backing) {
    RunOptions options;
    options.args = {"--find", "--show", "--read-only", backing};
    const RunResult result = RunProgram("/usr/sbin/losetup", options);
    if (result.exitCode == 0 && result.out.size() > 1)
      FPath = result.out.substr(0, result.out.size() - 1);
  }
  ~LoopDevice() {
    if (FPath.empty()) return;
    RunOptions options;
    options.args = {"--detach", FPath};
    RunProgram("/usr/sbin/losetup", options);
  }
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;
  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
};

const std::string kNotRegular = "\". Not a regular file";

class OpenWays : public ::testing::TestWithParam<OpenWay> {
 protected:
  std::string At(std::string_view name) const { return FFolder.At(name); }
  std::string Entry(const std::string& path) const { return path + "=" + Md5sumOf(path); }

  RunResult Run() const {
    RunOptions options;
    const char* asan = std::getenv("ASAN_OPTIONS");
    options.env = {{"LD_PRELOAD", TRESSIK_FAULT_LIB},
                   // The library comes before a sanitizer runtime; that is on purpose.
                   {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}};
    if (GetParam().refusal != 0) {
      options.env.emplace_back("TRESSIK_FAULT_OPENAT2", std::to_string(GetParam().refusal));
    }
    options.args = {"-all", "-r", "0"};
    return RunProgram(FFolder.Exe(), options);
  }

  CheckerFolder FFolder;
};

// One list with every kind of entry; the expected lines are written out, the digests are
// md5sum's. The first problem is an error, so the run ends with 255.
TEST_P(OpenWays, EveryKindOfEntryGivesItsOwnLine) {
  const FileTimes old{1000000000, 0, 1000000000, 0};
  WriteBytes(At("a.txt"), "alpha\n");
  WriteBytes(At("empty"), "");
  WriteBytes(At("b.txt"), "bravo\n");
  WriteBytes(At("disk.img"), PatternBytes(256 * 1024, 3));
  ASSERT_EQ(symlink(At("a.txt").c_str(), At("link").c_str()), 0);
  ASSERT_EQ(symlink(At("nowhere").c_str(), At("dangling").c_str()), 0);
  ASSERT_EQ(mkdir(At("sub").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(At("fifo").c_str(), 0644), 0);
  ASSERT_EQ(symlink(At("fifo").c_str(), At("fifo.link").c_str()), 0);
  const SocketAt listening(At("sock"));
  // The null device under a name of the test's own, so that only the checker's opens of
  // it are counted; only root may make the node.
  const bool device = mknod(At("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  // Loop devices outlive a failed test: only one of the test's own, detached at its end.
  const LoopDevice block(At("disk.img"));

  OpenWatch watch;
  std::vector<std::string> refused = {"fifo", "sock"};
  if (device) refused.push_back("null");
  for (const std::string& name : refused) watch.Watch(At(name));

  std::vector<std::string> entries = {
      At("fifo") + "=0",  Entry(At("a.txt")),     Entry(At("empty")),     Entry(At("link")),
      At("b.txt") + "=0", At("dangling") + "=0",  At("gone") + "=0",      At("sub") + "=0",
      At("sock") + "=0",  At("fifo.link") + "=0", Entry("/proc/version"),
  };
  std::string expected =
      ConsoleLine(At("fifo") + " --> EFOpenError: Cannot open file \"" + At("fifo") + kNotRegular) +
      ConsoleLine(At("a.txt") + " --> Ok") + ConsoleLine(At("empty") + " --> Ok") +
      ConsoleLine(At("link") + " --> Ok") + ConsoleLine(At("b.txt") + " --> Has sum mismatch");
  for (const char* missing : {"dangling", "gone", "sub"}) {
    expected += ConsoleLine(At(missing) + " --> File not found");
  }
  for (const char* name : {"sock", "fifo.link"}) {
    expected +=
        ConsoleLine(At(name) + " --> EFOpenError: Cannot open file \"" + At(name) + kNotRegular);
  }
  expected += ConsoleLine("/proc/version --> Ok");
  if (device) {
    entries.push_back(At("null") + "=0");
    expected += ConsoleLine(At("null") + " --> EFOpenError: Cannot open file \"" + At("null") +
                            kNotRegular);
  }
  if (!block.Path().empty()) {
    entries.push_back(Entry(block.Path()));
    expected += ConsoleLine(block.Path() + " --> Ok");
  }
  WriteBytes(FFolder.List(), CrLfLines(entries));
  for (const char* name : {"a.txt", "empty", "b.txt"}) SetFileTimes(At(name), old);

  const RunResult result = Run();
  EXPECT_EQ(result.out, expected);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitCode, 255);
  EXPECT_EQ(watch.OpensSoFar(), 0) << "a FIFO, socket or device was opened";
  for (const char* name : {"a.txt", "empty", "b.txt"}) {
    EXPECT_EQ(GetFileTimes(At(name)).atimeSec, old.atimeSec) << name << "'s access time moved";
  }
  if (!device) std::cout << "[ NOTE     ] no character device made here (not root)\n";
  if (block.Path().empty()) std::cout << "[ NOTE     ] no loop device attached here\n";
}

// A file of another user's that this one may read but not keep the access time of: the
// open at once asks to keep it, is refused (EPERM), and that file goes the held way, which
// decides by the owner. The user's own files keep their access time.
TEST_P(OpenWays, AnotherUsersFileIsReadUnprivileged) {
  if (RunningAsRoot()) {
    ExpectPassesAsUnprivilegedUser();
    return;
  }
  const std::string others = "/etc/passwd";
  struct stat info;
  ASSERT_EQ(stat(others.c_str(), &info), 0);
  ASSERT_NE(info.st_uid, geteuid());
  WriteBytes(At("a.txt"), "alpha\n");
  WriteBytes(FFolder.List(), CrLfLines({Entry(others), Entry(At("a.txt"))}));
  const RunResult result = Run();
  EXPECT_EQ(result.out, ConsoleLine(others + " --> Ok") + ConsoleLine(At("a.txt") + " --> Ok"));
  EXPECT_EQ(result.exitCode, 0);
}

std::string OpenWayName(const ::testing::TestParamInfo<OpenWay>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Kernels, OpenWays, ::testing::ValuesIn(kOpenWays), OpenWayName);

}  // namespace
}  // namespace tressik::test
