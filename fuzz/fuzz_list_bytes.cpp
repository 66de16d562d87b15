// Bytes of a list file -> encoding and lines. Properties: the mark decides the encoding;
// no line holds a line end or NUL; the lines a load makes as it reads, fed in two pieces
// cut anywhere, are those of the whole text; writing the lines back (in that encoding, or
// in the form a save turns to when that cannot hold them) and reading them again gives
// the same lines; bytes beyond the mark that give no line, and a NUL anywhere in the
// text, are a problem, found alike in pieces and whole.

#include <cstdlib>

#include "FuzzText.h"
#include "ListOracles.h"
#include "Platform.h"
#include "StringList.h"

using namespace tressik;
using test::EncodeListBytes;
using test::LinesOf;
using test::SplitLines;

namespace {

TListEncoding ExpectedEncoding(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return TListEncoding::kUtf8;
  if (bytes.substr(0, 2) == "\xFF\xFE") return TListEncoding::kUtf16LE;
  if (bytes.substr(0, 2) == "\xFE\xFF") return TListEncoding::kUtf16BE;
  return TListEncoding::kAnsi;
}

size_t MarkLength(TListEncoding encoding) {
  if (encoding == TListEncoding::kUtf8) return 3;
  return encoding == TListEncoding::kAnsi ? 0 : 2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const TDecodedText decoded = DecodeListBytes(bytes);
  if (decoded.encoding != ExpectedEncoding(bytes)) abort();
  const auto lines = SplitLines(decoded.text);
  for (const auto& line : lines) {
    if (line.find_first_of(std::u16string_view(u"\r\n\0", 3)) != std::u16string::npos) abort();
  }
  TListDecoder pieces(static_cast<int64_t>(size));
  const size_t cut = size == 0 ? 0 : data[0] % (size + 1);
  pieces.Feed(bytes.substr(0, cut));
  pieces.Feed(bytes.substr(cut));
  const TDecodedLines fed = pieces.Finish();
  if (LinesOf(fed.lines) != lines || fed.encoding != decoded.encoding) abort();
  const bool noLine = lines.empty() && size > MarkLength(decoded.encoding);
  const bool nul = decoded.text.find(u'\0') != std::u16string::npos;
  if ((fed.problem != TListProblem::kNone) != (noLine || nul)) abort();
  const TDecodedLines whole = DecodeListLines(bytes);
  if (fed.problem != whole.problem || fed.problemLine != whole.problemLine) abort();
  // A save never writes a character as another: whatever form it takes, the saved bytes
  // read back as the very lines.
  const std::string saved = EncodeListBytes(lines, decoded.encoding);
  if (SplitLines(DecodeListBytes(saved).text) != lines) abort();
  return 0;
}
