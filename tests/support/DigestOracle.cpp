/*
 * Gets reference digests from md5sum through a pipe, and generates repeatable filler from a seed.
 */
#include "DigestOracle.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>

namespace tressik::testing {

std::string Md5sumOf(const std::string& path) {
  const std::string command = "md5sum '" + path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run md5sum";
    return {};
  }
  // Only the digest is read; the file name after it is left in the pipe.
  std::array<char, 32> digits{};
  const size_t got = fread(digits.data(), 1, digits.size(), pipe);
  pclose(pipe);
  if (got != digits.size()) ADD_FAILURE() << "md5sum gave no digest for " << path;
  std::string text(digits.data(), got);
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string PatternBytes(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (char& c : bytes) {
    // Unsigned arithmetic wraps modulo 2^32, and the top byte is kept. Seed 0 starts at x = 1,
    // giving 1015568748 and a first byte of 60.
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return bytes;
}

}  // namespace tressik::testing
