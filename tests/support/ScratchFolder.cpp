/*
 * Gives a test its own folder on disk, whole-file reads and writes for fixtures, and conversions
 * that make bytes and UTF-16 text readable. The constructor creates the folder and keeps its path
 * in FPath, which operator/ builds on and the destructor clears away. A failed creation, read or
 * write is recorded with ADD_FAILURE, so the calling code runs on after it. Hex and ToHex are
 * counterparts, one parsing digit pairs and the other printing them.
 */
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace tressik::testing {

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tressik-test-XXXXXX";
  // mkdtemp replaces the six X's inside pattern itself, so after success pattern holds the real
  // folder name.
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "cannot create a scratch folder from " << pattern;
  }
  FPath = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code error;
  // Give every entry its write bits back so that the removal below cannot be refused.
  for (auto it = fs::recursive_directory_iterator(FPath, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // A folder gets its bits here before the increment steps down into it, so one left without
    // search permission can still be opened.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
  }
  // The iterator yields only what lies below FPath, so the folder itself needs its own call.
  fs::permissions(FPath, fs::perms::owner_all, fs::perm_options::add, error);
  fs::remove_all(FPath, error);
}

std::string ScratchFolder::operator/(std::string_view name) const {
  return FPath + "/" + std::string(name);
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Buffered bytes may reach the file only at close, so the stream is tested after it.
  out.close();
  if (!out) ADD_FAILURE() << "cannot write fixture " << path;
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return {};
  }
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Hex(std::string_view pairs) {
  std::string bytes;
  int pending = -1;
  for (const char c : pairs) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      continue;  // blanks between pairs
    }
    // A first digit waits in pending until its partner comes: "EF" gives 14 * 16 + 15 = 239.
    if (pending < 0) {
      pending = digit;
    } else {
      bytes.push_back(static_cast<char>(pending * 16 + digit));
      pending = -1;
    }
  }
  return bytes;
}

std::string ToHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (const char c : bytes) {
    // Through unsigned char, a byte from 0x80 up cannot become a negative index into kDigits.
    const auto byte = static_cast<unsigned char>(c);
    if (!text.empty()) text.push_back(' ');
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0xF]);
  }
  return text;
}

std::string Escaped(std::u16string_view text) {
  std::string out;
  char buffer[8];
  for (const char16_t unit : text) {
    if (unit >= 0x20 && unit < 0x7F && unit != u'\\') {
      out.push_back(static_cast<char>(unit));
    } else {
      // Six characters and the terminating NUL take 7 of the 8 bytes in buffer.
      std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(unit));
      out += buffer;
    }
  }
  return out;
}

}  // namespace tressik::testing
