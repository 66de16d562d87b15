#pragma once
// What a toolkit gives the window's session (FormSession.h), beside its event loop
// (TWindowLoop) and its busy cursor (TBusyCursor): a raw box, the file dialog and the
// close request. The session decides which box shows with which title and text, and keeps
// the busy cursor down while it shows; the shell only draws it with its toolkit.

#include <optional>
#include <string>
#include <string_view>

#include "FormUi.h"
#include "WorkProgress.h"

namespace tressik::admin {

// The questions' title; the information and error boxes carry the application title.
inline constexpr std::u16string_view kQuestionTitle = u"Confirm";
// The boxes' buttons, in every language of the system.
inline constexpr std::u16string_view kYesCaption = u"&Yes";
inline constexpr std::u16string_view kNoCaption = u"&No";
inline constexpr std::u16string_view kCancelCaption = u"Cancel";
inline constexpr std::u16string_view kOkCaption = u"OK";

enum class TBoxKind {
  kYesNo,        // the question icon, "&Yes" and "&No"; Esc and the close box answer No
  kYesNoCancel,  // the same with "Cancel" (Yes the default); Esc and the close box answer
                 // Cancel
  kInfo,         // "OK"; no icon (the Windows shell shows the system's information icon)
  kError,        // the error icon, "OK"
};

struct TBoxRequest {
  TBoxKind kind = TBoxKind::kInfo;
  std::u16string_view title;
  std::u16string_view text;  // as it is shown; a CR LF is a line break
  // The button Enter presses in a Yes/No question: Yes or No.
  TAnswer defaultAnswer = TAnswer::kYes;
};

class TFormShell {
 public:
  virtual ~TFormShell() = default;

  // Shows the box modal over the window, the questions and the information box in the
  // middle of the screen, and returns the answer (kYes for "OK"). Raises when the box
  // cannot be shown at all: a box that never showed is no answer.
  virtual TAnswer ShowBox(const TBoxRequest& box) = 0;
  // The window's one file-open dialog: the picked file's full path, or nothing when
  // cancelled.
  virtual std::optional<std::u16string> PickFile() = 0;
  // Posts the same close request as the title bar's close box: decided once the running
  // handler has returned.
  virtual void RequestClose() = 0;
  // While long work runs: looks at progress every TWorkProgress::kLookEvery as the
  // window's loop turns, and shows its report in the empty stretch of the button bar
  // (a bar and the text; no tab stop, no input), nothing while it reports nothing.
  // nullptr: the work is over (or a box comes), the stretch is empty again. Never raises.
  virtual void WatchProgress(const TWorkProgress* progress) = 0;
};

}  // namespace tressik::admin
