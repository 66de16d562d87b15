#include "WinMessageBoxes.h"

#include <commctrl.h>

#include <string>

#include "Errors.h"
#include "WinText.h"

namespace tressik::admin {

namespace {

// A box that could not be shown at all (out of memory, no desktop) must not pass for an
// answer: the caller's handler stops with this error instead.
[[noreturn]] void RaiseBoxFailed() {
  throw EOutOfResources(u"The message box could not be shown");
}

int MessageBoxOrRaise(HWND owner, std::u16string_view text, std::u16string_view title, UINT type) {
  const std::wstring wideText = ToWide(text);
  const std::wstring wideTitle = ToWide(title);
  const int answer = MessageBoxW(owner, wideText.c_str(), wideTitle.c_str(), type);
  if (answer == 0) RaiseBoxFailed();
  return answer;
}

TAnswer AskYesNo(HWND owner, const TBoxRequest& request) {
  // A MessageBoxW Yes/No box ignores Esc and disables its close box; the task dialog with
  // cancellation allowed lets both answer, and they answer No (IDCANCEL). Custom buttons
  // keep the captions "&Yes" and "&No" in every language of the system.
  const std::wstring content = ToWide(request.text);
  const std::wstring title = ToWide(request.title);
  const std::wstring yes = ToWide(kYesCaption);
  const std::wstring no = ToWide(kNoCaption);
  const TASKDIALOG_BUTTON buttons[] = {{IDYES, yes.c_str()}, {IDNO, no.c_str()}};
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof(config);
  config.hwndParent = owner;
  // The task dialog has no question mark of its own: the system's question icon is given
  // as the box's icon, as every other question of the window shows it.
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_USE_HICON_MAIN;
  config.pszWindowTitle = title.c_str();
  config.hMainIcon = LoadIconW(nullptr, IDI_QUESTION);
  config.pszContent = content.c_str();
  config.cButtons = static_cast<UINT>(std::size(buttons));
  config.pButtons = buttons;
  config.nDefaultButton = request.defaultAnswer == TAnswer::kNo ? IDNO : IDYES;
  int pressed = 0;
  if (FAILED(TaskDialogIndirect(&config, &pressed, nullptr, nullptr))) RaiseBoxFailed();
  return pressed == IDYES ? TAnswer::kYes : TAnswer::kNo;
}

TAnswer AskYesNoCancel(HWND owner, const TBoxRequest& request) {
  switch (MessageBoxOrRaise(owner, request.text, request.title,
                            MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON1)) {
    case IDYES:
      return TAnswer::kYes;
    case IDNO:
      return TAnswer::kNo;
    default:
      return TAnswer::kCancel;
  }
}

}  // namespace

TAnswer ShowBox(HWND owner, const TBoxRequest& request) {
  switch (request.kind) {
    case TBoxKind::kYesNo:
      return AskYesNo(owner, request);
    case TBoxKind::kYesNoCancel:
      return AskYesNoCancel(owner, request);
    case TBoxKind::kInfo:
      MessageBoxOrRaise(owner, request.text, request.title, MB_OK | MB_ICONINFORMATION);
      break;
    case TBoxKind::kError:
      MessageBoxOrRaise(owner, request.text, request.title, MB_OK | MB_ICONERROR);
      break;
  }
  return TAnswer::kYes;
}

}  // namespace tressik::admin
