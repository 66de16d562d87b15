#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform.h"
#include "RefreshDraws.h"
#include "StringList.h"

namespace tressik {

// After a walk in which every entry was "Ok": sets the last-write time of the entries that
// draws drew (never the last one) to the current time, each only when its path still
// leads to the file its digest read, the one kept in draws. Raises the path errors of
// CheckRefreshPath; writes nothing to standard output.
void RefreshLastWriteTimes(const TStringList& hashList, const TRefreshDraws& draws);

// The count a missing or unreadable switch value gives.
inline constexpr int32_t kDefaultRefreshCount = 2;

// The refresh count the arguments ask for: the value of the switch named by "r" read as a
// number, or kDefaultRefreshCount.
int32_t RefreshCountOf(std::u16string_view switchValue);

// How many entries a list of entryCount entries gives for refreshCount: never more than
// entryCount - 1 (the last entry is never drawn), never less than 0.
int32_t RefreshDrawCount(int32_t refreshCount, int entryCount);

// Sets the file's last-write time to unixMillis (milliseconds since the epoch, UTC) when
// path still leads to the file digested; passes silently over a path that now leads to
// another file or to no regular file, a file it may not write, one another process holds,
// or one that is gone.
void SetFileLastWrite(std::u16string_view path, int64_t unixMillis,
                      const platform::FileId& digested);

}  // namespace tressik
