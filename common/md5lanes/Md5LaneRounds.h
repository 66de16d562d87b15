#pragma once
// The 64 steps of MD5 (RFC 1321, section 3.4) for any number of independent chains, each
// held in a vector of lanes. A kernel file supplies the vector type and its operations
// (V) and instantiates the driver with the number of vectors to interleave (Sets): the
// chains share no data, so the processor overlaps the steps of one vector with those of
// the others and hides the latency of each step's dependent operations.
//
// Everything here has internal linkage: each kernel file is compiled for its own
// instruction set, and its copy must never be merged with another file's.
//
// V provides:
//   Vec, Mask, kLanes                     the vector type, a lane mask, lanes per vector
//   Add(x, y), Rotl<S>(x)
//   Constant<I>(rows)                     step I's constant in every lane; rows points to
//                                         kConstantRows, for kernels that load it whole
//   F, G, H, I (b, c, d)                  the round functions
//   Select(mask, ifSet, ifClear)
//   LaneMask(bits)                        bits: one per lane, lane 0 lowest
//   LoadRow(p), StoreRow(p, x)            kLanes words of the state rows
//   LoadWords(lanes, x, s)                the 16 message words of kLanes blocks, into x[k][s]

#include <cstddef>
#include <cstdint>
#include <utility>

#include "Md5LaneKernels.h"

