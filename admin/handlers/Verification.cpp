// "Verify hash codes": every entry against its file, in list order, with a question for
// each mismatch and each missing file. A deletion abandons the pass and starts a new one
// on the shortened list, so index i always names the same line in the snapshot and in
// the list box; the new pass takes the digests of files unchanged since an earlier pass
// of the same click read them.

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
  TClickDigests digested;
  for (int pass = 0; VerifyPass(pass, digested) == TPassEnd::kAbandoned; ++pass) {
  }
}

TForm1Handlers::TPassEnd TForm1Handlers::VerifyPass(int pass, TClickDigests& digested) {
  TStringList snapshot;
  snapshot.AddStrings(ListBox1.Items());
  bool mismatch = false;
  const int count = snapshot.Count();
  // Each entry's parts unpacked into the same two strings, whose room serves every entry.
  std::u16string path;
  std::u16string listed;
  for (int i = 0; i < count; ++i) {
    snapshot.NameInto(i, path);
    const TFileFound found = FileExists(path);
    if (!found) {
      if (!FUi.AskYesNo(MissingQuestion(path))) continue;
      ListBox1.Delete(i);
      modified = true;
      return TPassEnd::kAbandoned;
    }
    const TEntry entry{i, count};
    const std::u16string digest = DigestForPass(path, found, entry, pass, digested);
    snapshot.ValueInto(i, listed);
    if (digest == listed) continue;
    mismatch = true;
    if (!FUi.AskYesNo(MismatchQuestion(path))) continue;
    // Read again after the answer: the file may have changed while the question was open,
    // so its measured size no longer counts and the worker takes it, whatever its size.
    TDigestRead again = ReadUnderBusyCursor(path, entry);
    ListBox1.Replace(i, path + u"=" + again.text);
    modified = true;
    Remember(digested, path, std::move(again), pass);
  }
  if (!mismatch) FUi.ShowInfo(kNoMismatchText);
  return TPassEnd::kFinished;
}

std::u16string TForm1Handlers::DigestForPass(std::u16string_view path, const TFileFound& found,
                                             TEntry entry, int pass, TClickDigests& digested) {
  // A pass that starts over after a deletion asks every question again, but a file an
  // earlier pass of this click read, unchanged since (the same file, size, last-write and
  // change time), gives the same digest without being read once more. Within a pass, and
  // from one click to the next, every file is read afresh.
  if (const auto earlier = digested.find(path);
      earlier != digested.end() && earlier->second.pass < pass) {
    const std::optional<platform::FileStamp> now = FServices.fileStamp(path);
    if (now && *now == earlier->second.stamp) return earlier->second.digest;
  }
  TDigestRead read = ReadOfFoundFile(path, found, entry);
  std::u16string digest = read.text;
  Remember(digested, path, std::move(read), pass);
  return digest;
}

void TForm1Handlers::Remember(TClickDigests& digested, std::u16string_view path, TDigestRead read,
                              int pass) {
  const auto known = digested.find(path);
  if (!read.stamp) {
    // Nothing vouches for this digest: the file is read again whenever it comes up.
    if (known != digested.end()) digested.erase(known);
    return;
  }
  TDigested entry{std::move(read.text), *read.stamp, pass};
  if (known != digested.end()) {
    known->second = std::move(entry);
  } else {
    digested.emplace(std::u16string(path), std::move(entry));
  }
}

}  // namespace tressik::admin
