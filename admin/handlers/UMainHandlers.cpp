// List editing: first show, Add, Delete, Save and the close question.

#include "UMainHandlers.h"

#include "Errors.h"
#include "Hash.h"
#include "HashListLocation.h"

namespace tressik::admin {

TForm1Handlers::TForm1Handlers(TListBoxLines& AListBox1, TFormUi& AUi, TFormServices AServices)
    : ListBox1(AListBox1), FUi(AUi), FServices(std::move(AServices)) {}

std::u16string ChangedQuestion(std::u16string_view path) {
  return u"File changed by another program: \r\n" + std::u16string(path) + u"\r\nSave anyway?";
}

void TForm1Handlers::FormShow() {
  FListUnread = true;
  Fname = ChangeExtensionTo(FServices.programPath(), kAdminListEnding);
  // Taken before the load: a change that slips in between is then seen by the next save
  // (and asked about), never taken for what was loaded.
  const std::optional<platform::FileIdentity> onDisk = FServices.fileIdentity(Fname);
  // A missing list is no error: the first save creates it.
  if (FileExists(Fname)) ListBox1.LoadFromFile(Fname);
  FOnDisk = onDisk;
  FListUnread = false;
}

void TForm1Handlers::bAddClick() {
  const std::optional<std::u16string> path = FUi.PickFile();
  if (!path) return;
  // Refused before anything is read: such a name cannot be an entry of its own.
  if (path->find_first_of(u"\r\n") != std::u16string::npos) {
    throw EFOpenError(CannotOpenMessage(*path, kLineBreakInNameReason));
  }
  if (path->find(u'=') != std::u16string::npos) {
    throw EFOpenError(CannotOpenMessage(*path, kEqualsSignInNameReason));
  }
  // Stored exactly as picked: a file added twice is the administrator's call.
  const std::u16string digest = HashUnderBusyCursor(*path);
  const int added = ListBox1.Add(*path + u"=" + digest);
  modified = true;
  // A long list would append it below what shows: the person sees what was added.
  ListBox1.MakeVisible(added);
}

void TForm1Handlers::bDelClick() {
  const int selected = ListBox1.ItemIndex();
  if (selected < 0) return;
  if (!FUi.AskYesNo(kDeleteQuestion)) return;
  ListBox1.Delete(selected);
  modified = true;
}

void TForm1Handlers::BitBtn2Click() {
  SaveList();
}

bool TForm1Handlers::SaveList() {
  if (FListUnread) throw EFCreateError(CannotCreateMessage(Fname, kUnreadListReason));
  // No by default: Enter must never write over another program's change.
  if (ChangedOnDisk() && !FUi.AskYesNo(ChangedQuestion(Fname), TDefaultAnswer::kNo)) {
    return false;
  }
  ListBox1.SaveToFile(Fname);
  modified = false;
  // What this window wrote, looked at right after: the next save asks only about what
  // another program does from now on.
  FOnDisk = FServices.fileIdentity(Fname);
  return true;
}

bool TForm1Handlers::ChangedOnDisk() const {
  // Without a first look (or when the system could not tell), there is nothing to compare.
  if (!FOnDisk) return false;
  const std::optional<platform::FileIdentity> now = FServices.fileIdentity(Fname);
  return now && *now != *FOnDisk;
}

void TForm1Handlers::BitBtn1Click() {
  FUi.RequestClose();
}

void TForm1Handlers::FormCloseQuery(bool& CanClose) {
  CanClose = true;
  if (!modified) return;
  switch (FUi.AskYesNoCancel(kSaveQuestion)) {
    case TAnswer::kCancel:
      CanClose = false;
      return;
    case TAnswer::kYes:
      // Until the save has succeeded the window must stay: a failed save raises from here,
      // and a save declined over another program's changes keeps the edits open too.
      CanClose = false;
      CanClose = SaveList();
      return;
    case TAnswer::kNo:
      return;
  }
}

std::u16string TForm1Handlers::HashUnderBusyCursor(std::u16string_view path) {
  return ReadUnderBusyCursor(path, TEntry()).text;
}

TDigestRead TForm1Handlers::ReadUnderBusyCursor(std::u16string_view path, TEntry entry) {
  TReadCounter& counter = FUi.BeginRead(path, entry.i + 1, entry.count);
  std::optional<TDigestRead> read;
  FUi.RunBusy([&] { read.emplace(FServices.fileHash(path, counter)); });
  return std::move(*read);
}

TDigestRead TForm1Handlers::ReadOfFoundFile(std::u16string_view path, const TFileFound& found,
                                            TEntry entry) {
  // One read piece at most: handing such a file to the worker and taking the digest back
  // costs more than the digest itself, so a pass over thousands of small files would
  // spend most of its time on hand-offs. The price: a read of such a file that stalls (a
  // hung network share) holds the window for as long, as the existence test's own look at
  // the file already could; so does one replaced by a large file in the moment between
  // the test and the read. Anything larger, or of unknown size, keeps going to the
  // worker, so long digests never hold the window. A size of 0 proves nothing (the
  // kernel's pseudo-filesystems report it for content of any length).
  const bool small = found.size && *found.size > 0 && *found.size <= kReadPieceSize;
  if (!small) return ReadUnderBusyCursor(path, entry);
  TReadCounter& counter = FUi.BeginRead(path, entry.i + 1, entry.count);
  std::optional<TDigestRead> read;
  FUi.RunBusyBrief([&] { read.emplace(FServices.fileHash(path, counter)); });
  return std::move(*read);
}

TFileFound TForm1Handlers::FileExists(std::u16string_view path) const {
  if (path.empty()) return false;
  return FServices.fileExists(path);
}

}  // namespace tressik::admin
