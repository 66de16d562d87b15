#pragma once
// The compression functions of MD4 (RFC 1320) and MD5 (RFC 1321) as pure functions of a
// chaining state and whole 64-byte blocks: no I/O, no padding, no allocation. The hash
// classes drive them; the tests and the benchmark call them on memory buffers directly.

#include <array>
#include <cstddef>
#include <cstdint>

namespace tressik {

// The chaining state A, B, C, D of MD4 and MD5, in that order.
using T4x4LongWordRecord = std::array<uint32_t, 4>;

// Both algorithms start from the same four words.
inline constexpr T4x4LongWordRecord kMdInitialState = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu,
                                                       0x10325476u};

inline constexpr std::size_t kMdBlockSize = 64;

// Absorbs blockCount consecutive 64-byte blocks starting at blocks into state.
void Md5Compress(T4x4LongWordRecord& state, const uint8_t* blocks, std::size_t blockCount);
void Md4Compress(T4x4LongWordRecord& state, const uint8_t* blocks, std::size_t blockCount);

}  // namespace tressik
