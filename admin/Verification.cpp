// "Verify hash codes": every entry against its file, in list order, with a question for
// each mismatch and each missing file. A deletion abandons the pass and starts a new one
// on the shortened list, so index i always names the same line in the snapshot and in
// the list box.

#include "UMainHandlers.h"

namespace tressik::admin {

std::u16string MismatchQuestion(std::u16string_view path) {
  return u"Hash sum mismatch: \r\n" + std::u16string(path) + u"\r\nRecalculate ?";
}

std::u16string MissingQuestion(std::u16string_view path) {
  return u"File not found: \r\n" + std::u16string(path) + u"\r\nDelete hash sum?";
}

void TForm1Handlers::bCheckClick() {
  // Thousands of small files in a row: the busy cursor stays up between them.
  const TBusyStretch stretch(FUi);
  while (VerifyPass() == TPassEnd::kAbandoned) {
  }
}

TForm1Handlers::TPassEnd TForm1Handlers::VerifyPass() {
  TStringList snapshot;
  snapshot.AddStrings(ListBox1.Items());
  bool mismatch = false;
  const int count = snapshot.Count();
  for (int i = 0; i < count; ++i) {
    const std::u16string path = snapshot.Names(i);
    const TFileFound found = FileExists(path);
    if (!found) {
      if (!FUi.AskYesNo(MissingQuestion(path))) continue;
      ListBox1.Delete(i);
      modified = true;
      return TPassEnd::kAbandoned;
    }
    // No digest is remembered: the file is read afresh by every pass.
    if (HashOfFoundFile(path, found) == snapshot.ValueFromIndex(i)) continue;
    mismatch = true;
    if (!FUi.AskYesNo(MismatchQuestion(path))) continue;
    // Read again after the answer: the file may have changed while the question was open,
    // so its measured size no longer counts and the worker takes it, whatever its size.
    const std::u16string digest = HashUnderBusyCursor(path);
    ListBox1.Replace(i, path + u"=" + digest);
    modified = true;
  }
  if (!mismatch) FUi.ShowInfo(kNoMismatchText);
  return TPassEnd::kFinished;
}

}  // namespace tressik::admin
