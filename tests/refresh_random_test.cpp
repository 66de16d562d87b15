// The refresh's generator as a pure function. The expected values below were worked out by
// hand from its two rules, not taken from the code:
//   next seed = (seed * 134775813 + 1) mod 2^32
//   index     = (next seed * r) div 2^32          (the upper 32 bits of the 64-bit product)

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "RefreshRandom.h"

namespace tressik {
namespace {

// From seed 0:
//   0 * 134775813 + 1                 = 1
//   1 * 134775813 + 1                 = 134775814
//   134775814 * 134775813 + 1         = 18164519904586783
//                                     = 4229256 * 2^32 + 3698175007   -> 3698175007
//   3698175007 * 134775813 + 1        = 498424543184705692
//                                     = 116048507 * 2^32 + 870078620  -> 870078620
// Indexes for r = 100:
//   1 * 100          div 2^32 = 0
//   134775814 * 100  = 13477581400  div 4294967296 = 3    (3 * 2^32 = 12884901888)
//   3698175007 * 100 = 369817500700 div 4294967296 = 86   (86 * 2^32 = 369367187456)
//   870078620 * 100  = 87007862000  div 4294967296 = 20   (20 * 2^32 = 85899345920)
TEST(RefreshRandom, SequenceFromSeedZero) {
  TRefreshRandom random(0);
  const std::vector<uint32_t> seeds = {1u, 134775814u, 3698175007u, 870078620u};
  const std::vector<uint32_t> indexes = {0u, 3u, 86u, 20u};
  for (size_t i = 0; i < seeds.size(); ++i) {
    EXPECT_EQ(random.Next(100), indexes[i]) << "draw " << i;
    EXPECT_EQ(random.Seed(), seeds[i]) << "draw " << i;
  }
}

// From seed FFFFFFFF, which is -1 modulo 2^32:
//   -1 * 134775813 + 1 = -134775812 = 4294967296 - 134775812 = 4160191484
// For r = 10: 4160191484 * 10 = 41601914840 div 4294967296 = 9  (9 * 2^32 = 38654705664,
// 10 * 2^32 = 42949672960): the largest index r - 1, never r.
// For r = 1 every index is 0: seed * 1 < 2^32.
TEST(RefreshRandom, LargestSeedGivesTheLastIndexOfTheRange) {
  TRefreshRandom random(0xFFFFFFFFu);
  EXPECT_EQ(random.Next(10), 9u);
  EXPECT_EQ(random.Seed(), 4160191484u);
  EXPECT_EQ(TRefreshRandom(0xFFFFFFFFu).Next(1), 0u);
}

TEST(RefreshRandom, StepAndScaleAreThePureRules) {
  EXPECT_EQ(NextRefreshSeed(0), 1u);
  EXPECT_EQ(NextRefreshSeed(1), 134775814u);
  EXPECT_EQ(NextRefreshSeed(0xFFFFFFFFu), 4160191484u);
  EXPECT_EQ(ScaleToRange(0xFFFFFFFFu, 0xFFFFFFFFu), 0xFFFFFFFEu);
  EXPECT_EQ(ScaleToRange(0x80000000u, 2), 1u);
  EXPECT_EQ(ScaleToRange(0x7FFFFFFFu, 2), 0u);
  EXPECT_EQ(ScaleToRange(12345u, 0), 0u);
}

TEST(RefreshRandom, SameSeedSameSequence) {
  TRefreshRandom a(12345), b(12345);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(a.Next(7), b.Next(7));
}

// Every index lies below r, for small and huge ranges, over many steps and several seeds;
// for a small range every index also turns up.
TEST(RefreshRandom, EveryIndexLiesInTheRange) {
  for (uint32_t range : {1u, 2u, 3u, 7u, 1000u, 0x80000000u, 0xFFFFFFFFu}) {
    for (uint32_t seed : {0u, 1u, 12345u, 0xFFFFFFFFu}) {
      TRefreshRandom random(seed);
      std::vector<bool> seen(range <= 1000 ? range : 0);
      for (int i = 0; i < 20000; ++i) {
        const uint32_t index = random.Next(range);
        ASSERT_LT(index, range) << "seed " << seed << " draw " << i;
        if (!seen.empty()) seen[index] = true;
      }
      for (size_t i = 0; i < seen.size(); ++i) EXPECT_TRUE(seen[i]) << range << ": " << i;
    }
  }
}

}  // namespace
}  // namespace tressik
