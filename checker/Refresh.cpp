#include "Refresh.h"

namespace tressik {

void RefreshLastWriteTimes(const TStringList&, const std::vector<std::u16string>&) {}

}  // namespace tressik
