// MD5 compression (RFC 1321, section 3.4), arranged for a short critical path.
//
// Each step is a = b + rotl(a + f(b, c, d) + X[k] + T[i], s), and the newest word b is the
// only input that arrives late: everything else was computed one or more steps earlier.
// So every step adds a, the message word and the constant ahead of time, and evaluates
// as much of f as it can from c and d alone; after b arrives only one or two logical
// operations, one addition, the rotate and the final addition remain.

#include <bit>

#include "MdCompress.h"

namespace tressik {

namespace {

// Marks a value as computed: the compiler may not merge the additions that made it into
// a later sum. Without this, Clang moves the step constant to the end of the sum, right
// onto the critical path after b, costing one cycle in every step. An empty inline
// statement emits no instruction; other compilers get plain C++.
inline uint32_t Early(uint32_t value) {
#if defined(__GNUC__)
  asm("" : "+r"(value));
#endif
  return value;
}

// Little-endian word k of the block; compilers turn this into a single load.
inline uint32_t Word(const uint8_t* block, int k) {
  const uint8_t* p = block + 4 * k;
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// F = (b & c) | (~b & d), which is d ^ (b & (c ^ d)): c ^ d is ready before b.
template <int S>
inline uint32_t StepF(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t xt) {
  const uint32_t early = Early(a + xt);
  const uint32_t cd = c ^ d;
  return b + std::rotl(early + (d ^ (b & cd)), S);
}

// G = (b & d) | (c & ~d). The two halves never share a set bit, so the OR is an
// addition and the half without b joins the early sum.
template <int S>
inline uint32_t StepG(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t xt) {
  const uint32_t early = Early(a + xt + (c & ~d));
  return b + std::rotl(early + (b & d), S);
}

// H = b ^ c ^ d: c ^ d is ready before b.
template <int S>
inline uint32_t StepH(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t xt) {
  const uint32_t early = Early(a + xt);
  const uint32_t cd = c ^ d;
  return b + std::rotl(early + (b ^ cd), S);
}

// I = c ^ (b | ~d): ~d is ready before b.
template <int S>
inline uint32_t StepI(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t xt) {
  const uint32_t early = Early(a + xt);
  const uint32_t notD = ~d;
  return b + std::rotl(early + (c ^ (b | notD)), S);
}

void CompressBlock(T4x4LongWordRecord& state, const uint8_t* x) {
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

  // Round 1: F, words in order, shifts 7 12 17 22.
  a = StepF<7>(a, b, c, d, Word(x, 0) + 0xD76AA478u);
  d = StepF<12>(d, a, b, c, Word(x, 1) + 0xE8C7B756u);
  c = StepF<17>(c, d, a, b, Word(x, 2) + 0x242070DBu);
  b = StepF<22>(b, c, d, a, Word(x, 3) + 0xC1BDCEEEu);
  a = StepF<7>(a, b, c, d, Word(x, 4) + 0xF57C0FAFu);
  d = StepF<12>(d, a, b, c, Word(x, 5) + 0x4787C62Au);
  c = StepF<17>(c, d, a, b, Word(x, 6) + 0xA8304613u);
  b = StepF<22>(b, c, d, a, Word(x, 7) + 0xFD469501u);
  a = StepF<7>(a, b, c, d, Word(x, 8) + 0x698098D8u);
  d = StepF<12>(d, a, b, c, Word(x, 9) + 0x8B44F7AFu);
  c = StepF<17>(c, d, a, b, Word(x, 10) + 0xFFFF5BB1u);
  b = StepF<22>(b, c, d, a, Word(x, 11) + 0x895CD7BEu);
  a = StepF<7>(a, b, c, d, Word(x, 12) + 0x6B901122u);
  d = StepF<12>(d, a, b, c, Word(x, 13) + 0xFD987193u);
  c = StepF<17>(c, d, a, b, Word(x, 14) + 0xA679438Eu);
  b = StepF<22>(b, c, d, a, Word(x, 15) + 0x49B40821u);

  // Round 2: G, words 1 + 5i mod 16, shifts 5 9 14 20.
  a = StepG<5>(a, b, c, d, Word(x, 1) + 0xF61E2562u);
  d = StepG<9>(d, a, b, c, Word(x, 6) + 0xC040B340u);
  c = StepG<14>(c, d, a, b, Word(x, 11) + 0x265E5A51u);
  b = StepG<20>(b, c, d, a, Word(x, 0) + 0xE9B6C7AAu);
  a = StepG<5>(a, b, c, d, Word(x, 5) + 0xD62F105Du);
  d = StepG<9>(d, a, b, c, Word(x, 10) + 0x02441453u);
  c = StepG<14>(c, d, a, b, Word(x, 15) + 0xD8A1E681u);
  b = StepG<20>(b, c, d, a, Word(x, 4) + 0xE7D3FBC8u);
  a = StepG<5>(a, b, c, d, Word(x, 9) + 0x21E1CDE6u);
  d = StepG<9>(d, a, b, c, Word(x, 14) + 0xC33707D6u);
  c = StepG<14>(c, d, a, b, Word(x, 3) + 0xF4D50D87u);
  b = StepG<20>(b, c, d, a, Word(x, 8) + 0x455A14EDu);
  a = StepG<5>(a, b, c, d, Word(x, 13) + 0xA9E3E905u);
  d = StepG<9>(d, a, b, c, Word(x, 2) + 0xFCEFA3F8u);
  c = StepG<14>(c, d, a, b, Word(x, 7) + 0x676F02D9u);
  b = StepG<20>(b, c, d, a, Word(x, 12) + 0x8D2A4C8Au);

  // Round 3: H, words 5 + 3i mod 16, shifts 4 11 16 23.
  a = StepH<4>(a, b, c, d, Word(x, 5) + 0xFFFA3942u);
  d = StepH<11>(d, a, b, c, Word(x, 8) + 0x8771F681u);
  c = StepH<16>(c, d, a, b, Word(x, 11) + 0x6D9D6122u);
  b = StepH<23>(b, c, d, a, Word(x, 14) + 0xFDE5380Cu);
  a = StepH<4>(a, b, c, d, Word(x, 1) + 0xA4BEEA44u);
  d = StepH<11>(d, a, b, c, Word(x, 4) + 0x4BDECFA9u);
  c = StepH<16>(c, d, a, b, Word(x, 7) + 0xF6BB4B60u);
  b = StepH<23>(b, c, d, a, Word(x, 10) + 0xBEBFBC70u);
  a = StepH<4>(a, b, c, d, Word(x, 13) + 0x289B7EC6u);
  d = StepH<11>(d, a, b, c, Word(x, 0) + 0xEAA127FAu);
  c = StepH<16>(c, d, a, b, Word(x, 3) + 0xD4EF3085u);
  b = StepH<23>(b, c, d, a, Word(x, 6) + 0x04881D05u);
  a = StepH<4>(a, b, c, d, Word(x, 9) + 0xD9D4D039u);
  d = StepH<11>(d, a, b, c, Word(x, 12) + 0xE6DB99E5u);
  c = StepH<16>(c, d, a, b, Word(x, 15) + 0x1FA27CF8u);
  b = StepH<23>(b, c, d, a, Word(x, 2) + 0xC4AC5665u);

  // Round 4: I, words 7i mod 16, shifts 6 10 15 21.
  a = StepI<6>(a, b, c, d, Word(x, 0) + 0xF4292244u);
  d = StepI<10>(d, a, b, c, Word(x, 7) + 0x432AFF97u);
  c = StepI<15>(c, d, a, b, Word(x, 14) + 0xAB9423A7u);
  b = StepI<21>(b, c, d, a, Word(x, 5) + 0xFC93A039u);
  a = StepI<6>(a, b, c, d, Word(x, 12) + 0x655B59C3u);
  d = StepI<10>(d, a, b, c, Word(x, 3) + 0x8F0CCC92u);
  c = StepI<15>(c, d, a, b, Word(x, 10) + 0xFFEFF47Du);
  b = StepI<21>(b, c, d, a, Word(x, 1) + 0x85845DD1u);
  a = StepI<6>(a, b, c, d, Word(x, 8) + 0x6FA87E4Fu);
  d = StepI<10>(d, a, b, c, Word(x, 15) + 0xFE2CE6E0u);
  c = StepI<15>(c, d, a, b, Word(x, 6) + 0xA3014314u);
  b = StepI<21>(b, c, d, a, Word(x, 13) + 0x4E0811A1u);
  a = StepI<6>(a, b, c, d, Word(x, 4) + 0xF7537E82u);
  d = StepI<10>(d, a, b, c, Word(x, 11) + 0xBD3AF235u);
  c = StepI<15>(c, d, a, b, Word(x, 2) + 0x2AD7D2BBu);
  b = StepI<21>(b, c, d, a, Word(x, 9) + 0xEB86D391u);

  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

}  // namespace

void Md5Compress(T4x4LongWordRecord& state, const uint8_t* blocks, std::size_t blockCount) {
  for (std::size_t i = 0; i < blockCount; ++i) CompressBlock(state, blocks + i * kMdBlockSize);
}

}  // namespace tressik
