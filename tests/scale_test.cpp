// A hash list of 100,000 entries for as many small files, checked by the built program in
// one run. The run's time and peak memory are printed for the record, never asserted as
// times; memory is checked against the list's size: the growth from 10,000 to 100,000
// entries must stay within a generous multiple of ten, so that a step whose cost grows
// with the square of the list (or any per-entry leak far beyond the entry's own text)
// shows up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "CheckerFolder.h"
#include "ProcessWatch.h"
#include "TestSupport.h"

namespace tressik::test {
namespace {

constexpr int kEntries = 100000;
constexpr int kSmallList = 10000;
// Files per md5sum run: enough to keep the oracle's runs few, few enough for any
// argument-length limit.
constexpr int kOracleBatch = 2000;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

struct Measured {
  RunResult result;
  double seconds = 0;
  long peakRssKiB = 0;
};

// The high-water mark of the resident set (VmHWM) of the process whose /proc folder is
// open as procDir, once it runs exe; 0 before that (until exec it is a copy of this test
// process, whose memory says nothing about the checker) and after it has ended.
long HighWaterKiB(int procDir, const std::string& exe) {
  char target[4096];
  const ssize_t length = readlinkat(procDir, "exe", target, sizeof target);
  if (length <= 0 || std::string(target, static_cast<std::size_t>(length)) != exe) return 0;
  const int fd = openat(procDir, "status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::string status(8192, '\0');
  const ssize_t got = read(fd, status.data(), status.size());
  close(fd);
  const std::size_t at = status.find("VmHWM:");
  if (got <= 0 || at == std::string::npos || at >= static_cast<std::size_t>(got)) return 0;
  return std::strtol(status.c_str() + at + 6, nullptr, 10);
}

class Scale : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(FFolder.Dir() + "/files");
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kEntries; ++i) {
      FPaths.push_back(FFolder.Dir() + "/files/f" + std::to_string(i));
      WriteBytes(FPaths.back(), "small file number " + std::to_string(i) + "\n");
    }
    const auto written = std::chrono::steady_clock::now();
    FDigests = Md5sumOfAll(FPaths);
    std::printf("fixture: %d files written in %.2f s, md5sum over them in %.2f s\n", kEntries,
                Seconds(written - start), Seconds(std::chrono::steady_clock::now() - written));
  }

  void TearDown() override {
    // Timed for the record: on a busy disk, removing the files can take longer than the
    // whole check.
    const auto start = std::chrono::steady_clock::now();
    std::filesystem::remove_all(FFolder.Dir() + "/files");
    std::printf("fixture: files removed in %.2f s\n",
                Seconds(std::chrono::steady_clock::now() - start));
  }

