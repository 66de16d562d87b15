#include "ErrorReport.h"

#include <new>

#include "Console.h"
#include "Errors.h"
#include "ExitCodes.h"
#include "Messages.h"
#include "Platform.h"
#include "Utf8.h"

namespace tressik {

TErrorDescription DescribeError(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const Exception& e) {
    return {e.ClassName(), e.Message()};
  } catch (const std::bad_alloc&) {
    return {u"EOutOfMemory", std::u16string(kOutOfMemoryText)};
  } catch (const std::exception& e) {
    return {u"Exception", DecodeUtf8Lenient(e.what())};
  } catch (...) {
    return {u"Exception", u"Unknown error"};
  }
}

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
