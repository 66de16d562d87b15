#include "WorkProgress.h"

#include <algorithm>
#include <string>

namespace tressik::admin {

int TProgressReport::Percent() const {
  if (size <= 0) return 0;
  return static_cast<int>(std::clamp<std::int64_t>(done * 100 / size, 0, 100));
}

namespace {

std::u16string Number(int value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace

TReadCounter& TWorkProgress::BeginRead(std::u16string_view name, int entry, int entries) {
  FText.clear();
  if (entries > 0) FText = u"entry " + Number(entry) + u" of " + Number(entries) + u": ";
  FNameAt = FText.size();
  FText += name;
  FCounter.done.store(0, std::memory_order_relaxed);
  FCounter.size.store(-1, std::memory_order_relaxed);
  FReading = true;
  return FCounter;
}

std::optional<TProgressReport> TWorkProgress::Report(TClock::time_point now) const {
  if (!FReading || now - FSince < kShowAfter) return std::nullopt;
  TProgressReport report;
  report.text = FText;
  report.nameAt = FNameAt;
  report.done = FCounter.done.load(std::memory_order_relaxed);
  report.size = FCounter.size.load(std::memory_order_relaxed);
  return report;
}

}  // namespace tressik::admin
