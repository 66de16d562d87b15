#include "RefreshRandom.h"

namespace tressik {

uint32_t TRefreshRandom::Next(uint32_t range) {
  FSeed = NextRefreshSeed(FSeed);
  return ScaleToRange(FSeed, range);
}

}  // namespace tressik
