#pragma once
// Stand-ins for the window's widgets and for the files, so that the handlers of TForm1
// run in a plain test: a list box on a string list, a person who answers from a script
// and writes down what was asked, and files whose digests and reads a test controls.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "BusyKeeper.h"
#include "FormServices.h"
#include "FormShell.h"
#include "FormUi.h"
#include "ListBoxLines.h"
#include "ListOracles.h"
#include "WindowLoop.h"

namespace tressik::admin::test {

// A list box whose lines are a string list; the selection follows its line through
// deletions of other lines and is gone with its own, as in a list box.
class TFakeListBox : public TListBoxLines {
 public:
  TFakeListBox() = default;
  explicit TFakeListBox(const std::vector<std::u16string>& lines, int selected = -1);

  const TStringList& Items() const override { return FItems; }
  void Replace(int i, std::u16string text) override { FItems.SetStrings(i, std::move(text)); }
  int Add(std::u16string text) override { return FItems.Add(std::move(text)); }
  void MakeVisible(int i) override { madeVisible.push_back(i); }
  void Delete(int i) override;
  int ItemIndex() const override { return FSelected; }
  void LoadFromFile(std::u16string_view path) override;
  void SaveToFile(std::u16string_view path) const override { FItems.SaveToFile(path); }

  void Select(int i) { FSelected = i; }
  // The lines scrolled into sight, in order.
  std::vector<int> madeVisible;
  std::vector<std::u16string> Lines() const { return ::tressik::test::LinesOf(FItems); }

 private:
  TStringList FItems;
  int FSelected = -1;
};

// Answers from queues and writes every exchange into Log() as UTF-8 text:
//   "YesNo: <text> -> Yes" ("YesNo (No by default): ..." for a question whose default
//   button is No), "YesNoCancel: <text> -> Cancel", "Info: <text>",
//   "Error: <text>", "Pick -> <path>" or "Pick -> cancelled", "Busy", "Idle", "Close".
// A question that the script does not answer is logged as "... -> UNSCRIPTED" and
// answered No, Cancel or cancelled. CR and LF in texts are logged as \r and \n.
class TScriptedUi : public TFormUi {
 public:
  std::deque<bool> yesNo;
  std::deque<TAnswer> yesNoCancel;
  std::deque<std::optional<std::u16string>> picks;

  using TFormUi::AskYesNo;
  bool AskYesNo(std::u16string_view text, TDefaultAnswer byDefault) override;
  TAnswer AskYesNoCancel(std::u16string_view text) override;
  void ShowInfo(std::u16string_view text) override;
  void ShowError(std::u16string_view text) override;
  std::optional<std::u16string> PickFile() override;
  void RunBusy(const std::function<void()>& work) override;
  // Logged as RunBusy is: the tables tell a digest's place by the reads they count.
  void RunBusyBrief(const std::function<void()>& work) override { RunBusy(work); }
  // The cursor's bookkeeping through a stretch is TBusyKeeper's, tested on its own.
  void BeginBusyStretch() override {}
  void EndBusyStretch() override {}
  void RequestClose() override;

  const std::vector<std::string>& Log() const { return FLog; }
  // Exchanges other than the busy cursor's, for tables that care about the questions.
  std::vector<std::string> Dialog() const;
  // True while RunBusy's work runs; the cursor is back when this is false.
  bool Busy() const { return FBusy; }

 private:
  std::vector<std::string> FLog;
  bool FBusy = false;
};

// A window's loop with nothing to handle: a wait returns once the worker has woken it.
class TIdleLoop : public TWindowLoop {
 public:
  void TurnOnce() override {}
  std::unique_ptr<TLoopWait> NewWait() override;
};

// A busy cursor that writes "Show" and "Restore" into the log it is given.
class TLoggedCursor : public TBusyCursor {
 public:
  explicit TLoggedCursor(std::vector<std::string>& log) : FLog(log) {}
  void Show() override { FLog.push_back("Show"); }
  void Restore() override { FLog.push_back("Restore"); }

 private:
  std::vector<std::string>& FLog;
};

// A toolkit's primitives for the window's session, answering from a queue and writing
// into the log it is given: "Box <kind> <title>: <text> -> <answer>" (kinds YesNo,
// "YesNo (No by default)",
// YesNoCancel, Info, Error; an unscripted question answers its Esc answer and logs
// UNSCRIPTED), "Pick -> <path>" or "Pick -> cancelled", and "RequestClose". While a box
// shows, whileBoxShows runs (a person who clicks elsewhere meanwhile).
class TScriptedShell : public TFormShell {
 public:
  explicit TScriptedShell(std::vector<std::string>& log) : FLog(log) {}

  std::deque<TAnswer> answers;
  std::deque<std::optional<std::u16string>> picks;
  std::function<void()> whileBoxShows = [] {};

  TAnswer ShowBox(const TBoxRequest& box) override;
  std::optional<std::u16string> PickFile() override;
  void RequestClose() override { FLog.push_back("RequestClose"); }

 private:
  std::vector<std::string>& FLog;
};

// Files that exist only in the test: a digest (or a sequence of digests, one per read,
// the last repeated) per path, paths whose digest fails, and a count of reads per path.
// A file's stamp moves with its sequence: it changes exactly when its next read would
// give another digest. A failing file tells no stamp.
struct TFakeFiles {
  std::map<std::u16string, std::vector<std::u16string>> digests;
  // Present, but every read from the given one on fails with this EFOpenError message.
  struct TFailure {
    int fromRead = 1;
    std::u16string message;
  };
  std::map<std::u16string, TFailure> failures;
  std::map<std::u16string, int> reads;
  std::u16string programPath = u"/opt/tressik/TressikAdm";

  TFormServices Services();
  int ReadsOf(const std::u16string& path) const;
};

// Text in printable form for logs: \r, \n and other controls escaped, UTF-8 otherwise.
std::string Printable(std::u16string_view text);

}  // namespace tressik::admin::test
