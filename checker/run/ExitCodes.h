#pragma once

namespace tressik {

// What a calling script acts on.
inline constexpr int kExitOk = 0;            // every entry present and unchanged
inline constexpr int kExitMismatch = 1;      // a digest differs
inline constexpr int kExitFileNotFound = 2;  // a listed file is missing
inline constexpr int kExitListNotFound = 3;  // the hash list itself is missing
inline constexpr int kExitError = 255;       // any other error; the report line says which
inline constexpr int kExitReportFailed = 1;  // the report line itself could not be written

}  // namespace tressik
