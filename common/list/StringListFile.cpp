// Loading and saving the string list. A load changes nothing unless the whole file was
// read; a save goes through the atomic replacement, so a failure never costs the old list.

#include <cstdint>
#include <memory>

#include "Errors.h"
#include "FileErrors.h"
#include "Platform.h"
#include "StringList.h"

namespace tressik {

namespace {

// Pieces of this size keep a load's memory near that of the lines themselves.
constexpr int64_t kReadPiece = int64_t{1} << 14;

// The lines of the whole content, read in pieces until the end reports itself (in case
// the file grew since it was measured).
TDecodedLines ReadLines(platform::File& file) {
  TListDecoder decoder(file.OpenStamp().size);
  const auto piece = std::make_unique_for_overwrite<char[]>(kReadPiece);
  for (;;) {
    const int64_t got = file.Read(piece.get(), kReadPiece);
    if (got < 0) throw EReadError(std::u16string(kReadErrorText));
    if (got == 0) break;
    decoder.Feed(std::string_view(piece.get(), static_cast<size_t>(got)));
  }
  return decoder.Finish();
}

}  // namespace

void TStringList::LoadFromFile(std::u16string_view path) {
  TDecodedLines decoded;
  {
    platform::File file;
    if (const platform::OsError error = file.OpenRead(path); error != platform::kOk) {
      RaiseOpenError(path, error);
    }
    decoded = ReadLines(file);
  }
  if (decoded.problem != TListProblem::kNone) {
    throw EEncodingError(CannotReadMessage(platform::ExpandFileName(path),
                                           ListProblemText(decoded.problem, decoded.problemLine)));
  }
  // Only now, with nothing left to fail, does the list change.
  FLines = std::move(decoded.lines);
  FEncoding = decoded.encoding;
}

void TStringList::SaveToFile(std::u16string_view path) const {
  const std::string bytes = EncodeListLines(FLines, FEncoding.value_or(DefaultEncoding()));
  const platform::SaveResult result = platform::SaveFileAtomically(path, bytes);
  switch (result.failedAt) {
    case platform::SaveStage::kNone:
      return;
    case platform::SaveStage::kCreate:
      RaiseCreateError(path, result.error);
    case platform::SaveStage::kWrite:
      throw EWriteError(std::u16string(kWriteErrorText));
  }
}

}  // namespace tressik
