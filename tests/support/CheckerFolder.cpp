/*
 * Copies the built checker into a temporary folder, builds paths inside it and forms expected
 * console lines.
 */
#include "CheckerFolder.h"

#include <filesystem>

#include "Platform.h"

namespace tressik::test {

// FExe is built by At(), which reads FDir, so FDir must stay declared before it.
CheckerFolder::CheckerFolder(std::string_view programName)
    : FDir(std::filesystem::canonical(FTemp.Path()).string()), FExe(At(programName)) {
  CopyExecutable(TRESSIK_EXE, FExe);
}

std::string CheckerFolder::At(std::string_view name) const {
  std::string path = FDir;
  path += '/';
  path += name;
  return path;
}

std::string ConsoleLine(std::string_view text) {
  std::string line(text);
  line += platform::EncodeConsoleText(platform::ConsoleLineEnd());
  return line;
}

}  // namespace tressik::test
