#pragma once
// A file's access and modification times to the nanosecond, read and set directly with the
// OS, so that tests can stage times and check what the code under test changed without
// going through the code under test.

#include <cstdint>
#include <string>

namespace tressik::test {

struct FileTimes {
  int64_t atimeSec = 0;
  int64_t atimeNsec = 0;
  int64_t mtimeSec = 0;
  int64_t mtimeNsec = 0;
  bool operator==(const FileTimes&) const = default;
  int64_t MtimeNanos() const { return mtimeSec * 1000000000 + mtimeNsec; }
};

// Links followed. Both throw std::runtime_error with the OS's text on failure.
FileTimes GetFileTimes(const std::string& path);
void SetFileTimes(const std::string& path, const FileTimes& times);

// The system clock now, in nanoseconds since the epoch.
int64_t WallClockNanos();

// Expects a modification time set by the system during a run that lasted from startNanos
// to endNanos on the wall clock: whole milliseconds (the system sets times to the
// millisecond), not before the millisecond the run started in, not after its end.
void ExpectModifiedDuring(const std::string& path, int64_t startNanos, int64_t endNanos);

}  // namespace tressik::test
