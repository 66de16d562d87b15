#pragma once
// The checker's report of each entry: its head, the verdict that completes its line, and
// the exit code of the first problem. Lines reach the output as soon as the walk is about
// to wait, so a pipe, a file or the journal sees each verdict when it is known.

#include <optional>
#include <string>

#include "DigestAhead.h"
#include "Refresh.h"

namespace tressik {

class TEntryReport final : public TDigestAhead::TReporting {
 public:
  // completeReport: every entry is decided, each problem on its line, and an entry's error
  // completes its line too; otherwise the first problem ends the walk, and an entry's
  // error the run. draws keeps the file each "Ok" entry read that the refresh draws.
  TEntryReport(bool completeReport, TRefreshDraws& draws)
      : FCompleteReport(completeReport), FDraws(draws) {}

  void Begin(int index) override;
  bool Decide(int index, const TDigestAhead::TTake& take) override;
  void Idle() override;

  // The exit code of the first problem, or nothing when every entry was "Ok".
  std::optional<int> FirstProblem() const { return FFirstProblem; }

 private:
  std::optional<int> Verdict(int index, const TDigestAhead::TTake& take);

  const bool FCompleteReport;
  TRefreshDraws& FDraws;
  std::optional<int> FFirstProblem;
  // Room for an entry's head and its listed digest text, reused from entry to entry.
  std::u16string FHead;
  std::u16string FListed;
};

}  // namespace tressik
