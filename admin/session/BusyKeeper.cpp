#include "BusyKeeper.h"

namespace tressik::admin {

void TBusyKeeper::PutDown() {
  if (!FCursorUp) return;
  FCursorUp = false;
  if (FShell != nullptr) FShell->WatchProgress(nullptr);
  FCursor.Restore();
}

void TBusyKeeper::UnderBusyCursor(const std::function<void()>& run) {
  if (!FCursorUp) {
    FCursor.Show();
    FCursorUp = true;
    FProgress.Start(TWorkProgress::TClock::now());
    if (FShell != nullptr) FShell->WatchProgress(&FProgress);
  }
  // Down again on every path out (an error box may follow), unless a stretch keeps it up
  // for the next digest.
  struct TPutDown {
    TBusyKeeper& keeper;
    bool keepUp = false;
    ~TPutDown() {
      if (!keepUp) keeper.PutDown();
    }
  } putDown{*this};
  run();
  putDown.keepUp = FStretches > 0;
}

void TBusyKeeper::RunBusy(const std::function<void()>& work) {
  UnderBusyCursor([&] {
    if (FStretches == 0) {
      FRunner.Run(work);
    } else {
      FRunner.Run(work, FQuietSince);
    }
  });
}

void TBusyKeeper::RunBusyBrief(const std::function<void()>& work) {
  UnderBusyCursor([&] {
    work();
    if (FStretches > 0) FRunner.TurnLoopWhenDue(FQuietSince);
  });
}

void TBusyKeeper::BeginStretch() {
  if (FStretches++ == 0) FQuietSince = TBusyRunner::TClock::now();
}

void TBusyKeeper::EndStretch() {
  if (--FStretches == 0) PutDown();
}

}  // namespace tressik::admin
