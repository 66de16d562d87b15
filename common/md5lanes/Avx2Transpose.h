#pragma once
// The message words of eight blocks as eight-lane vectors: for words 8h to 8h + 7, one
// 32-byte load per block and an 8 x 8 transposition of 32-bit elements. Included by the
// AVX2 and AVX-512 kernel files only (both are compiled with AVX2 enabled); internal
// linkage, like everything compiled for a particular instruction set.

#include <immintrin.h>

#include <cstdint>

namespace tressik::md5lanes {
namespace {

// out[j] = word 8 * half + j of blocks lanes[0..7], lane i in element i.
[[gnu::always_inline]] inline void TransposeWords8x8(const uint8_t* const* lanes, int half,
                                                     __m256i (&out)[8]) {
  __m256i r[8];
#pragma GCC unroll 16
  for (int i = 0; i < 8; ++i) {
    r[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes[i] + 32 * half));
  }
  // Pairs of rows interleaved word by word within each 128-bit half:
  // t0 = r0.0 r1.0 r0.1 r1.1 | r0.4 r1.4 r0.5 r1.5, t1 = words 2, 3 | 6, 7.
  __m256i t[8];
#pragma GCC unroll 16
  for (int i = 0; i < 8; i += 2) {
    t[i] = _mm256_unpacklo_epi32(r[i], r[i + 1]);
    t[i + 1] = _mm256_unpackhi_epi32(r[i], r[i + 1]);
  }
  // Quads: u[4g + w] holds word w (low half) and word w + 4 (high half) of rows 4g..4g+3.
  __m256i u[8];
#pragma GCC unroll 16
  for (int g = 0; g < 2; ++g) {
    const int i = 4 * g;
    u[i + 0] = _mm256_unpacklo_epi64(t[i], t[i + 2]);
    u[i + 1] = _mm256_unpackhi_epi64(t[i], t[i + 2]);
    u[i + 2] = _mm256_unpacklo_epi64(t[i + 1], t[i + 3]);
    u[i + 3] = _mm256_unpackhi_epi64(t[i + 1], t[i + 3]);
  }
// Rows 0-3 and 4-7 joined: the low halves make word w, the high halves word w + 4.
#pragma GCC unroll 16
  for (int w = 0; w < 4; ++w) {
    out[w] = _mm256_permute2x128_si256(u[w], u[w + 4], 0x20);
    out[w + 4] = _mm256_permute2x128_si256(u[w], u[w + 4], 0x31);
  }
}

}  // namespace
}  // namespace tressik::md5lanes
