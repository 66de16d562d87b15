// The checker digesting in MD5 lanes, each kernel forced through TRESSIK_MD5_KERNEL: an
// unknown or unavailable kernel ends the run before any entry with the error report;
// files of every length around the block and piece boundaries give md5sum's digests; and
// a file that fails in the middle of its reads ends its own entry with its own error,
// the others in its thread's lanes unharmed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "CheckerFolder.h"
#include "Md5Kernel.h"
#include "TestSupport.h"

namespace tressik::test {
namespace {

constexpr const char* kTaskset = "/usr/bin/taskset";

class CheckerLanes : public ::testing::Test {
 protected:
  std::string At(std::string_view name) const { return FFolder.At(name); }

  // The checker with the kernel forced (nothing: the variable removed), with further
  // variables; on one processor through taskset when alone.
  RunResult Run(std::optional<std::string> kernel, std::vector<std::string> args = {},
                RunOptions options = {}, bool alone = false) const {
    options.env.insert(options.env.begin(),
                       {{"LC_ALL", "C.UTF-8"}, {"TRESSIK_MD5_KERNEL", std::move(kernel)}});
    if (!alone) {
      options.args = std::move(args);
      return RunProgram(FFolder.Exe(), options);
    }
    options.args = {"-c", std::to_string(FirstProcessor()), FFolder.Exe()};
    options.args.insert(options.args.end(), args.begin(), args.end());
    return RunProgram(kTaskset, options);
  }

  // Every file listed with md5sum's digest; the output of a clean walk.
  std::string ListOf(const std::vector<std::string>& paths, std::string& expected) const {
    std::string list;
    for (const std::string& path : paths) {
      list += path + "=" + Md5sumOf(path) + "\r\n";
      expected += ConsoleLine(path + " --> Ok");
    }
    WriteBytes(FFolder.List(), list);
    return list;
  }

