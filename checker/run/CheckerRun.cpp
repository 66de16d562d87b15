#include "CheckerRun.h"

#include <optional>

#include "CheckerState.h"
#include "Console.h"
#include "DigestAhead.h"
#include "EntryReport.h"
#include "ErrorReport.h"
#include "Errors.h"
#include "ExitCodes.h"
#include "HashListLocation.h"
#include "Md5KernelChoice.h"
#include "Messages.h"
#include "Platform.h"
#include "Refresh.h"
#include "Switches.h"

namespace tressik {

namespace {

// The walk, with a thread per processor digesting ahead of it in the kernel's lanes.
// Every digest has ended and every file is closed when this returns, so the refresh never
// meets one of our own.
// Returns the exit code of the first problem: the walk ends there, or, for a complete
// report, goes on to the last entry.
std::optional<int> CheckEntries(bool completeReport, TMd5Kernel kernel, TRefreshDraws& draws) {
  TEntryReport report(completeReport, draws);
  TDigestAhead digests(
      HashList.Count(), [](int i, std::u16string& path) { HashList.NameInto(i, path); },
      platform::UsableProcessors(), kernel);
  digests.Walk(report);
  // The last line goes out before the digests still under way are waited for.
  StdOut().Flush();
  return report.FirstProblem();
}

// Written whatever the switches say: a script that silenced the run still learns that
// there was nothing to check. When even this message is lost, the run says so the way
// every run whose output was lost does: the reason on standard error and exit code 1.
int ReportListNotFound() {
  try {
    StdOut().Write(ListNotFoundMessage(IniFileName));
    StdOut().WriteLineEnd();
    StdOut().Flush();
  } catch (const EInOutError&) {
    ReportLastResort(std::current_exception());
    return kExitReportFailed;
  }
  return kExitListNotFound;
}

int CheckHashList(const std::vector<std::u16string>& args) {
  std::u16string ownPath;
  if (const platform::OsError error = platform::OwnProgramPath(ownPath); error != platform::kOk) {
    // Without its own path the checker has no list: the current folder is no stand-in (a
    // list planted there would be checked instead). Like a missing list, this is reported
    // whatever the switches say: a silenced script must still learn that nothing was
    // checked.
    Verbose = true;
    throw EOSError(std::u16string(kNoOwnPathText) + platform::ErrorText(error));
  }
  IniFileName = ChangeExtensionTo(ownPath, kCheckerListEnding);
  HashList = TStringList();
  if (!platform::FileExists(IniFileName)) return ReportListNotFound();
  Verbose = !(HasSwitch(args, u"/off") || HasSwitch(args, u"-off"));
  // A complete report: every entry is checked, each problem reported on its own line.
  const bool completeReport = HasSwitch(args, u"/all") || HasSwitch(args, u"-all");
  const TMd5Kernel kernel = ChosenMd5Kernel();
  HashList.LoadFromFile(IniFileName);
  // The refresh's entries are drawn before the walk, so the walk keeps their files alone.
  TRefreshDraws draws(HashList.Count(), args);
  if (const std::optional<int> code = CheckEntries(completeReport, kernel, draws)) return *code;
  RefreshLastWriteTimes(HashList, draws);
  return kExitOk;
}

// The list is released when the run ends, whichever way it ends.
struct THashListRelease {
  ~THashListRelease() { HashList = TStringList(); }
};

}  // namespace

int RunChecker(const std::vector<std::u16string>& args) {
  Verbose = false;
  const THashListRelease release;
  try {
    const int code = CheckHashList(args);
    // Redirected output is still held here; losing it is an error like any other.
    StdOut().Flush();
    return code;
  } catch (...) {
    return ReportError(std::current_exception());
  }
}

int TressikMain() {
  // Before anything else: the locale decides how arguments, names and output convert,
  // and a failed write must come back as an error rather than a signal.
  platform::InitProcess();
  std::vector<std::u16string> args;
  try {
    args = platform::ProgramArguments();
  } catch (...) {
    return ReportError(std::current_exception());
  }
  return RunChecker(args);
}

}  // namespace tressik
