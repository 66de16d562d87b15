#pragma once

#include <string>
#include <vector>

#include "StringList.h"

namespace tressik {

// After a walk in which every entry was "Ok": sets the last-write time of randomly drawn
// entries (never the last one) to the current time. The count comes from the switch
// named by "r" among args (the arguments after the program's name). Raises the path
// errors of CheckRefreshPath; writes nothing to standard output.
void RefreshLastWriteTimes(const TStringList& hashList, const std::vector<std::u16string>& args);

}  // namespace tressik
