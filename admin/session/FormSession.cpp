#include "FormSession.h"

#include "HandlerGuard.h"

namespace tressik::admin {

TFormSession::TFormSession(TFormShell& shell, TWindowLoop& windowLoop, TBusyCursor& cursor,
                           TListBoxLines& lines, TFormServices services, std::u16string title)
    : FBusy(windowLoop, cursor, &shell),
      FUi(shell, FBusy, std::move(title)),
      FHandlers(lines, FUi, std::move(services)) {}

TAnswer TFormSession::TSessionUi::ShowBox(TBoxKind kind, std::u16string_view title,
                                          std::u16string_view text, TAnswer defaultAnswer) {
  const TBoxShown shown(FBusy);
  return FShell.ShowBox({kind, title, text, defaultAnswer});
}

bool TFormSession::TSessionUi::AskYesNo(std::u16string_view text, TDefaultAnswer byDefault) {
  const TAnswer defaultAnswer = byDefault == TDefaultAnswer::kNo ? TAnswer::kNo : TAnswer::kYes;
  return ShowBox(TBoxKind::kYesNo, kQuestionTitle, text, defaultAnswer) == TAnswer::kYes;
}

TAnswer TFormSession::TSessionUi::AskYesNoCancel(std::u16string_view text) {
  return ShowBox(TBoxKind::kYesNoCancel, kQuestionTitle, text);
}

void TFormSession::TSessionUi::ShowInfo(std::u16string_view text) {
  ShowBox(TBoxKind::kInfo, FTitle, text);
}

void TFormSession::TSessionUi::ShowError(std::u16string_view text) {
  ShowBox(TBoxKind::kError, FTitle, text);
}

std::optional<std::u16string> TFormSession::TSessionUi::PickFile() {
  const TBoxShown shown(FBusy);
  return FShell.PickFile();
}

void TFormSession::FormShow() {
  RunHandler([this] { FHandlers.FormShow(); });
}

void TFormSession::Click(TControl button) {
  switch (button) {
    case TControl::kAdd:
      RunHandler([this] { FHandlers.bAddClick(); });
      return;
    case TControl::kDel:
      RunHandler([this] { FHandlers.bDelClick(); });
      return;
    case TControl::kCheck:
      RunHandler([this] { FHandlers.bCheckClick(); });
      return;
    case TControl::kSave:
      RunHandler([this] { FHandlers.BitBtn2Click(); });
      return;
    case TControl::kClose:
      RunHandler([this] { FHandlers.BitBtn1Click(); });
      return;
    case TControl::kGroupBox:
    case TControl::kListBox:
      return;
  }
}

bool TFormSession::RunHandler(const std::function<void()>& handler) {
  if (FHandlerRunning) return false;
  FHandlerRunning = true;
  const bool ended = RunGuarded(FUi, handler);
  FHandlerRunning = false;
  return ended;
}

bool TFormSession::CloseQuery() {
  bool canClose = false;
  RunHandler([this, &canClose] {
    bool CanClose = true;
    FHandlers.FormCloseQuery(CanClose);
    canClose = CanClose;
  });
  return canClose;
}

bool TFormSession::CloseRequested() {
  return !FHandlerRunning && CloseQuery();
}

bool TFormSession::EndSessionQuery(const std::function<bool()>& mayAsk) {
  if (!FHandlers.modified) return true;
  if (FHandlerRunning) return false;
  if (!mayAsk()) return true;
  return CloseQuery();
}

void TFormSession::ShowError(std::exception_ptr error) noexcept {
  RunGuarded(FUi, [&error] { std::rethrow_exception(error); });
}

}  // namespace tressik::admin
