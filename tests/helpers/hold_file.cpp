// hold_file <path>: holds a file open the way GetFileHash opens it, for process tests that
// make another program meet a file while it is being digested.
//
// Opens the file through TFileStream (read-only under a shared lock, which keeps writers
// and the checker's refresh out), writes "ready" on a line of its own, waits until its
// standard input ends, then digests the open file with the stamp check and writes the
// digest text on a line. An error writes "ClassName: Message" and ends with exit code 255.
#include <cstdio>
#include <string>

#include "Errors.h"
#include "FileErrors.h"
#include "FileHashCheck.h"
#include "FileStream.h"
#include "HashMessageDigest.h"
#include "Platform.h"

namespace {

void Say(std::u16string_view text) {
  const std::string bytes = tressik::platform::EncodeLocale(text) + "\n";
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

void WaitForEndOfInput() {
  while (std::fgetc(stdin) != EOF) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  tressik::platform::InitProcess();
  if (argc != 2) {
    std::fputs("usage: hold_file <path>\n", stderr);
    return 2;
  }
  try {
    const std::u16string path = tressik::platform::DecodeFileName(argv[1]);
    tressik::TFileStream stream(path);
    Say(u"ready");
    WaitForEndOfInput();
    tressik::THashMessageDigest5 hash;
    // The stamp before is the one at the start of the digest, not at the open: the test
    // may change the file while this holds it open and waits.
    tressik::platform::FileStamp before;
    if (const auto error = stream.Stamp(before); error != tressik::platform::kOk) {
      tressik::RaiseOpenError(path, error);
    }
    Say(tressik::HashStreamAsHexUnchanged(
        hash, stream, before, [&stream](auto& stamp) { return stream.Stamp(stamp); }, path));
    return 0;
  } catch (const tressik::Exception& e) {
    Say(e.ClassName() + u": " + e.Message());
    return 255;
  }
}
