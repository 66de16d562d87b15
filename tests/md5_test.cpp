// MD5 and MD4 digests against independent oracles: the RFCs' own test suites, coreutils
// md5sum on bytes written here, and a plain transform written straight from RFC 1321
// that the arranged-for-speed transform must match on random inputs.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "HashMessageDigest.h"
#include "MdCompress.h"
#include "TestSupport.h"
#include "Utf8.h"

using namespace tressik;
using namespace tressik::test;

namespace {

// RFC 1321, section 3.4, as written: T[i] from the sine, one loop over the 64 steps.
void ReferenceMd5Block(T4x4LongWordRecord& state, const uint8_t* block) {
  static const auto T = [] {
    std::array<uint32_t, 64> t{};
    for (int i = 0; i < 64; ++i)
      t[i] = static_cast<uint32_t>(std::fabs(std::sin(i + 1.0)) * 4294967296.0);
    return t;
  }();
  static constexpr int kShift[4][4] = {
      {7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
  uint32_t x[16];
  for (int k = 0; k < 16; ++k) {
    x[k] = uint32_t{block[4 * k]} | uint32_t{block[4 * k + 1]} << 8 |
           uint32_t{block[4 * k + 2]} << 16 | uint32_t{block[4 * k + 3]} << 24;
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    const int round = i / 16;
    uint32_t f = 0;
    int k = 0;
    if (round == 0) f = (b & c) | (~b & d), k = i;
    if (round == 1) f = (b & d) | (c & ~d), k = (1 + 5 * i) % 16;
    if (round == 2) f = b ^ c ^ d, k = (5 + 3 * i) % 16;
    if (round == 3) f = c ^ (b | ~d), k = (7 * i) % 16;
    const uint32_t next = b + std::rotl(a + f + x[k] + T[i], kShift[round][i % 4]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

// Counts the blocks absorbed and keeps a copy of every block that passed through the
// block buffer, to see the padding.
class CountingMd5 : public THashMessageDigest5 {
 public:
  std::size_t blocksInPieces = 0;
  std::vector<TBytes> bufferBlocks;

 protected:
  void TransformBlock() override {
    bufferBlocks.push_back(FCBuffer);
    THashMessageDigest5::TransformBlock();
  }
  void TransformBlocks(const uint8_t* blocks, std::size_t count) override {
    blocksInPieces += count;
    THashMessageDigest5::TransformBlocks(blocks, count);
  }
};

const struct {
  const char* message;
  const char* md5;
  const char* md4;
} kRfcSuites[] = {
    {"", "D41D8CD98F00B204E9800998ECF8427E", "31D6CFE0D16AE931B73C59D7E0C089C0"},
    {"a", "0CC175B9C0F1B6A831C399E269772661", "BDE52CB31DE33E46245E05FBDBD6FB24"},
    {"abc", "900150983CD24FB0D6963F7D28E17F72", "A448017AAF21D8525FC10AE87AA6729D"},
    {"message digest", "F96B697D7CB7938D525A2F31AAF161D0", "D9130A8164549FE818874806E1C7014B"},
    {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B",
     "D79E1C308AA5BBCDEEA8ED63DF412DA9"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "D174AB98D277D9F5A5611C2C9F419D9F", "043F8582F241DB351CE627E153E7F0E4"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57EDF4A22BE3C955AC49DA2E2107B67A", "E33B4DDC9C38F2199C3E7B164FCC0536"},
};

}  // namespace

TEST(Md5Test, Rfc1321TestSuiteInUppercase) {
  THashMessageDigest5 md5;
  for (const auto& c : kRfcSuites) {
    EXPECT_EQ(md5.HashStringAsHex(U16(c.message)), U16(c.md5)) << c.message;
    EXPECT_EQ(md5.HashBytesAsHex(BytesOf(c.message)), U16(c.md5)) << c.message;
  }
}

TEST(Md4Test, Rfc1320TestSuiteInUppercase) {
  THashMessageDigest4 md4;
  for (const auto& c : kRfcSuites) {
    EXPECT_EQ(md4.HashStringAsHex(U16(c.message)), U16(c.md4)) << c.message;
  }
}

TEST(Md5Test, EveryLengthUpTo130MatchesMd5sum) {
  TempDir folder;
  THashMessageDigest5 md5;
  for (size_t length = 0; length <= 130; ++length) {
    const std::string bytes = PatternBytes(length, static_cast<unsigned>(length));
    const auto file = folder / ("len" + std::to_string(length));
    WriteBytes(file, bytes);
    EXPECT_EQ(md5.HashBytesAsHex(BytesOf(bytes)), U16(Md5sumOf(file))) << "length " << length;
  }
}

TEST(Md5Test, OptimisedTransformMatchesReferenceOnRandomInput) {
  std::mt19937 random(20240917);
  for (int trial = 0; trial < 20000; ++trial) {
    T4x4LongWordRecord start;
    for (auto& word : start) word = random();
    uint8_t block[kMdBlockSize];
    for (auto& byte : block) byte = static_cast<uint8_t>(random());
    T4x4LongWordRecord expected = start, actual = start;
    ReferenceMd5Block(expected, block);
    Md5Compress(actual, block, 1);
    ASSERT_EQ(actual, expected) << "trial " << trial;
  }
}

TEST(Md5Test, ManyBlocksAtOnceEqualOneAtATime) {
  const std::string bytes = PatternBytes(64 * 37, 7);
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  T4x4LongWordRecord whole = kMdInitialState, single = kMdInitialState;
  Md5Compress(whole, data, 37);
  for (size_t i = 0; i < 37; ++i) ReferenceMd5Block(single, data + 64 * i);
  EXPECT_EQ(whole, single);
  T4x4LongWordRecord untouched = kMdInitialState;
  Md5Compress(untouched, data, 0);
  EXPECT_EQ(untouched, kMdInitialState);
}

TEST(Md5Test, PaddingAndTransformCountsAtBlockBoundaries) {
  const struct {
    size_t length;
    size_t blocksInPieces;  // whole blocks of content, absorbed straight from the piece
    size_t bufferBlocks;    // blocks that went through the block buffer
    size_t markerIndex;     // where 0x80 lands in the first of them
  } cases[] = {
      {0, 0, 1, 0},  {55, 0, 1, 55},  {56, 0, 2, 56},  {63, 0, 2, 63},
      {64, 1, 1, 0}, {119, 1, 1, 55}, {120, 1, 2, 56}, {130, 2, 1, 2},
  };
  for (const auto& c : cases) {
    CountingMd5 md5;
    md5.HashBytes(BytesOf(PatternBytes(c.length)));
    EXPECT_EQ(md5.blocksInPieces, c.blocksInPieces) << c.length;
    ASSERT_EQ(md5.bufferBlocks.size(), c.bufferBlocks) << c.length;
    EXPECT_EQ(md5.bufferBlocks[0][c.markerIndex], 0x80) << c.length;
    // Zeros after the marker: to the length field, or to the block's end when the length
    // needs a block of its own, which then holds zeros up to the length field.
    const TBytes& marked = md5.bufferBlocks[0];
    const size_t zerosEnd = c.bufferBlocks > 1 ? 64 : 56;
    for (size_t i = c.markerIndex + 1; i < zerosEnd; ++i) EXPECT_EQ(marked[i], 0) << c.length;
    const TBytes& last = md5.bufferBlocks.back();
    if (c.bufferBlocks > 1) {
      for (size_t i = 0; i < 56; ++i) EXPECT_EQ(last[i], 0) << c.length;
    }
    uint64_t bits = 0;
    for (size_t i = 0; i < 8; ++i) bits |= uint64_t{last[56 + i]} << (8 * i);
    EXPECT_EQ(bits, c.length * 8) << c.length;
  }
}

TEST(Md5Test, OneObjectComputesManyDigestsFromAFreshState) {
  THashMessageDigest5 md5;
  const std::u16string first = md5.HashStringAsHex(u"abc");
  md5.HashBytes(BytesOf(PatternBytes(1000)));
  EXPECT_EQ(md5.HashStringAsHex(u"abc"), first);
}
