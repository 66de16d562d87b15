#include "Refresh.h"

#include <algorithm>

#include "Platform.h"
#include "RefreshNumber.h"
#include "RefreshPath.h"
#include "RefreshRandom.h"
#include "SwitchValue.h"

namespace tressik {

namespace {
// The count's text when the command line gives none.
constexpr std::u16string_view kDefaultCountText = u"2";
}  // namespace

int32_t RefreshCountOf(std::u16string_view switchValue) {
  // A missing value and one that is no number both mean the default, without a message.
  return ReadNumber(switchValue).value_or(kDefaultRefreshCount);
}

int32_t RefreshDrawCount(int32_t refreshCount, int entryCount) {
  const int64_t drawable = static_cast<int64_t>(entryCount) - 1;
  return static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(refreshCount, drawable)));
}

void SetFileLastWrite(std::u16string_view path, int64_t unixMillis,
                      const platform::FileId& digested) {
  platform::SetLastWriteTime(path, unixMillis, digested);
}

void RefreshLastWriteTimes(const TStringList& hashList, const std::vector<std::u16string>& args,
                           const TDigestedFiles& digested,
                           const std::function<uint32_t()>& readSeed) {
  // The refresh's working text: the count as the command line gives it, then the path
  // of each drawn entry in turn.
  std::u16string ParamValue = GetSwitchValue(args, u"r");
  if (ParamValue.empty()) ParamValue = std::u16string(kDefaultCountText);
  const int32_t refreshCount = RefreshCountOf(ParamValue);

  // Seeded on every run, also when nothing is drawn, so that a run's draws depend only on
  // the moment it reached this point.
  TRefreshRandom random(readSeed());
  const int32_t draws = RefreshDrawCount(refreshCount, hashList.Count());
  // The last entry is outside the range: it is never refreshed.
  const auto range = static_cast<uint32_t>(std::max(hashList.Count() - 1, 0));
  for (int32_t i = 0; i < draws; ++i) {
    const auto index = static_cast<std::size_t>(random.Next(range));
    ParamValue = hashList.Names(static_cast<int>(index));
    // The time is taken before the checks, so a file gets the moment it was drawn.
    const int64_t now = platform::CurrentTimeMillis();
    // A failing check ends the refresh and the run; times already set stay set.
    CheckRefreshPath(ParamValue);
    // An entry the walk did not digest has no file whose time it could set.
    if (index < digested.size()) SetFileLastWrite(ParamValue, now, digested[index]);
  }
}

void RefreshLastWriteTimes(const TStringList& hashList, const std::vector<std::u16string>& args,
                           const TDigestedFiles& digested) {
  RefreshLastWriteTimes(hashList, args, digested, platform::HighResolutionCounter);
}

}  // namespace tressik
