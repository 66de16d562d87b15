#pragma once
// The busy side of a window's TFormUi, the same whatever toolkit draws the window: the
// busy cursor up around every digest and down again on every path; in a stretch (a
// verification pass) kept up from one digest to the next and put down only before a box
// and at the stretch's end; the digests on the worker (TBusyRunner), with the window's
// loop turned in a stretch once it has gone a while without, a box's own loop counting as
// such a turn. A shell brings its toolkit's cursor and loop.

#include <functional>

#include "BusyRunner.h"
#include "FormShell.h"
#include "WindowLoop.h"
#include "WorkProgress.h"

namespace tressik::admin {

// The toolkit's busy cursor; Show and Restore come in pairs.
class TBusyCursor {
 public:
  virtual ~TBusyCursor() = default;
  // Puts up the busy cursor, remembering the one it replaces.
  virtual void Show() = 0;
  // Puts the remembered cursor back.
  virtual void Restore() = 0;
};

class TBusyKeeper {
 public:
  // windowLoop, cursor and shell outlive the keeper; shell, when given, shows the work's
  // progress while the cursor is up.
  TBusyKeeper(TWindowLoop& windowLoop, TBusyCursor& cursor, TFormShell* shell = nullptr)
      : FCursor(cursor), FShell(shell), FRunner(windowLoop) {}
  // The cursor down, should it still be up.
  ~TBusyKeeper() { PutDown(); }
  TBusyKeeper(const TBusyKeeper&) = delete;
  TBusyKeeper& operator=(const TBusyKeeper&) = delete;

  // TFormUi's BeginRead, RunBusy, RunBusyBrief, BeginBusyStretch and EndBusyStretch.
  TReadCounter& BeginRead(std::u16string_view name, int entry, int entries) {
    return FProgress.BeginRead(name, entry, entries);
  }
  void RunBusy(const std::function<void()>& work);
  void RunBusyBrief(const std::function<void()>& work);
  void BeginStretch();
  void EndStretch();
  // Around every box (use TBoxShown): the cursor down before it; after it the box's own
  // loop has turned the window's.
  void BeforeBox() { PutDown(); }
  void AfterBox() { FQuietSince = TBusyRunner::TClock::now(); }

  bool CursorUp() const { return FCursorUp; }

 private:
  void PutDown();
  // Runs run under the busy cursor, down again afterwards unless a stretch keeps it up.
  void UnderBusyCursor(const std::function<void()>& run);

  TBusyCursor& FCursor;
  TFormShell* FShell;
  // Counted from each time the cursor goes up: the start of work, or its resumption after
  // a box.
  TWorkProgress FProgress;
  TBusyRunner FRunner;
  bool FCursorUp = false;
  int FStretches = 0;  // open stretches
  // In a stretch: when the window's loop last turned (a box, or the runner).
  TBusyRunner::TClock::time_point FQuietSince;
};

// Holds a box's time on screen for a keeper, from construction to destruction.
class TBoxShown {
 public:
  explicit TBoxShown(TBusyKeeper& busy) : FBusy(busy) { FBusy.BeforeBox(); }
  ~TBoxShown() { FBusy.AfterBox(); }
  TBoxShown(const TBoxShown&) = delete;
  TBoxShown& operator=(const TBoxShown&) = delete;

 private:
  TBusyKeeper& FBusy;
};

}  // namespace tressik::admin
