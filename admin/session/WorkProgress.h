#pragma once
// What the window shows while long work runs: the file being read, in a verification pass
// which entry of how many, and how far the read has come. The worker publishes its bytes
// with one relaxed store per piece read; the window's thread reads them when its loop
// turns. Nothing shows until the work has gone on for about a second, so that short
// digests never flicker the bar.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tressik::admin {

// What a digest has read of its file so far, written by the thread that reads it.
struct TReadCounter {
  std::atomic<std::int64_t> done{0};
  std::atomic<std::int64_t> size{-1};  // -1 while the file's size is unknown
};

// One look at the work, as the progress area shows it.
struct TProgressReport {
  std::u16string text;     // the file's name, in a pass after "entry N of M: "
  std::size_t nameAt = 0;  // where the file's name starts in text
  std::int64_t done = 0;   // bytes read
  std::int64_t size = -1;  // -1: unknown, the bar only shows that work goes on
  int Percent() const;     // 0 to 100; 0 while the size is unknown
};

class TWorkProgress {
 public:
  using TClock = std::chrono::steady_clock;
  // How long work runs before the area shows it.
  static constexpr std::chrono::milliseconds kShowAfter{1000};
  // How often a shell looks at the work while it runs.
  static constexpr std::chrono::milliseconds kLookEvery{200};

  // On the window's thread: the work (re)starts now, after a rest or a box.
  void Start(TClock::time_point now) { FSince = now; }
  // On the window's thread, before a digest: which file, and its entry (from 1) of
  // entries in a pass (entries 0 outside one). The counter is the digest's to publish
  // into; it starts at nothing read.
  TReadCounter& BeginRead(std::u16string_view name, int entry, int entries);
  // On the window's thread: what the area shows now, nothing before the work has gone on
  // for kShowAfter (or before any read began).
  std::optional<TProgressReport> Report(TClock::time_point now) const;

 private:
  TReadCounter FCounter;
  std::u16string FText;
  std::size_t FNameAt = 0;
  bool FReading = false;
  TClock::time_point FSince;
};

}  // namespace tressik::admin
