#pragma once
// Fixtures for tests that need real files: a fresh temporary folder removed with
// everything in it, files written byte for byte, and coreutils md5sum as an independent
// oracle for digests.

#include <filesystem>
#include <string>
#include <string_view>

namespace tressik::testing {

class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& Path() const { return FPath; }
  std::filesystem::path operator/(std::string_view name) const { return FPath / name; }

 private:
  std::filesystem::path FPath;
};

void WriteFileBytes(const std::filesystem::path& path, std::string_view bytes);

// The 32 digits md5sum prints for the file, in uppercase.
std::string Md5sumOf(const std::filesystem::path& path);

// Deterministic filler bytes; a different seed gives different bytes.
std::string PatternBytes(size_t size, unsigned seed = 1);

}  // namespace tressik::testing
