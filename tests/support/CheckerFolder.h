#pragma once
// The fixture of every test that runs the built checker: a copy of the program in a fresh
// temporary folder, so that its hash list is that folder's TressikAdm.ini and nothing a
// test writes reaches another test.

#include <string>
#include <string_view>

#include "TestSupport.h"

namespace tressik::test {

class CheckerFolder {
 public:
  // Copies the built checker into the folder under programName.
  explicit CheckerFolder(std::string_view programName = "Tressik");

  // The folder as the checker sees it through /proc/self/exe, with links resolved, so
  // that paths built from it match those the checker prints.
  const std::string& Dir() const { return FDir; }
  // Dir() + "/" + name.
  std::string At(std::string_view name) const;
  // The copy of the checker.
  const std::string& Exe() const { return FExe; }
  // The hash list that copy reads.
  std::string List() const { return At("TressikAdm.ini"); }

 private:
  TempDir FTemp;
  std::string FDir;
  std::string FExe;
};

// The checker's output lines: each text followed by the console's line end on this host.
std::string ConsoleLine(std::string_view text);

}  // namespace tressik::test