namespace tressik::md5lanes {
namespace {

struct TStep {
  int k;       // message word
  int s;       // rotation
  uint32_t t;  // 4294967296 * abs(sin(i + 1))
};

constexpr TStep kSteps[64] = {
    {0, 7, 0xD76AA478u},  {1, 12, 0xE8C7B756u},  {2, 17, 0x242070DBu},  {3, 22, 0xC1BDCEEEu},
    {4, 7, 0xF57C0FAFu},  {5, 12, 0x4787C62Au},  {6, 17, 0xA8304613u},  {7, 22, 0xFD469501u},
    {8, 7, 0x698098D8u},  {9, 12, 0x8B44F7AFu},  {10, 17, 0xFFFF5BB1u}, {11, 22, 0x895CD7BEu},
    {12, 7, 0x6B901122u}, {13, 12, 0xFD987193u}, {14, 17, 0xA679438Eu}, {15, 22, 0x49B40821u},
    {1, 5, 0xF61E2562u},  {6, 9, 0xC040B340u},   {11, 14, 0x265E5A51u}, {0, 20, 0xE9B6C7AAu},
    {5, 5, 0xD62F105Du},  {10, 9, 0x02441453u},  {15, 14, 0xD8A1E681u}, {4, 20, 0xE7D3FBC8u},
    {9, 5, 0x21E1CDE6u},  {14, 9, 0xC33707D6u},  {3, 14, 0xF4D50D87u},  {8, 20, 0x455A14EDu},
    {13, 5, 0xA9E3E905u}, {2, 9, 0xFCEFA3F8u},   {7, 14, 0x676F02D9u},  {12, 20, 0x8D2A4C8Au},
    {5, 4, 0xFFFA3942u},  {8, 11, 0x8771F681u},  {11, 16, 0x6D9D6122u}, {14, 23, 0xFDE5380Cu},
    {1, 4, 0xA4BEEA44u},  {4, 11, 0x4BDECFA9u},  {7, 16, 0xF6BB4B60u},  {10, 23, 0xBEBFBC70u},
    {13, 4, 0x289B7EC6u}, {0, 11, 0xEAA127FAu},  {3, 16, 0xD4EF3085u},  {6, 23, 0x04881D05u},
    {9, 4, 0xD9D4D039u},  {12, 11, 0xE6DB99E5u}, {15, 16, 0x1FA27CF8u}, {2, 23, 0xC4AC5665u},
    {0, 6, 0xF4292244u},  {7, 10, 0x432AFF97u},  {14, 15, 0xAB9423A7u}, {5, 21, 0xFC93A039u},
    {12, 6, 0x655B59C3u}, {3, 10, 0x8F0CCC92u},  {10, 15, 0xFFEFF47Du}, {1, 21, 0x85845DD1u},
    {8, 6, 0x6FA87E4Fu},  {15, 10, 0xFE2CE6E0u}, {6, 15, 0xA3014314u},  {13, 21, 0x4E0811A1u},
    {4, 6, 0xF7537E82u},  {11, 10, 0xBD3AF235u}, {2, 15, 0x2AD7D2BBu},  {9, 21, 0xEB86D391u}};

// Each step's constant repeated for 16 lanes, so that a vector kernel adds it straight
// from memory; built from broadcasts, each would cost the kernel two or three operations
// per step.
struct TConstantRows {
  uint32_t t[64][16];
};

constexpr TConstantRows MakeConstantRows() {
  TConstantRows rows{};
  for (int i = 0; i < 64; ++i) {
    for (int lane = 0; lane < 16; ++lane) rows.t[i][lane] = kSteps[i].t;
  }
  return rows;
}

alignas(64) constexpr TConstantRows kConstantRows = MakeConstantRows();

// The table's address, hidden from the optimizer: otherwise it reads the constants at
// compile time and builds the vectors from immediates again.
inline const uint32_t* OpaqueConstantRows() {
  const uint32_t* rows = &kConstantRows.t[0][0];
#if defined(__GNUC__)
  asm("" : "+r"(rows));
#endif
  return rows;
}

// Makes the compiler keep object in memory and read it back from there: the message words
// are each read four times, far apart, and held in registers they would crowd the state
// words out (GCC then spills and reloads more than the words themselves).
template <class T>
[[gnu::always_inline]] inline void KeepInMemory(T& object) {
#if defined(__GNUC__)
  asm volatile("" : : "r"(&object) : "memory");
#endif
}

// Read by inactive lanes, so that every vector can always load a whole block.
alignas(64) constexpr uint8_t kIdleBlock[kBlockSize] = {};

// Step I for vector set s: a = b + rotl(a + f(b, c, d) + X[k] + T[i], s), with the roles
// of the four state words turning by one each step ([ABCD], [DABC], [CDAB], [BCDA]).
// The sum without f is formed first: f depends on the newest word, b, and so is last.
template <class V, int Sets, int I, std::size_t S>
[[gnu::always_inline]] inline void StepSet(typename V::Vec (&r)[4][Sets],
                                           const typename V::Vec (&x)[16][Sets],
                                           typename V::Vec t) {
  constexpr int a = (4 - I % 4) % 4, b = (a + 1) % 4, c = (a + 2) % 4, d = (a + 3) % 4;
  constexpr TStep step = kSteps[I];
  typename V::Vec f;
  if constexpr (I < 16) {
    f = V::F(r[b][S], r[c][S], r[d][S]);
  } else if constexpr (I < 32) {
    f = V::G(r[b][S], r[c][S], r[d][S]);
  } else if constexpr (I < 48) {
    f = V::H(r[b][S], r[c][S], r[d][S]);
  } else {
    f = V::I(r[b][S], r[c][S], r[d][S]);
  }
  const auto early = V::Add(r[a][S], V::Add(x[step.k][S], t));
  r[a][S] = V::Add(r[b][S], V::template Rotl<step.s>(V::Add(early, f)));
}

template <class V, int Sets, int I, std::size_t... S>
[[gnu::always_inline]] inline void Step(typename V::Vec (&r)[4][Sets],
                                        const typename V::Vec (&x)[16][Sets],
                                        const uint32_t* constants, std::index_sequence<S...>) {
  const auto t = V::template Constant<I>(constants);
  (StepSet<V, Sets, I, S>(r, x, t), ...);
}

template <class V, int Sets, int... I>
[[gnu::always_inline]] inline void Steps(typename V::Vec (&r)[4][Sets],
                                         const typename V::Vec (&x)[16][Sets],
                                         const uint32_t* constants,
                                         std::integer_sequence<int, I...>) {
  (Step<V, Sets, I>(r, x, constants, std::make_index_sequence<Sets>{}), ...);
}

// Moves each lane's pointer to its next block (idle lanes stay on the idle block).
[[gnu::always_inline]] inline void AdvanceLanes(const uint8_t** lanes, const std::size_t* steps,
                                                int count) {
#pragma GCC unroll 16
  for (int lane = 0; lane < count; ++lane) lanes[lane] += steps[lane];
}

// The kernel: Sets vectors of V::kLanes lanes, blockCount blocks per lane.
template <class V, int Sets>
void CompressLanes(TStateRows& rows, const uint8_t* const* blocks, uint32_t active,
                   std::size_t blockCount) {
  using Vec = typename V::Vec;
  constexpr int kLanes = V::kLanes * Sets;
  static_assert(kLanes <= static_cast<int>(kMaxLanes));

  const uint8_t* lanes[kLanes];
  std::size_t steps[kLanes];
  for (int lane = 0; lane < kLanes; ++lane) {
    const bool on = (active >> lane) & 1u;
    lanes[lane] = on ? blocks[lane] : kIdleBlock;
    steps[lane] = on ? kBlockSize : 0;
  }
  const uint32_t* constants = OpaqueConstantRows();
  typename V::Mask masks[Sets];
  Vec h[4][Sets];
#pragma GCC unroll 16
  for (int s = 0; s < Sets; ++s) {
    masks[s] = V::LaneMask(active >> (s * V::kLanes));
#pragma GCC unroll 16
    for (int w = 0; w < 4; ++w) h[w][s] = V::LoadRow(&rows[w][s * V::kLanes]);
  }
  for (std::size_t n = 0; n < blockCount; ++n) {
    Vec x[16][Sets];
#pragma GCC unroll 16
    for (int s = 0; s < Sets; ++s) V::LoadWords(lanes + s * V::kLanes, x, s);
    KeepInMemory(x);
    Vec r[4][Sets];
#pragma GCC unroll 16
    for (int w = 0; w < 4; ++w) {
#pragma GCC unroll 16
      for (int s = 0; s < Sets; ++s) r[w][s] = h[w][s];
    }
    Steps<V, Sets>(r, x, constants, std::make_integer_sequence<int, 64>{});
#pragma GCC unroll 16
    for (int w = 0; w < 4; ++w) {
#pragma GCC unroll 16
      for (int s = 0; s < Sets; ++s)
        h[w][s] = V::Select(masks[s], V::Add(h[w][s], r[w][s]), h[w][s]);
    }
    AdvanceLanes(lanes, steps, kLanes);
  }
#pragma GCC unroll 16
  for (int s = 0; s < Sets; ++s) {
#pragma GCC unroll 16
    for (int w = 0; w < 4; ++w) V::StoreRow(&rows[w][s * V::kLanes], h[w][s]);
  }
}

}  // namespace
}  // namespace tressik::md5lanes
