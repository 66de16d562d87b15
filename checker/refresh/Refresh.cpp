#include "Refresh.h"

#include <algorithm>

#include "Platform.h"
#include "RefreshNumber.h"
#include "RefreshPath.h"

namespace tressik {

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

void RefreshLastWriteTimes(const TStringList& hashList, const TRefreshDraws& draws) {
  draws.ForEachDraw([&](int index) {
    // The refresh's working text: the path of each drawn entry in turn.
    const std::u16string ParamValue = hashList.Names(index);
    // The time is taken before the checks, so a file gets the moment it was drawn.
    const int64_t now = platform::CurrentTimeMillis();
    // A failing check ends the refresh and the run; times already set stay set.
    CheckRefreshPath(ParamValue);
    // An entry whose file the walk did not keep has no file whose time it could set.
    if (const std::optional<platform::FileId> file = draws.KeptFile(index)) {
      SetFileLastWrite(ParamValue, now, *file);
    }
  });
}

}  // namespace tressik
