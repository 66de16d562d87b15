/*
 * Plays the person, the widgets and the files for the form handlers, taking each answer from a
 * queue that the test fills beforehand and appending what happened to a log that the test
 * compares. Answers are popped as they are used, so a script must hold them in the order the
 * questions come, and an empty queue gives the refusing answer. The fake files count reads per
 * path, and both the digest a read gives and the stamp a file shows are worked out from that
 * count.
 */
#include "ScriptedForm.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <stdexcept>

#include "Errors.h"
#include "Utf8.h"

namespace tressik::admin::test {

namespace {

// The next scripted pick, logged "Pick -> <path>" or "Pick -> cancelled"; cancelled and
// logged UNSCRIPTED when the script has none left.
std::optional<std::u16string> NextPick(std::deque<std::optional<std::u16string>>& picks,
                                       std::vector<std::string>& log) {
  if (picks.empty()) {
    log.push_back("Pick -> UNSCRIPTED");
    return std::nullopt;
  }
  // Copied before the pop, which destroys the element that front() refers to.
  std::optional<std::u16string> pick = picks.front();
  picks.pop_front();
  log.push_back("Pick -> " + (pick ? Printable(*pick) : std::string("cancelled")));
  return pick;
}

}  // namespace

TFakeListBox::TFakeListBox(const std::vector<std::u16string>& lines, int selected)
    : FSelected(selected) {
  for (const std::u16string& line : lines) FItems.Add(line);
}

void TFakeListBox::Delete(int i) {
  FItems.Delete(i);
  if (FSelected == i) {
    FSelected = -1;
  } else if (FSelected > i) {
    --FSelected;
  }
}

void TFakeListBox::LoadFromFile(std::u16string_view path) {
  // Loaded into a list of its own first, so a load that raises leaves the shown lines and the
  // selection as they were.
  TStringList loaded;
  loaded.LoadFromFile(path);
  FItems = std::move(loaded);
  FSelected = -1;
}

std::string Printable(std::u16string_view text) {
  std::string out;
  for (const char16_t unit : text) {
    if (unit == u'\r') {
      out += "\\r";
    } else if (unit == u'\n') {
      out += "\\n";
    } else if (unit < 0x20) {
      // An escape such as \x09 takes four characters and the terminating zero, so eight are
      // enough.
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02X", static_cast<unsigned>(unit));
      out += buffer;
    } else {
      out += EncodeUtf8(std::u16string_view(&unit, 1));
    }
  }
  return out;
}

bool TScriptedUi::AskYesNo(std::u16string_view text, TDefaultAnswer byDefault) {
  std::string entry =
      std::string(byDefault == TDefaultAnswer::kNo ? "YesNo (No by default): " : "YesNo: ") +
      Printable(text);
  if (yesNo.empty()) {
    FLog.push_back(entry + " -> UNSCRIPTED");
    return false;
  }
  const bool yes = yesNo.front();
  yesNo.pop_front();
  FLog.push_back(entry + (yes ? " -> Yes" : " -> No"));
  return yes;
}

TAnswer TScriptedUi::AskYesNoCancel(std::u16string_view text) {
  std::string entry = "YesNoCancel: " + Printable(text);
  if (yesNoCancel.empty()) {
    FLog.push_back(entry + " -> UNSCRIPTED");
    return TAnswer::kCancel;
  }
  const TAnswer answer = yesNoCancel.front();
  yesNoCancel.pop_front();
  // Indexed by the enumerator's value, so the order must follow that of TAnswer.
  static const char* const kNames[] = {"Yes", "No", "Cancel"};
  FLog.push_back(entry + " -> " + kNames[static_cast<int>(answer)]);
  return answer;
}

void TScriptedUi::ShowInfo(std::u16string_view text) {
  FLog.push_back("Info: " + Printable(text));
}

void TScriptedUi::ShowError(std::u16string_view text) {
  FLog.push_back("Error: " + Printable(text));
}

std::optional<std::u16string> TScriptedUi::PickFile() {
  return NextPick(picks, FLog);
}

void TScriptedUi::RunBusy(const std::function<void()>& work) {
  // A nested call is refused before anything is logged or changed.
  if (FBusy) throw std::logic_error("busy cursor set twice");
  FLog.push_back("Busy");
  FBusy = true;
  // The destructor also runs when the work throws, so "Idle" is in the log before a handler
  // further out logs the error.
  struct Restore {
    TScriptedUi& ui;
    ~Restore() {
      ui.FBusy = false;
      ui.FLog.push_back("Idle");
    }
  } restore{*this};
  work();
}

void TScriptedUi::RequestClose() {
  FLog.push_back("Close");
}

std::vector<std::string> TScriptedUi::Dialog() const {
  std::vector<std::string> dialog;
  for (const std::string& entry : FLog) {
    if (entry != "Busy" && entry != "Idle") dialog.push_back(entry);
  }
  return dialog;
}

namespace {

// A latch for one wait: FWake is set under the mutex and not cleared again, so a Wake that comes
// before Run is not lost.
class TIdleWait : public TLoopWait {
 public:
  void Run() override {
    std::unique_lock<std::mutex> lock(FMutex);
    FWoken.wait(lock, [this] { return FWake; });
  }
  void Wake() override {
    {
      const std::lock_guard<std::mutex> lock(FMutex);
      FWake = true;
    }
    FWoken.notify_all();
  }

