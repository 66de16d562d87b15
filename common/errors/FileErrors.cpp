/*
 * Expands the path, takes the system's text for the error the caller passes in, and throws both as
 * one message.
 */
#include "FileErrors.h"

#include "Errors.h"

namespace tressik {

void RaiseOpenError(std::u16string_view path, platform::OsError error) {
  throw EFOpenError(CannotOpenMessage(platform::ExpandFileName(path), platform::ErrorText(error)));
}

void RaiseCreateError(std::u16string_view path, platform::OsError error) {
  throw EFCreateError(
      CannotCreateMessage(platform::ExpandFileName(path), platform::ErrorText(error)));
}

}  // namespace tressik
