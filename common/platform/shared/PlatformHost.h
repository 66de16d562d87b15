#pragma once
// What each host's platform files supply to the host-independent part of the seam
// (PlatformShared.cpp). Not for callers of Platform.h: they use ErrorText.

#include <cstdint>
#include <string>
#include <string_view>

#include "Platform.h"

namespace tressik::platform {

// The text for a code the host's own error texts describe: the OS's codes, and
// kSharingViolation, which is the system's sharing failure wherever the system has a text
// for it. ErrorText answers the other codes of ours itself.
std::u16string SystemErrorText(OsError error);

// The characters after which a path's next name begins: "/" on Linux; "\" and the drive's
// ":" on Windows, where "/" plays no part. NameStart and ExtensionStart split by them.
std::u16string_view NameSeparators();

// A save writes its temporary file beside the target, named the target's name followed by
// this suffix: ".tmp<process>-<attempt>", ASCII on every host.
std::string SaveTempSuffix(uint64_t process, unsigned attempt);
// Whether what follows a target's name is a suffix SaveTempSuffix makes, for any process
// and attempt: the names a save of that target may have left.
bool IsSaveTempSuffix(std::string_view suffix);

}  // namespace tressik::platform
