#pragma once
// What each host's platform files supply to the host-independent part of the seam
// (PlatformShared.cpp). Not for callers of Platform.h: they use ErrorText.

#include <string>

#include "Platform.h"

namespace tressik::platform {

// The text for a code the host's own error texts describe: the OS's codes, and
// kSharingViolation, which is the system's sharing failure wherever the system has a text
// for it. ErrorText answers the other codes of ours itself.
std::u16string SystemErrorText(OsError error);

}  // namespace tressik::platform
