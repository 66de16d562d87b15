#include "ErrorReport.h"

#include "Console.h"
#include "ExitCodes.h"
#include "Messages.h"
#include "Platform.h"

namespace tressik {

int ReportError(std::exception_ptr error) {
  try {
    const TErrorDescription report = DescribeError(error);
    WriteMsg(report.kind + u": " + report.message, true);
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
    platform::WriteStdErr(platform::EncodeLocale(u"Tressik: " + report.kind + u": " +
                                                 report.message + std::u16string(kLineEnd)));
  } catch (...) {
    // Nothing is left to report through.
    platform::WriteStdErr("Tressik: error report failed\n");
  }
}

}  // namespace tressik
