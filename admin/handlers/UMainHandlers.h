#pragma once
// The decisions of the main window TForm1: what each button, the first show and a close
// request do to the list and to the hash list file. They reach the lines only through the
// list box's operations and the person only through TFormUi, so they run the same on
// the real widgets and under a test's scripted answers.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "FormServices.h"
#include "FormUi.h"
#include "ListBoxLines.h"

namespace tressik::admin {

inline constexpr std::u16string_view kDeleteQuestion = u"Delete hash?";
inline constexpr std::u16string_view kSaveQuestion = u"Save modification?";
inline constexpr std::u16string_view kNoMismatchText = u"No mismatch found";
// Why a save after a failed first load refuses to write: an empty or partial list would
// replace the entries nobody could read.
inline constexpr std::u16string_view kUnreadListReason =
    u"The list could not be read when the window opened";
// Why Add refuses a name: a line break would end the entry there, and what follows would
// be read as an entry of its own.
inline constexpr std::u16string_view kLineBreakInNameReason = u"The file name holds a line break";
// Why Add refuses a name: the entry's path part would end at its first "=", and the entry
// would name another file for good.
inline constexpr std::u16string_view kEqualsSignInNameReason =
    u"The file name holds an equals sign";

// "Hash sum mismatch: " CR LF path CR LF "Recalculate ?"
std::u16string MismatchQuestion(std::u16string_view path);
// "File not found: " CR LF path CR LF "Delete hash sum?"
std::u16string MissingQuestion(std::u16string_view path);
// "File changed by another program: " CR LF path CR LF "Save anyway?"
std::u16string ChangedQuestion(std::u16string_view path);

class TForm1Handlers {
 public:
  TForm1Handlers(TListBoxLines& AListBox1, TFormUi& AUi, TFormServices AServices);

  // Full path of the hash list file: set once by FormShow, written by every save.
  std::u16string Fname;
  // Unsaved changes: set by every change to the lines, cleared only by a save.
  bool modified = false;

  // Before the window is first drawn: Fname beside the program, its lines if it exists.
  void FormShow();
  // "Add file": the picked file's path, "=" and its digest, appended and scrolled into
  // sight.
  void bAddClick();
  // "Delete hash code": the selected line, after "Delete hash?".
  void bDelClick();
  // "Verify hash codes": every entry against its file, repaired on the answers.
  void bCheckClick();
  // "Save": every line to Fname, always; but never over a list that could not be read at
  // the first show, nor over another program's changes without asking.
  void BitBtn2Click();
  // "Close": the window's close request, which FormCloseQuery decides.
  void BitBtn1Click();
  // Any close request, log-off included: with unsaved changes "Save modification?".
  // CanClose is false while a save on Yes runs, so a failed save keeps the window.
  void FormCloseQuery(bool& CanClose);

 private:
  // The save of Save and of the close question's Yes: false when the person declined to
  // write over another program's changes (nothing written, modified kept).
  bool SaveList();
  // The file at Fname is no longer the one this window loaded or last saved.
  bool ChangedOnDisk() const;

  enum class TPassEnd { kFinished, kAbandoned };
  // What the passes of one click digested: per path, the last digest read and the stamp of
  // the file it was read from, and which pass read it.
  struct TDigested {
    std::u16string digest;
    platform::FileStamp stamp;
    int pass = 0;
  };
  // Hashed, and looked up by the path's view: a pass over thousands of files in one folder
  // would otherwise compare their long common prefix many times over for every entry.
  struct TPathHash {
    using is_transparent = void;
    std::size_t operator()(std::u16string_view path) const {
      return std::hash<std::u16string_view>{}(path);
    }
  };
  using TClickDigests = std::unordered_map<std::u16string, TDigested, TPathHash, std::equal_to<>>;
  // One verification pass (numbered from 0 within its click) over a snapshot of the
  // lines; abandoned after a deletion.
  TPassEnd VerifyPass(int pass, TClickDigests& digested);
  // Where a digest stands in its pass, for the progress the window shows: entry i of the
  // snapshot's count.
  struct TEntry {
    int i = 0;
    int count = 0;
  };
  // The digest of a file the existence test has just found, for a pass: an earlier pass's
  // of this click when the file's stamp has not moved since, else read.
  std::u16string DigestForPass(std::u16string_view path, const TFileFound& found, TEntry entry,
                               int pass, TClickDigests& digested);
  // Keeps read as the pass's digest of path, when its stamp vouches for it.
  static void Remember(TClickDigests& digested, std::u16string_view path, TDigestRead read,
                       int pass);
  // GetFileHash under the busy cursor.
  std::u16string HashUnderBusyCursor(std::u16string_view path);
  // The same with the stamp, for entry of a pass (a count of 0: outside one).
  TDigestRead ReadUnderBusyCursor(std::u16string_view path, TEntry entry);
  // The same for a file the existence test has just found: when it measured the file as
  // small, the digest runs without a hand-off to the worker (TFormUi::RunBusyBrief).
  TDigestRead ReadOfFoundFile(std::u16string_view path, const TFileFound& found, TEntry entry);
  TFileFound FileExists(std::u16string_view path) const;

  TListBoxLines& ListBox1;
  TFormUi& FUi;
  TFormServices FServices;
  // FormShow did not end with the list read (or known to be missing): the lines are not
  // the list, and no save may replace it.
  bool FListUnread = false;
  // The file as this window last loaded or saved it; nothing when it cannot be told.
  std::optional<platform::FileIdentity> FOnDisk;
};

}  // namespace tressik::admin
