#include "EntryReport.h"

#include "CheckerState.h"
#include "Console.h"
#include "ErrorReport.h"
#include "ExitCodes.h"
#include "Messages.h"

namespace tressik {

// A silenced run writes no head, so it reads no name for one either.
void TEntryReport::Begin(int index) {
  if (!Verbose) return;
  HashList.NameInto(index, FHead);
  FHead += kEntryArrow;
  WriteMsg(FHead, false);
}

bool TEntryReport::Decide(int index, const TDigestAhead::TTake& take) {
  const std::optional<int> code = Verdict(index, take);
  if (!code) return true;
  if (!FFirstProblem) FFirstProblem = code;
  return FCompleteReport;
}

// Redirected output is held until here: the lines decided so far go out before the walk
// waits for a file, however long that takes.
void TEntryReport::Idle() {
  StdOut().Flush();
}

// The verdict that completes the entry's line; the exit code of its problem, or nothing
// when it is "Ok", whose file is then kept when the refresh draws the entry.
std::optional<int> TEntryReport::Verdict(int index, const TDigestAhead::TTake& take) {
  // The existence test and the digest share one open: a missing file gives no digest. The
  // digest may have been made ahead; its error, if any, is raised only now.
  std::optional<TFileDigest> digest;
  try {
    digest = take();
  } catch (...) {
    if (!FCompleteReport) throw;
    WriteErrorReport(std::current_exception());
    return kExitError;
  }
  if (!digest) {
    WriteMsg(kFileNotFoundText, true);
    return kExitFileNotFound;
  }
  HashList.ValueInto(index, FListed);
  if (FListed != digest->text) {
    WriteMsg(kSumMismatchText, true);
    return kExitMismatch;
  }
  if (FDraws.Drawn(index)) FDraws.Keep(index, digest->file);
  WriteMsg(kOkText, true);
  return std::nullopt;
}

}  // namespace tressik
