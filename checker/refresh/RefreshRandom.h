#pragma once

#include <cstdint>

namespace tressik {

// The refresh's pseudo-random generator: a 32-bit linear congruential generator whose draw
// scales the new state into a range by a multiply instead of a modulo, so every index of
// the range is reachable and none lies outside it. Pure: no clock, no global state; the
// caller seeds it.
class TRefreshRandom {
 public:
  explicit TRefreshRandom(uint32_t seed) : FSeed(seed) {}

  // Advances the state and returns an index from 0 to range - 1 (0 when range is 0).
  uint32_t Next(uint32_t range);
  uint32_t Seed() const { return FSeed; }

 private:
  uint32_t FSeed;
};

// One step of the generator's state: seed * 134775813 + 1, modulo 2^32.
constexpr uint32_t NextRefreshSeed(uint32_t seed) {
  return seed * 134775813u + 1u;
}

// The index a state gives for a range: the upper 32 bits of the 64-bit product.
constexpr uint32_t ScaleToRange(uint32_t seed, uint32_t range) {
  return static_cast<uint32_t>((static_cast<uint64_t>(seed) * range) >> 32);
}

}  // namespace tressik