  CheckerFolder FFolder;
};

TEST_F(CheckerLanes, AnUnknownOrUnavailableKernelEndsTheRunBeforeAnyEntry) {
  WriteBytes(At("a.txt"), "alpha\n");
  std::string clean;
  ListOf({At("a.txt")}, clean);
  const std::string unknown = "EArgumentException: TRESSIK_MD5_KERNEL=";
  struct Case {
    std::string kernel;
    std::string out;
    int exitCode;
  };
  std::vector<Case> cases{
      {"", clean, 0},
      {"bogus", ConsoleLine(unknown + "bogus: unknown MD5 kernel (scalar, avx2 or avx512)"), 255},
      {"AVX2", ConsoleLine(unknown + "AVX2: unknown MD5 kernel (scalar, avx2 or avx512)"), 255},
  };
  for (const TMd5Kernel kernel : {TMd5Kernel::Scalar, TMd5Kernel::Avx2, TMd5Kernel::Avx512}) {
    const std::string name(Md5KernelName(kernel));
    cases.push_back(Md5KernelAvailable(kernel)
                        ? Case{name, clean, 0}
                        : Case{name,
                               ConsoleLine(unknown + name +
                                           ": this processor or operating system does not "
                                           "support the " +
                                           name + " kernel"),
                               255});
  }
  for (const Case& c : cases) {
    for (const bool alone : {false, true}) {
      const RunResult result = Run(c.kernel, {}, {}, alone);
      EXPECT_EQ(result.out, c.out) << c.kernel << (alone ? ", one processor" : "");
      EXPECT_EQ(result.exitCode, c.exitCode) << c.kernel;
    }
  }
  // Silenced like every other report; the exit code still tells.
  const RunResult quiet = Run(std::string("bogus"), {"-off"});
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(quiet.exitCode, 255);
}

class CheckerLanesPerKernel : public CheckerLanes,
                              public ::testing::WithParamInterface<TMd5Kernel> {
 protected:
  void SetUp() override {
    if (!Md5KernelAvailable(GetParam())) {
      GTEST_SKIP() << "this processor or operating system lacks the " << Md5KernelName(GetParam())
                   << " kernel";
    }
  }
  std::string Kernel() const { return std::string(Md5KernelName(GetParam())); }
};

// Lengths around a block (64 bytes, the padding's 56), a lane's piece (16 KiB) and the
// one-at-a-time digest's piece (128 KiB), so that lanes end in every position and are
// refilled, beside a pseudo-file read to its end.
TEST_P(CheckerLanesPerKernel, EveryLengthGivesMd5sumsDigest) {
  std::vector<std::string> paths;
  const std::size_t lengths[] = {0,
                                 1,
                                 55,
                                 56,
                                 63,
                                 64,
                                 65,
                                 119,
                                 120,
                                 16383,
                                 16384,
                                 16385,
                                 16447,
                                 65536,
                                 131071,
                                 131073,
                                 (3u << 20) + 5,
                                 40000};
  for (int round = 0; round < 3; ++round) {
    for (std::size_t i = 0; i < std::size(lengths); ++i) {
      const std::string path = At(Numbered("f", round * 100 + static_cast<int>(i)));
      WriteBytes(path, PatternBytes(
                           lengths[(i + static_cast<std::size_t>(round) * 5) % std::size(lengths)],
                           static_cast<unsigned>(round * 100 + i)));
      paths.push_back(path);
    }
  }
  paths.push_back("/proc/version");
  std::string expected;
  ListOf(paths, expected);
  const RunResult result = Run(Kernel());
  EXPECT_EQ(result.out, expected);
  EXPECT_EQ(result.exitCode, 0);
}

// The failing file is larger than a piece, so it fails with other files in the lanes
// beside it, some ending before it fails and some after.
TEST_P(CheckerLanesPerKernel, AFileFailingMidReadEndsOnlyItsOwnEntry) {
  std::vector<std::string> paths;
  for (int i = 0; i < 60; ++i) {
    const std::string path = At(Numbered("g", i));
    const std::size_t size = i == 7 ? (1u << 20) + 9 : static_cast<std::size_t>(i) * 3001;
    WriteBytes(path, PatternBytes(size, static_cast<unsigned>(i)));
    paths.push_back(path);
  }
  std::string expected;
  ListOf(paths, expected);
  const std::string failing = At(Numbered("g", 7));
  const std::string okLine = ConsoleLine(failing + " --> Ok");
  expected.replace(expected.find(okLine), okLine.size(),
                   ConsoleLine(failing + " --> EReadError: Stream read error"));
  RunOptions options;
  const char* asan = std::getenv("ASAN_OPTIONS");
  options.env = {{"LD_PRELOAD", TRESSIK_FAULT_LIB},
                 {"TRESSIK_FAULT_READ_FAIL", Numbered("g", 7)},
                 {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}};
  for (const bool alone : {false, true}) {
    const RunResult result = Run(Kernel(), {"-all"}, options, alone);
    EXPECT_EQ(result.out, expected) << (alone ? "one processor" : "every processor");
    EXPECT_EQ(result.exitCode, 255);
  }
  // Listed alone, with processors to spare, the file is read on a thread of its own ahead
  // of its digest: the failure that thread meets is still the entry's own.
  WriteBytes(FFolder.List(), failing + "=" + Md5sumOf(failing) + "\r\n");
  const RunResult lone = Run(Kernel(), {"-all"}, options);
  EXPECT_EQ(lone.out, ConsoleLine(failing + " --> EReadError: Stream read error"));
  EXPECT_EQ(lone.exitCode, 255);
}

INSTANTIATE_TEST_SUITE_P(Kernels, CheckerLanesPerKernel,
                         ::testing::Values(TMd5Kernel::Scalar, TMd5Kernel::Avx2,
                                           TMd5Kernel::Avx512),
                         [](const ::testing::TestParamInfo<TMd5Kernel>& info) {
                           return std::string(Md5KernelName(info.param));
                         });

}  // namespace
}  // namespace tressik::test
