#include "ErrorReport.h"

#include "Console.h"
#include "ExitCodes.h"
#include "Messages.h"
#include "Platform.h"

namespace tressik {

void WriteErrorReport(std::exception_ptr error) {
  const TErrorDescription report = DescribeError(error);
  WriteMsg(report.kind + u": " + report.message, true);
}

int ReportError(std::exception_ptr error) {
  try {
    WriteErrorReport(error);
    StdOut().Flush();
    return kExitError;
  } catch (...) {
    ReportLastResort(std::current_exception());
    return kExitReportFailed;
  }
}

void ReportLastResort(std::exception_ptr error) noexcept {
  try {
    const TErrorDescription report = DescribeError(error);
    platform::WriteStdErr(platform::EncodeConsoleText(u"Tressik: " + report.kind + u": " +
                                                      report.message +
                                                      std::u16string(platform::ConsoleLineEnd())));
  } catch (...) {
    // Nothing is left to report through. The line end is ASCII on every host and short
    // enough to need no allocation.
    const std::u16string_view lineEnd = platform::ConsoleLineEnd();
    platform::WriteStdErr("Tressik: error report failed");
    platform::WriteStdErr(std::string(lineEnd.begin(), lineEnd.end()));
  }
}

}  // namespace tressik
