#pragma once
// Independent oracles and filler for digest tests.

#include <cstddef>
#include <string>

namespace tressik::testing {

// The 32 digits coreutils md5sum prints for the file, in uppercase.
std::string Md5sumOf(const std::string& path);

// Deterministic filler bytes; a different seed gives different bytes.
std::string PatternBytes(std::size_t size, unsigned seed = 1);

}  // namespace tressik::testing
