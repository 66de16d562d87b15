#pragma once
// The one place where the checker's errors end: a report line "<kind>: <message>" and
// exit code 255, or, when even that line cannot be written, a last-resort report on the
// standard error stream and exit code 1.

#include <exception>

#include "ErrorDescription.h"

namespace tressik {

// Writes the report line "<kind>: <message>" through WriteMsg, completing the line that
// an entry's head began, if any. Raises EInOutError when the output cannot be written.
void WriteErrorReport(std::exception_ptr error);

// Writes the report line (silenced by the quiet switches like every other message) and
// flushes standard output. Returns the run's exit code: 255, or 1 when the report could
// not be written.
int ReportError(std::exception_ptr error);

// "Tressik: <kind>: <message>" on the standard error stream; never raises.
void ReportLastResort(std::exception_ptr error) noexcept;

}  // namespace tressik