 private:
  std::mutex FMutex;
  std::condition_variable FWoken;
  bool FWake = false;
};

const char* KindName(TBoxKind kind) {
  switch (kind) {
    case TBoxKind::kYesNo:
      return "YesNo";
    case TBoxKind::kYesNoCancel:
      return "YesNoCancel";
    case TBoxKind::kInfo:
      return "Info";
    case TBoxKind::kError:
      break;
  }
  return "Error";
}

const char* AnswerName(TAnswer answer) {
  static const char* const kNames[] = {"Yes", "No", "Cancel"};
  return kNames[static_cast<int>(answer)];
}

}  // namespace

std::unique_ptr<TLoopWait> TIdleLoop::NewWait() {
  return std::make_unique<TIdleWait>();
}

TAnswer TScriptedShell::ShowBox(const TBoxRequest& box) {
  const char* const byDefault = box.defaultAnswer == TAnswer::kNo ? " (No by default)" : "";
  std::string entry = std::string("Box ") + KindName(box.kind) + byDefault + " " +
                      Printable(box.title) + ": " + Printable(box.text);
  // Runs before an answer is taken, so the callback may still queue the answer to this box, and
  // whatever it logs stands ahead of the box's own entry.
  whileBoxShows();
  const bool question = box.kind == TBoxKind::kYesNo || box.kind == TBoxKind::kYesNoCancel;
  // Information and error boxes take nothing from the queue.
  if (!question) {
    FLog.push_back(entry);
    return TAnswer::kYes;
  }
  if (answers.empty()) {
    FLog.push_back(entry + " -> UNSCRIPTED");
    return box.kind == TBoxKind::kYesNo ? TAnswer::kNo : TAnswer::kCancel;
  }
  const TAnswer answer = answers.front();
  answers.pop_front();
  FLog.push_back(entry + " -> " + AnswerName(answer));
  return answer;
}

std::optional<std::u16string> TScriptedShell::PickFile() {
  return NextPick(picks, FLog);
}

namespace {

// The stamp of a test's file holding the version-th digest of its sequence.
platform::FileStamp FakeStamp(size_t version) {
  // Only the times carry the version; size and identity stay the same, so stamps are equal exactly
  // when the versions are.
  platform::FileStamp stamp;
  stamp.size = 1000;
  stamp.mtimeSec = static_cast<int64_t>(version);
  stamp.ctimeSec = static_cast<int64_t>(version);
  stamp.id = {1, 1};
  return stamp;
}

}  // namespace

TFormServices TFakeFiles::Services() {
  // The functions are given by position and hold this object's address, so it must stay in place
  // while a form uses them.
  return TFormServices{
      [this] { return programPath; },
      [this](std::u16string_view path) {
        const std::u16string key(path);
        // A path set up to fail still exists; only its reads raise.
        return digests.count(key) != 0 || failures.count(key) != 0;
      },
      [this](std::u16string_view path) {
        const std::u16string key(path);
        // Counted before the failure is looked up, so a failed read counts too.
        const int read = ++reads[key];
        if (const auto failure = failures.find(key);
            failure != failures.end() && read >= failure->second.fromRead) {
          throw EFOpenError(failure->second.message);
        }
        const std::vector<std::u16string>& sequence = digests.at(key);
        // With two digests, reads 1, 2 and 3 give entries 0, 1 and 1. A path without digests has
        // already raised out_of_range at the lookup above.
        const size_t version = std::min<size_t>(static_cast<size_t>(read - 1), sequence.size() - 1);
        return TDigestRead(sequence[version], FakeStamp(version));
      },
      // The file holds the digest its next read gives: it changes as its sequence moves on.
      [this](std::u16string_view path) -> std::optional<platform::FileStamp> {
        const auto sequence = digests.find(std::u16string(path));
        if (sequence == digests.end() || failures.count(sequence->first) != 0) return std::nullopt;
        const int done = ReadsOf(sequence->first);
        // Uses the reads done so far as the index of the next one: with two digests the stamp is
        // version 0 before the first read and version 1 after it.
        return FakeStamp(std::min<size_t>(static_cast<size_t>(done), sequence->second.size() - 1));
      },
      // The list itself is a real file in the tests that save.
      TFormServices::System().fileIdentity,
  };
}

// Looks up with find, so asking about an unread path adds no entry to the counts.
int TFakeFiles::ReadsOf(const std::u16string& path) const {
  const auto found = reads.find(path);
  return found == reads.end() ? 0 : found->second;
}

}  // namespace tressik::admin::test
