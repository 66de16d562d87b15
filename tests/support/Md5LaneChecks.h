#pragma once
// Checks shared by the suites of the MD5 lane kernels: a digest in the hash list's hex,
// the scalar class's digest of a message, and a kernel's compression against the class's
// block by block.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "HashMessageDigest.h"
#include "Md5LaneKernels.h"
#include "Md5Lanes.h"
#include "MdCompress.h"
#include "TestSupport.h"
#include "Utf8.h"

namespace tressik::test {

inline std::string Hex(const TMd5Digest& digest) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (const uint8_t b : digest) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

inline std::string ClassDigest(const std::string& bytes) {
  THashMessageDigest5 md5;
  return EncodeUtf8(md5.HashBytesAsHex(BytesOf(bytes)));
}

// Random states and blocks, random lanes idle: active lanes must match the class's
// compression, idle ones stay unchanged.
inline void ExpectMatchesTheClassCompression(md5lanes::TLaneKernel compress, std::size_t laneCount,
                                             const std::string& name, int trials) {
  std::mt19937 random(20270101);
  for (int trial = 0; trial < trials; ++trial) {
    const std::size_t blockCount = 1 + random() % 3;
    std::vector<std::vector<uint8_t>> blocks(laneCount);
    const uint8_t* pointers[md5lanes::kMaxLanes] = {};
    md5lanes::TStateRows rows, expected;
    const uint32_t active = static_cast<uint32_t>(random());
    for (std::size_t lane = 0; lane < laneCount; ++lane) {
      blocks[lane].resize(blockCount * kMdBlockSize);
      for (auto& b : blocks[lane]) b = static_cast<uint8_t>(random());
      pointers[lane] = (active >> lane) & 1u ? blocks[lane].data() : nullptr;
      T4x4LongWordRecord state;
      for (auto& word : state) word = random();
      for (int w = 0; w < 4; ++w) rows[w][lane] = state[w];
      if ((active >> lane) & 1u) Md5Compress(state, blocks[lane].data(), blockCount);
      for (int w = 0; w < 4; ++w) expected[w][lane] = state[w];
    }
    compress(rows, pointers, active, blockCount);
    for (std::size_t lane = 0; lane < laneCount; ++lane) {
      for (int w = 0; w < 4; ++w) {
        ASSERT_EQ(rows[w][lane], expected[w][lane])
            << name << ", lane " << lane << ", word " << w << ", trial " << trial;
      }
    }
  }
}

}  // namespace tressik::test
