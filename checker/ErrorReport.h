#pragma once
// The one place where the checker's errors end: a report line "<kind>: <message>" and
// exit code 255, or, when even that line cannot be written, a last-resort report on the
// standard error stream and exit code 1.

#include <exception>
#include <string>

namespace tressik {

struct TErrorDescription {
  std::u16string kind;
  std::u16string message;
};

// Class name and message of any error that can reach the top of the run. Running out of
// memory is EOutOfMemory "Out of memory"; an error from outside the system's own classes
// is reported under the root class name "Exception".
TErrorDescription DescribeError(std::exception_ptr error);

// Writes the report line (silenced by the quiet switches like every other message) and
// flushes standard output. Returns the run's exit code: 255, or 1 when the report could
// not be written.
int ReportError(std::exception_ptr error);

// "Tressik: <kind>: <message>" on the standard error stream; never raises.
void ReportLastResort(std::exception_ptr error) noexcept;

}  // namespace tressik
