/*
 * Reads and sets file times through stat and utimensat, and checks a modification time against
 * wall-clock readings taken around a run. A failed stat or utimensat throws with the path and the
 * errno text.
 */
#include "FileTimes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace tressik::test {

namespace {
[[noreturn]] void Fail(const char* what, const std::string& path) {
  throw std::runtime_error(std::string(what) + " " + path + ": " + std::strerror(errno));
}
}  // namespace

FileTimes GetFileTimes(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) Fail("stat", path);
  return {info.st_atim.tv_sec, info.st_atim.tv_nsec, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

void SetFileTimes(const std::string& path, const FileTimes& times) {
  // utimensat expects the access time first, then the modification time.
  struct timespec both[2];
  both[0].tv_sec = static_cast<time_t>(times.atimeSec);
  both[0].tv_nsec = static_cast<long>(times.atimeNsec);
  both[1].tv_sec = static_cast<time_t>(times.mtimeSec);
  both[1].tv_nsec = static_cast<long>(times.mtimeNsec);
  if (utimensat(AT_FDCWD, path.c_str(), both, 0) != 0) Fail("utimensat", path);
}

int64_t WallClockNanos() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void ExpectModifiedDuring(const std::string& path, int64_t startNanos, int64_t endNanos) {
  const FileTimes times = GetFileTimes(path);
  EXPECT_EQ(times.mtimeNsec % 1000000, 0) << path;
  // The start is rounded down to its millisecond, because a time cut to milliseconds can lie
  // before it: a start of 1234567890 ns allows 1234000000. The end needs no rounding, as cutting
  // only lowers a time.
  EXPECT_GE(times.MtimeNanos(), startNanos / 1000000 * 1000000) << path;
  EXPECT_LE(times.MtimeNanos(), endNanos) << path;
}

}  // namespace tressik::test
