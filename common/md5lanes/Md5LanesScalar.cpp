// The scalar kernel: independent chains in general-purpose registers, one lane each.
// One chain is bound by the latency of its steps; two or more interleaved fill the
// processor's other arithmetic units.

#include <bit>

#include "Md5LaneRounds.h"

namespace tressik::md5lanes {

namespace {

struct TScalar {
  using Vec = uint32_t;
  using Mask = bool;
  static constexpr int kLanes = 1;

  static Vec Add(Vec x, Vec y) { return x + y; }
  template <int S>
  static Vec Rotl(Vec x) {
    return std::rotl(x, S);
  }
  // An immediate: x86 adds it to two registers in one instruction.
  template <int I>
  static Vec Constant(const uint32_t*) {
    return kSteps[I].t;
  }
  static Vec F(Vec b, Vec c, Vec d) { return d ^ (b & (c ^ d)); }
  // (b & d) | (c & ~d): the halves share no bit, so the addition is the same and joins
  // the other additions.
  static Vec G(Vec b, Vec c, Vec d) { return (b & d) + (c & ~d); }
  static Vec H(Vec b, Vec c, Vec d) { return b ^ c ^ d; }
  static Vec I(Vec b, Vec c, Vec d) { return c ^ (b | ~d); }
  static Vec Select(Mask m, Vec ifSet, Vec ifClear) { return m ? ifSet : ifClear; }
  static Mask LaneMask(uint32_t bits) { return bits & 1u; }
  static Vec LoadRow(const uint32_t* p) { return *p; }
  static void StoreRow(uint32_t* p, Vec x) { *p = x; }

  // Little-endian on every host; compilers make each word one load on x86.
  template <int Sets>
  static void LoadWords(const uint8_t* const* lanes, Vec (&x)[16][Sets], int s) {
    const uint8_t* p = lanes[0];
#pragma GCC unroll 16
    for (int k = 0; k < 16; ++k, p += 4) {
      x[k][s] = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    }
  }
};

}  // namespace

void CompressScalar1(TStateRows& rows, const uint8_t* const* blocks, uint32_t active,
                     std::size_t blockCount) {
  CompressLanes<TScalar, 1>(rows, blocks, active, blockCount);
}

void CompressScalar2(TStateRows& rows, const uint8_t* const* blocks, uint32_t active,
                     std::size_t blockCount) {
  CompressLanes<TScalar, 2>(rows, blocks, active, blockCount);
}

void CompressScalar3(TStateRows& rows, const uint8_t* const* blocks, uint32_t active,
                     std::size_t blockCount) {
  CompressLanes<TScalar, 3>(rows, blocks, active, blockCount);
}

void CompressScalar4(TStateRows& rows, const uint8_t* const* blocks, uint32_t active,
                     std::size_t blockCount) {
  CompressLanes<TScalar, 4>(rows, blocks, active, blockCount);
}

}  // namespace tressik::md5lanes