  static double Seconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
  }

  // coreutils' md5sum over many files at once: "<digest>  <path>" per line, in order.
  static std::vector<std::string> Md5sumOfAll(const std::vector<std::string>& paths) {
    std::vector<std::string> digests;
    for (std::size_t first = 0; first < paths.size(); first += kOracleBatch) {
      RunOptions options;
      options.args = {"--"};
      const std::size_t last = std::min(paths.size(), first + kOracleBatch);
      options.args.insert(options.args.end(), paths.begin() + first, paths.begin() + last);
      const RunResult result = RunProgram("/usr/bin/md5sum", options);
      if (result.exitCode != 0) throw std::runtime_error("md5sum: " + result.err);
      for (std::size_t at = 0; at < result.out.size(); at = result.out.find('\n', at) + 1) {
        std::string digest = result.out.substr(at, 32);
        for (char& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        digests.push_back(digest);
      }
    }
    if (digests.size() != paths.size()) throw std::runtime_error("md5sum: lines missing");
    return digests;
  }

  // The first count files listed, in the admin tool's form.
  void WriteList(int count) const {
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) lines.push_back(FPaths[i] + "=" + FDigests[i]);
    WriteBytes(FFolder.List(), CrLfLines(lines));
  }

  std::string ExpectedOutput(int count) const {
    std::string out;
    for (int i = 0; i < count; ++i) out += ConsoleLine(FPaths[i] + " --> Ok");
    return out;
  }

  // Runs the checker on a thread of its own while this one reads its memory's high-water
  // mark every millisecond. The mark only grows, so the last reading is the run's peak
  // but for its last millisecond, in which the checker only flushes and ends.
  Measured Run(std::vector<std::string> args = {}) const {
    const std::string exe = FFolder.Exe();
    RunOptions options;
    options.args = std::move(args);
    options.env = {{"LC_ALL", "C.UTF-8"}};
    const auto start = std::chrono::steady_clock::now();
    Running run(exe, options);
    Measured measured;
    while (!run.Exited()) {
      measured.peakRssKiB = std::max(measured.peakRssKiB, HighWaterKiB(run.ProcDir(), exe));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    measured.result = run.Wait();
    measured.seconds = Seconds(std::chrono::steady_clock::now() - start);
    return measured;
  }

  // Exact output without printing megabytes on a failure: the first line that differs.
  static void ExpectSameLines(const std::string& actual, const std::string& expected) {
    if (actual == expected) return;
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    const std::size_t newline = at == 0 ? std::string::npos : expected.rfind('\n', at - 1);
    const std::size_t lineStart = newline == std::string::npos ? 0 : newline + 1;
    ADD_FAILURE() << "output differs at byte " << at << "; expected line \""
                  << expected.substr(lineStart, expected.find('\n', lineStart) - lineStart)
                  << "\", got \""
                  << actual.substr(lineStart, actual.find('\n', lineStart) - lineStart) << "\"";
  }

  CheckerFolder FFolder;
  std::vector<std::string> FPaths;
  std::vector<std::string> FDigests;
};

void Report(const char* what, int entries, const Measured& m) {
  std::printf("%-22s %7d entries: %6.2f s, peak RSS %7ld KiB\n", what, entries, m.seconds,
              m.peakRssKiB);
}

TEST_F(Scale, HundredThousandEntriesInOneRunSlow) {
  WriteList(1);
  const Measured one = Run();
  ASSERT_EQ(one.result.exitCode, 0);

  WriteList(kSmallList);
  const Measured small = Run();
  EXPECT_EQ(small.result.exitCode, 0);
  ExpectSameLines(small.result.out, ExpectedOutput(kSmallList));

  WriteList(kEntries);
  const Measured large = Run();
  EXPECT_EQ(large.result.exitCode, 0);
  EXPECT_EQ(large.result.err, "");
  ExpectSameLines(large.result.out, ExpectedOutput(kEntries));

  const Measured quiet = Run({"-off"});
  EXPECT_EQ(quiet.result.exitCode, 0);
  EXPECT_EQ(quiet.result.out, "");

  Report("one entry", 1, one);
  Report("printing", kSmallList, small);
  Report("printing", kEntries, large);
  Report("quiet (-off)", kEntries, quiet);

  // Memory beyond what a one-entry run needs, per entry: for the record.
  const long largeGrowth = large.peakRssKiB - one.peakRssKiB;
  std::printf("growth over one entry: %ld KiB for %d, %ld KiB for %d (%.0f bytes per entry)\n",
              small.peakRssKiB - one.peakRssKiB, kSmallList, largeGrowth, kEntries,
              static_cast<double>(largeGrowth) * 1024.0 / kEntries);
  if (kSanitized) {
    // The sanitizer's shadow memory and quarantine hold memory back: the figures say little.
    return;
  }
  // Runs this long are always sampled.
  ASSERT_GT(small.peakRssKiB, 0);
  ASSERT_GT(large.peakRssKiB, 0);
  // Linear growth from 10,000 to 100,000 entries adds nine times what the 10,000 entries
  // take, which is less than the small run's whole peak; a step that grows with the square
  // of the list would add ninety-nine times. The bound lies well above the first, well below
  // the second.
  EXPECT_LE(large.peakRssKiB - small.peakRssKiB, 20 * small.peakRssKiB);
  // An entry's own text is under a hundred bytes; 4 KiB per entry is far beyond it.
  EXPECT_LE(large.peakRssKiB, 4L * kEntries);
}

}  // namespace
}  // namespace tressik::test
