// MD4 compression (RFC 1320, section 3.4). Nothing in the programs digests with MD4, so
// this stays in the RFC's own plain form.

#include <bit>

#include "MdCompress.h"

namespace tressik {

namespace {

inline uint32_t Word(const uint8_t* block, int k) {
  const uint8_t* p = block + 4 * k;
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) {
  return (x & y) | (~x & z);
}
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) {
  return (x & y) | (x & z) | (y & z);
}
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) {
  return x ^ y ^ z;
}

constexpr uint32_t kRound2 = 0x5A827999u;  // square root of 2
constexpr uint32_t kRound3 = 0x6ED9EBA1u;  // square root of 3

constexpr int kShift[3][4] = {{3, 7, 11, 19}, {3, 5, 9, 13}, {3, 9, 11, 15}};
constexpr int kOrder2[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
constexpr int kOrder3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};

void CompressBlock(T4x4LongWordRecord& state, const uint8_t* block) {
  uint32_t x[16];
  for (int k = 0; k < 16; ++k) x[k] = Word(block, k);
  // v holds A, B, C, D; step i updates v[(4 - i % 4) % 4] from the other three, as the
  // RFC's rows [abcd k s], [dabc k s], [cdab k s], [bcda k s] do.
  uint32_t v[4] = {state[0], state[1], state[2], state[3]};
  for (int i = 0; i < 48; ++i) {
    const int round = i / 16;
    const int t = (4 - i % 4) % 4;
    uint32_t& a = v[t];
    const uint32_t b = v[(t + 1) % 4], c = v[(t + 2) % 4], d = v[(t + 3) % 4];
    const int j = i % 16;
    uint32_t sum = 0;
    if (round == 0) sum = a + F(b, c, d) + x[j];
    if (round == 1) sum = a + G(b, c, d) + x[kOrder2[j]] + kRound2;
    if (round == 2) sum = a + H(b, c, d) + x[kOrder3[j]] + kRound3;
    a = std::rotl(sum, kShift[round][i % 4]);
  }
  for (int k = 0; k < 4; ++k) state[k] += v[k];
}

}  // namespace

void Md4Compress(T4x4LongWordRecord& state, const uint8_t* blocks, std::size_t blockCount) {
  for (std::size_t i = 0; i < blockCount; ++i) CompressBlock(state, blocks + i * kMdBlockSize);
}

}  // namespace tressik
