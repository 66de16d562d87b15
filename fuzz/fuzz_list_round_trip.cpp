// Load -> save -> load through real files must give the same lines, and a second save
// the same bytes as the first. Bytes that the codec finds unreadable make the first load
// raise EEncodingError and leave the list as it was.

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Errors.h"
#include "FuzzText.h"
#include "ListCodec.h"
#include "ListOracles.h"
#include "Platform.h"
#include "StringList.h"
#include "Utf8.h"

using namespace tressik;
using test::LinesOf;

namespace {

// A plain array, so the clean-up at exit never meets an already destroyed string.
char gFolder[64];

void RemoveFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(gFolder, ignored);
}

const char* Folder() {
  if (gFolder[0] == '\0') {
    // Memory-backed when the host has it: every run saves, and a save flushes to disk.
    std::strcpy(gFolder, "/dev/shm/tressik-fuzz-XXXXXX");
    if (mkdtemp(gFolder) == nullptr) {
      std::strcpy(gFolder, "/tmp/tressik-fuzz-XXXXXX");
      if (mkdtemp(gFolder) == nullptr) abort();
    }
    platform::InitProcess();
    std::atexit(RemoveFolder);
  }
  return gFolder;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = std::string(Folder()) + "/list.ini";
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  const std::u16string name = DecodeUtf8Lenient(path);
  const bool unreadable =
      DecodeListLines(std::string_view(reinterpret_cast<const char*>(data), size)).problem !=
      TListProblem::kNone;
  // A line already there, to see that a failed load keeps it and a load replaces it.
  TStringList first;
  first.Add(u"kept");
  try {
    first.LoadFromFile(name);
  } catch (const EEncodingError&) {
    if (!unreadable || LinesOf(first) != std::vector<std::u16string>{u"kept"}) abort();
    return 0;
  }
  if (unreadable) abort();
  first.SaveToFile(name);
  const std::string saved = ReadAll(path);
  TStringList second;
  second.LoadFromFile(name);
  // Bytes the locale's charset could not decode are kept as lone surrogates, which a save
  // writes back as those bytes; a list its encoding cannot hold goes to a form that can:
  // every line comes back exactly.
  if (LinesOf(second) != LinesOf(first)) abort();
  second.SaveToFile(name);
  if (ReadAll(path) != saved) abort();
  return 0;
}
