#pragma once
// A fresh folder per test under the system's temporary folder, removed with everything in
// it when the test ends (write permissions are restored first, so a test that took them
// away cannot leave debris behind).

#include <string>
#include <string_view>

namespace tressik::testing {

class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& Path() const { return FPath; }
  // Path() + "/" + name.
  std::string operator/(std::string_view name) const;

 private:
  std::string FPath;
};

// Test fixtures: whole files as bytes. Both fail the current test on an I/O error.
void WriteFileBytes(const std::string& path, std::string_view bytes);
std::string ReadFileBytes(const std::string& path);

// Byte strings written as hexadecimal pairs ("EF BB BF 41"), for readable tables.
std::string Hex(std::string_view pairs);
// The reverse, for failure messages: "EF BB BF 41".
std::string ToHex(std::string_view bytes);
// Text in printable ASCII, every other code unit as \uXXXX: stable test names and messages.
std::string Escaped(std::u16string_view text);

}  // namespace tressik::testing
