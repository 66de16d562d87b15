#pragma once
// Everything the handlers ask of the person at the window: questions, messages, the file
// pick, the busy cursor and the close request. The window's session (FormSession.h)
// implements it over its toolkit's boxes and dialog; a test replaces it with scripted
// answers, so the handlers' decisions can be checked without a single widget.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "WorkProgress.h"

namespace tressik::admin {

enum class TAnswer { kYes, kNo, kCancel };

// The answer Enter gives to a Yes/No question: Yes in the questions of editing and
// verification; No where Yes would write over what another program wrote, so that a
// hurried Enter never does.
enum class TDefaultAnswer { kYes, kNo };

class TFormUi {
 public:
  virtual ~TFormUi() = default;

  // "Confirm" with "&Yes" and "&No": true only for Yes (No, Esc and the close box are No).
  // Yes is the default button.
  bool AskYesNo(std::u16string_view text) { return AskYesNo(text, TDefaultAnswer::kYes); }
  // The same with byDefault as the default button.
  virtual bool AskYesNo(std::u16string_view text, TDefaultAnswer byDefault) = 0;
  // The same with "Cancel" as well; Esc and the close box are Cancel.
  virtual TAnswer AskYesNoCancel(std::u16string_view text) = 0;
  // The information box: the application title, no icon, "OK".
  virtual void ShowInfo(std::u16string_view text) = 0;
  // The error box: the application title, the error icon, "OK"; text as it is shown.
  virtual void ShowError(std::u16string_view text) = 0;
  // The file-open dialog: the picked file's full path, or nothing when cancelled.
  virtual std::optional<std::u16string> PickFile() = 0;
  // Before a digest runs busy: the file it reads, and its entry (from 1) of entries in a
  // verification pass (entries 0 outside one); the window shows them when the work takes
  // long. The digest publishes how far it has read into the counter.
  virtual TReadCounter& BeginRead(std::u16string_view name, int entry, int entries) = 0;
  // Runs work under the busy cursor, restored on every path; work's error passes on.
  virtual void RunBusy(const std::function<void()>& work) = 0;
  // The same for work known to end within a moment (the digest of a file too small to
  // need more than one read): a window that hands work to a worker thread may run this on
  // its own thread instead, where the hand-off would cost more than the work. The window
  // neither repaints nor answers meanwhile, so a read that stalls blocks it for as long.
  virtual void RunBusyBrief(const std::function<void()>& work) = 0;
  // A stretch of many RunBusy calls in a row (a verification pass): the window may keep
  // the busy cursor up from one to the next, where putting it down and up again per file
  // would cost more than a small file's digest and make it flicker. It is down again
  // whenever a question or message shows, and when the stretch ends. Use TBusyStretch.
  virtual void BeginBusyStretch() = 0;
  virtual void EndBusyStretch() = 0;
  // The same close request as the title bar's close box.
  virtual void RequestClose() = 0;
};

// Holds a busy stretch of ui from construction to destruction.
class TBusyStretch {
 public:
  explicit TBusyStretch(TFormUi& ui) : FUi(ui) { FUi.BeginBusyStretch(); }
  ~TBusyStretch() { FUi.EndBusyStretch(); }
  TBusyStretch(const TBusyStretch&) = delete;
  TBusyStretch& operator=(const TBusyStretch&) = delete;

 private:
  TFormUi& FUi;
};

}  // namespace tressik::admin
