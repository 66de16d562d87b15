// Answers from outside the system under test.
#include <cctype>
#include <stdexcept>

#include "TestSupport.h"

namespace tressik::test {

std::string Md5sumOf(const std::string& path) {
  RunOptions options;
  options.args = {"--", path};
  const RunResult result = RunProgram("/usr/bin/md5sum", options);
  if (result.exitCode != 0) throw std::runtime_error("md5sum " + path + ": " + result.err);
  // A name with a backslash or line end makes md5sum put "\" before the digest.
  std::string digest = result.out.substr(result.out.starts_with("\\") ? 1 : 0, 32);
  for (char& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return digest;
}

}  // namespace tressik::test
