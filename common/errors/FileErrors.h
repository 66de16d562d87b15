#pragma once
// The one place that turns a failed open or create of a named file into its error, so the
// message form "Cannot open file "<full path>". <OS text>" is written once.

#include <string_view>

#include "Platform.h"

namespace tressik {

// Raises EFOpenError "Cannot open file "<full path>". <the OS text for error>".
[[noreturn]] void RaiseOpenError(std::u16string_view path, platform::OsError error);
// Raises EFCreateError "Cannot create file "<full path>". <the OS text for error>".
[[noreturn]] void RaiseCreateError(std::u16string_view path, platform::OsError error);

}  // namespace tressik
