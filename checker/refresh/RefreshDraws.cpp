#include "RefreshDraws.h"

#include <algorithm>

#include "Refresh.h"
#include "SwitchValue.h"

namespace tressik {

namespace {
// The count's text when the command line gives none.
constexpr std::u16string_view kDefaultCountText = u"2";
}  // namespace

TRefreshDraws::TRefreshDraws(int entryCount, const std::vector<std::u16string>& args,
                             const std::function<uint32_t()>& readSeed)
    : FEntryCount(entryCount) {
  // The refresh's working text: the count as the command line gives it.
  std::u16string ParamValue = GetSwitchValue(args, u"r");
  if (ParamValue.empty()) ParamValue = std::u16string(kDefaultCountText);
  const int32_t refreshCount = RefreshCountOf(ParamValue);
  // Seeded on every run, also when nothing is drawn.
  FSeed = readSeed();
  FDraws = RefreshDrawCount(refreshCount, entryCount);
  // The last entry is outside the range: it is never refreshed.
  FRange = static_cast<uint32_t>(std::max(entryCount - 1, 0));
  // No more draws than entries: the indexes drawn never take more room than the list's
  // own entries.
  FDrawn.reserve(static_cast<std::size_t>(FDraws));
  ForEachDraw([this](int index) { FDrawn.push_back(static_cast<uint32_t>(index)); });
  std::sort(FDrawn.begin(), FDrawn.end());
  FDrawn.erase(std::unique(FDrawn.begin(), FDrawn.end()), FDrawn.end());
  FDrawn.shrink_to_fit();
  FFiles.resize(FDrawn.size());
}

std::optional<std::size_t> TRefreshDraws::SlotOf(int index) const {
  if (index < 0) return std::nullopt;
  const auto at = std::lower_bound(FDrawn.begin(), FDrawn.end(), static_cast<uint32_t>(index));
  if (at == FDrawn.end() || *at != static_cast<uint32_t>(index)) return std::nullopt;
  return static_cast<std::size_t>(at - FDrawn.begin());
}

bool TRefreshDraws::Drawn(int index) const {
  return SlotOf(index).has_value();
}

void TRefreshDraws::Keep(int index, const platform::FileId& file) {
  if (const std::optional<std::size_t> slot = SlotOf(index)) FFiles[*slot] = file;
}

std::optional<platform::FileId> TRefreshDraws::KeptFile(int index) const {
  const std::optional<std::size_t> slot = SlotOf(index);
  return slot ? FFiles[*slot] : std::nullopt;
}

}  // namespace tressik
