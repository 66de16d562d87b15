// The AVX2 kernel: lane i of a 256-bit register holds one state word of message i.
// Compiled with AVX2 enabled (this file alone); chosen only where the processor and the
// operating system support it.

#include <immintrin.h>

#include "Avx2Transpose.h"
#include "Md5LaneRounds.h"

namespace tressik::md5lanes {

namespace {

struct TAvx2Base {
  using Vec = __m256i;
  using Mask = __m256i;
  static constexpr int kLanes = 8;

  static Vec Add(Vec x, Vec y) { return _mm256_add_epi32(x, y); }
  template <int S>
  static Vec Rotl(Vec x) {
    return _mm256_or_si256(_mm256_slli_epi32(x, S), _mm256_srli_epi32(x, 32 - S));
  }
  template <int I>
  static Vec Constant(const uint32_t* rows) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows + 16 * I));
  }
  static Vec F(Vec b, Vec c, Vec d) {
    return _mm256_xor_si256(d, _mm256_and_si256(b, _mm256_xor_si256(c, d)));
  }
  // (b & d) | (c & ~d); andnot takes the operand to invert first.
  static Vec G(Vec b, Vec c, Vec d) {
    return _mm256_or_si256(_mm256_and_si256(b, d), _mm256_andnot_si256(d, c));
  }
  static Vec H(Vec b, Vec c, Vec d) { return _mm256_xor_si256(_mm256_xor_si256(b, c), d); }
  // c ^ (b | ~d); AVX2 has no NOT, ~d is d ^ all ones.
  static Vec I(Vec b, Vec c, Vec d) {
    const Vec notD = _mm256_xor_si256(d, _mm256_set1_epi32(-1));
    return _mm256_xor_si256(c, _mm256_or_si256(b, notD));
  }
  static Vec Select(Mask m, Vec ifSet, Vec ifClear) {
    return _mm256_blendv_epi8(ifClear, ifSet, m);
  }
  // All ones in lane i when bit i is set.
  static Mask LaneMask(uint32_t bits) {
    const Vec bit = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    const Vec set = _mm256_and_si256(_mm256_set1_epi32(static_cast<int>(bits & 0xFFu)), bit);
    return _mm256_cmpeq_epi32(set, bit);
  }
  static Vec LoadRow(const uint32_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  static void StoreRow(uint32_t* p, Vec x) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), x);
  }
};

// Whole-block loads, transposed.
struct TAvx2 : TAvx2Base {
  template <int Sets>
  static void LoadWords(const uint8_t* const* lanes, Vec (&x)[16][Sets], int s) {
#pragma GCC unroll 16
    for (int half = 0; half < 2; ++half) {
      Vec words[8];
      TransposeWords8x8(lanes, half, words);
#pragma GCC unroll 16
      for (int j = 0; j < 8; ++j) x[8 * half + j][s] = words[j];
    }
  }
};

// One gather per word and four lanes: the addresses are 64-bit, so each gather fetches
// four words, relative to lane 0's block.
struct TAvx2Gather : TAvx2Base {
  template <int Sets>
  static void LoadWords(const uint8_t* const* lanes, Vec (&x)[16][Sets], int s) {
    const auto base = reinterpret_cast<uintptr_t>(lanes[0]);
    auto offset = [&](int i) {
      return static_cast<long long>(reinterpret_cast<uintptr_t>(lanes[i]) - base);
    };
    const __m256i low = _mm256_setr_epi64x(offset(0), offset(1), offset(2), offset(3));
    const __m256i high = _mm256_setr_epi64x(offset(4), offset(5), offset(6), offset(7));
    const int* origin = reinterpret_cast<const int*>(lanes[0]);
#pragma GCC unroll 16
    for (int k = 0; k < 16; ++k) {
      const __m128i a = _mm256_i64gather_epi32(origin + k, low, 1);
      const __m128i b = _mm256_i64gather_epi32(origin + k, high, 1);
      x[k][s] = _mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1);
    }
  }
};

}  // namespace

void CompressAvx2x1(TStateRows& rows, const uint8_t* const* blocks, uint32_t active,
                    std::size_t blockCount) {
  CompressLanes<TAvx2, 1>(rows, blocks, active, blockCount);
}

void CompressAvx2x2(TStateRows& rows, const uint8_t* const* blocks, uint32_t active,
                    std::size_t blockCount) {
  CompressLanes<TAvx2, 2>(rows, blocks, active, blockCount);
}

void CompressAvx2x3(TStateRows& rows, const uint8_t* const* blocks, uint32_t active,
                    std::size_t blockCount) {
  CompressLanes<TAvx2, 3>(rows, blocks, active, blockCount);
}

void CompressAvx2x2Gather(TStateRows& rows, const uint8_t* const* blocks, uint32_t active,
                          std::size_t blockCount) {
  CompressLanes<TAvx2Gather, 2>(rows, blocks, active, blockCount);
}

}  // namespace tressik::md5lanes
