#pragma once
// The window's session, the same whatever toolkit draws the window: the one TFormUi that
// the handlers talk to (every box and the file dialog with the busy cursor down, every
// digest under it, through TBusyKeeper), the gate that lets one handler run at a time, and
// what a close request and a log-off decide. A shell brings its primitives (TFormShell,
// its event loop, its busy cursor and its list box) and forwards its events here: the first
// show, a click, a close request, a log-off's query.

#include <exception>
#include <functional>
#include <string>

#include "BusyKeeper.h"
#include "FormControls.h"
#include "FormServices.h"
#include "FormShell.h"
#include "FormUi.h"
#include "ListBoxLines.h"
#include "UMainHandlers.h"

namespace tressik::admin {

class TFormSession {
 public:
  // shell, windowLoop, cursor and lines outlive the session; title: the title of the
  // information and error boxes (BoxTitle).
  TFormSession(TFormShell& shell, TWindowLoop& windowLoop, TBusyCursor& cursor,
               TListBoxLines& lines, TFormServices services, std::u16string title);
  TFormSession(const TFormSession&) = delete;
  TFormSession& operator=(const TFormSession&) = delete;

  // FormShow, before the window is first drawn: an error box comes before the window.
  void FormShow();
  // A click on one of the five buttons; ignored while a handler runs, whatever route the
  // click took (a question or a digest is open).
  void Click(TControl button);
  // Any close request (the close box, Alt+F4, "Close"): true when the window may go. While
  // a handler runs it is refused at once, and the person can ask again afterwards;
  // otherwise the close question decides (false on Cancel, or a failed save on Yes).
  bool CloseRequested();
  // A log-off or shutdown asks whether it may go ahead (true). Without unsaved changes it
  // may; in the middle of a handler it cannot be asked about and is refused; mayAsk tells
  // whether the system lets the window ask now (called only then), and when it does not,
  // the log-off goes ahead unasked; otherwise the close question decides.
  bool EndSessionQuery(const std::function<bool()>& mayAsk);
  // An error that reached the shell outside every handler: shown in the error box.
  void ShowError(std::exception_ptr error) noexcept;

  bool HandlerRunning() const { return FHandlerRunning; }
  // True while the busy cursor is up (a shell whose controls set their own cursor keeps
  // it over them meanwhile).
  bool BusyCursorUp() const { return FBusy.CursorUp(); }
  const std::u16string& Title() const { return FUi.Title(); }
  TForm1Handlers& Handlers() { return FHandlers; }

 private:
  // The handlers' TFormUi over the shell's primitives and the busy keeper.
  class TSessionUi : public TFormUi {
   public:
    TSessionUi(TFormShell& shell, TBusyKeeper& busy, std::u16string title)
        : FShell(shell), FBusy(busy), FTitle(std::move(title)) {}

    using TFormUi::AskYesNo;
    bool AskYesNo(std::u16string_view text, TDefaultAnswer byDefault) override;
    TAnswer AskYesNoCancel(std::u16string_view text) override;
    void ShowInfo(std::u16string_view text) override;
    void ShowError(std::u16string_view text) override;
    std::optional<std::u16string> PickFile() override;
    TReadCounter& BeginRead(std::u16string_view name, int entry, int entries) override {
      return FBusy.BeginRead(name, entry, entries);
    }
    void RunBusy(const std::function<void()>& work) override { FBusy.RunBusy(work); }
    // On the window's thread, with no hand-off; in a stretch the window's loop still
    // turns once it has gone a while without (input dropped).
    void RunBusyBrief(const std::function<void()>& work) override { FBusy.RunBusyBrief(work); }
    void BeginBusyStretch() override { FBusy.BeginStretch(); }
    void EndBusyStretch() override { FBusy.EndStretch(); }
    void RequestClose() override { FShell.RequestClose(); }

    const std::u16string& Title() const { return FTitle; }

   private:
    TAnswer ShowBox(TBoxKind kind, std::u16string_view title, std::u16string_view text,
                    TAnswer defaultAnswer = TAnswer::kYes);

    TFormShell& FShell;
    TBusyKeeper& FBusy;
    std::u16string FTitle;
  };

  // Runs one handler guarded, unless another runs; false when it did not end normally.
  bool RunHandler(const std::function<void()>& handler);
  // The close question; false keeps the window.
  bool CloseQuery();

  TBusyKeeper FBusy;
  TSessionUi FUi;  // after the keeper it uses
  TForm1Handlers FHandlers;
  bool FHandlerRunning = false;
};

}  // namespace tressik::admin
