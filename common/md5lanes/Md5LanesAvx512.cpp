// The AVX-512 kernel: lane i of a 512-bit register holds one state word of message i.
// Uses AVX-512 Foundation only (512-bit operations, no 128/256-bit EVEX forms): vprold
// for the rotation and vpternlogd for each round function. The message words come from
// the AVX2 transposition, eight lanes at a time, joined into 16-lane registers. Compiled
// with AVX-512F enabled (this file alone); chosen only where the processor and the
// operating system support it.

#include <immintrin.h>

#include "Avx2Transpose.h"
#include "Md5LaneRounds.h"
#include "TernaryTables.h"

// GCC 12's own AVX-512 intrinsics (rotation, insertion, casts) start from a deliberately
// undefined register and so warn that it may be used uninitialized; nothing of it reaches
// a result.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace tressik::md5lanes {

namespace {

struct TAvx512 {
  using Vec = __m512i;
  using Mask = __mmask16;
  static constexpr int kLanes = 16;

  static Vec Add(Vec x, Vec y) { return _mm512_add_epi32(x, y); }
  template <int S>
  static Vec Rotl(Vec x) {
    return _mm512_rol_epi32(x, S);
  }
  template <int I>
  static Vec Constant(const uint32_t* rows) {
    return _mm512_loadu_si512(rows + 16 * I);
  }
  static Vec F(Vec b, Vec c, Vec d) { return _mm512_ternarylogic_epi32(b, c, d, kTernaryF); }
  static Vec G(Vec b, Vec c, Vec d) { return _mm512_ternarylogic_epi32(b, c, d, kTernaryG); }
  static Vec H(Vec b, Vec c, Vec d) { return _mm512_ternarylogic_epi32(b, c, d, kTernaryH); }
  static Vec I(Vec b, Vec c, Vec d) { return _mm512_ternarylogic_epi32(b, c, d, kTernaryI); }
  // vpblendmd takes the second source where the mask bit is set.
  static Vec Select(Mask m, Vec ifSet, Vec ifClear) {
    return _mm512_mask_blend_epi32(m, ifClear, ifSet);
  }
  static Mask LaneMask(uint32_t bits) { return static_cast<Mask>(bits & 0xFFFFu); }
  static Vec LoadRow(const uint32_t* p) { return _mm512_loadu_si512(p); }
  static void StoreRow(uint32_t* p, Vec x) { _mm512_storeu_si512(p, x); }

  // Lanes 0-7 in the low 256 bits, lanes 8-15 in the high.
  template <int Sets>
  static void LoadWords(const uint8_t* const* lanes, Vec (&x)[16][Sets], int s) {
#pragma GCC unroll 16
    for (int half = 0; half < 2; ++half) {
      __m256i low[8], high[8];
      TransposeWords8x8(lanes, half, low);
      TransposeWords8x8(lanes + 8, half, high);
#pragma GCC unroll 16
      for (int j = 0; j < 8; ++j) {
        x[8 * half + j][s] = _mm512_inserti64x4(_mm512_castsi256_si512(low[j]), high[j], 1);
      }
    }
  }
};

}  // namespace

void CompressAvx512x1(TStateRows& rows, const uint8_t* const* blocks, uint32_t active,
                      std::size_t blockCount) {
  CompressLanes<TAvx512, 1>(rows, blocks, active, blockCount);
}

void CompressAvx512x2(TStateRows& rows, const uint8_t* const* blocks, uint32_t active,
                      std::size_t blockCount) {
  CompressLanes<TAvx512, 2>(rows, blocks, active, blockCount);
}

}  // namespace tressik::md5lanes
