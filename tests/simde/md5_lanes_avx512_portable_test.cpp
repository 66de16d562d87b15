// The AVX-512 lane kernel's own source, run through SIMDe's portable AVX-512F where the
// processor has no AVX-512 (Md5LanesAvx512Portable.cpp): its one- and two-register forms
// against RFC 1321's suite and the scalar class, on random messages in every lane, lengths
// around the block boundaries, lanes that finish at different times and lanes left idle,
// and block by block against the class's compression. What this cannot check is the
// instructions a compiler emits for the intrinsics; the real kernel's suite does that
// where the processor has them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "Md5Kernel.h"
#include "Md5LaneChecks.h"
#include "Md5LaneKernels.h"
#include "Md5LanesAvx512Portable.h"
#include "MdCompress.h"
#include "Rfc1321Suite.h"
#include "TestSupport.h"

using namespace tressik;
using namespace tressik::test;

namespace {

struct TPortableKernel {
  const char* name;
  md5lanes::TLaneKernel compress;
  std::size_t lanes;
};

void PrintTo(const TPortableKernel& kernel, std::ostream* out) {
  *out << kernel.name;
}

constexpr TPortableKernel kKernels[] = {
    {"avx512_x1", md5lanes::CompressAvx512PortableX1, 16},
    {"avx512_x2", md5lanes::CompressAvx512PortableX2, 32},
};

// RFC 1321's padding: 0x80, zeros up to 56 bytes into a block, the bit length in 64 bits
// least significant byte first.
std::string Padded(const std::string& message) {
  std::string padded = message + '\x80';
  while (padded.size() % kMdBlockSize != 56) padded += '\0';
  const uint64_t bits = uint64_t{message.size()} * 8;
  for (int i = 0; i < 8; ++i) padded += static_cast<char>(bits >> (8 * i));
  return padded;
}

TMd5Digest DigestOfLane(const md5lanes::TStateRows& rows, std::size_t lane) {
  TMd5Digest digest;
  for (int w = 0; w < 4; ++w) {
    for (int i = 0; i < 4; ++i) digest[4 * w + i] = static_cast<uint8_t>(rows[w][lane] >> (8 * i));
  }
  return digest;
}

// Digests the messages with the kernel alone, the way the lanes drive it: each lane in
// `usable` takes the next message when its own is done; a call absorbs as many blocks as
// the active lane nearest its end has left, and at most 1, 2, ..., `most` in turn, so
// lanes finish at different times. The other lanes are inactive, with no block to read,
// and their states must come back as they were. The digests come back in message order.
std::vector<std::string> DigestWithKernel(const TPortableKernel& kernel,
                                          const std::vector<std::string>& messages, uint32_t usable,
                                          std::size_t most) {
  struct TLane {
    std::string padded;
    std::size_t message = 0, offset = 0;
    bool busy = false;
  };
  std::vector<TLane> lanes(kernel.lanes);
  md5lanes::TStateRows rows;
  for (std::size_t lane = 0; lane < kernel.lanes; ++lane) {
    for (int w = 0; w < 4; ++w) rows[w][lane] = 0xA5A5A5A5u ^ static_cast<uint32_t>(lane + w);
  }
  std::vector<std::string> digests(messages.size());
  std::size_t next = 0;
  auto take = [&](std::size_t lane) {
    lanes[lane].busy = ((usable >> lane) & 1u) && next < messages.size();
    if (!lanes[lane].busy) return;
    lanes[lane] = TLane{Padded(messages[next]), next, 0, true};
    ++next;
    for (int w = 0; w < 4; ++w) rows[w][lane] = kMdInitialState[w];
  };
  for (std::size_t lane = 0; lane < kernel.lanes; ++lane) take(lane);
  for (std::size_t call = 0;; ++call) {
    uint32_t active = 0;
    std::size_t count = 1 + call % most;
    const uint8_t* pointers[md5lanes::kMaxLanes] = {};
    for (std::size_t lane = 0; lane < kernel.lanes; ++lane) {
      const TLane& l = lanes[lane];
      if (!l.busy) continue;
      active |= 1u << lane;
      pointers[lane] = reinterpret_cast<const uint8_t*>(l.padded.data()) + l.offset;
      count = std::min(count, (l.padded.size() - l.offset) / kMdBlockSize);
    }
    if (active == 0) break;
    md5lanes::TStateRows before;
    std::copy(&rows[0][0], &rows[0][0] + 4 * md5lanes::kMaxLanes, &before[0][0]);
    kernel.compress(rows, pointers, active, count);
    for (std::size_t lane = 0; lane < kernel.lanes; ++lane) {
      TLane& l = lanes[lane];
      if (!l.busy) {
        for (int w = 0; w < 4; ++w) {
          EXPECT_EQ(rows[w][lane], before[w][lane]) << "idle lane " << lane << ", word " << w;
        }
        continue;
      }
      l.offset += count * kMdBlockSize;
      if (l.offset < l.padded.size()) continue;
      digests[l.message] = Hex(DigestOfLane(rows, lane));
      take(lane);
    }
  }
  return digests;
}

uint32_t AllLanes(const TPortableKernel& kernel) {
  return kernel.lanes == 32 ? ~0u : (1u << kernel.lanes) - 1;
}

class Md5LanesAvx512PortableTest : public ::testing::TestWithParam<TPortableKernel> {
 protected:
  void SetUp() override {
    if (!Md5KernelAvailable(TMd5Kernel::Avx2)) {
      GTEST_SKIP() << "this processor or operating system lacks AVX2, which the AVX-512 "
                      "kernel's transposition uses natively here";
    }
  }
};

TEST_P(Md5LanesAvx512PortableTest, MatchesTheClassCompression) {
  ExpectMatchesTheClassCompression(GetParam().compress, GetParam().lanes, GetParam().name, 200);
}

TEST_P(Md5LanesAvx512PortableTest, Rfc1321SuiteInEveryLaneWithRefills) {
  std::vector<std::string> messages, expected;
  for (std::size_t i = 0; i < 3 * GetParam().lanes + 1; ++i) {
    const auto& c = kRfc1321Suite[i % std::size(kRfc1321Suite)];
    messages.push_back(c.message);
    expected.push_back(c.digest);
  }
  EXPECT_EQ(DigestWithKernel(GetParam(), messages, AllLanes(GetParam()), 3), expected);
}

// Lengths on both sides of where the padding needs a second block (56) and of the block
// ends, and random ones with random bytes; each lane's message finishes at its own time.
TEST_P(Md5LanesAvx512PortableTest, BoundaryAndRandomMessagesMatchTheClass) {
  static constexpr std::size_t kLengths[] = {0,   1,   55,  56,  57,  63,  64,  65,
                                             119, 120, 127, 128, 129, 191, 192, 3 * 1024 + 7};
  std::mt19937 random(20270102);
  std::vector<std::string> messages, expected;
  for (std::size_t i = 0; i < 3 * GetParam().lanes + 5; ++i) {
    const std::size_t length =
        i < std::size(kLengths) ? kLengths[i] : static_cast<std::size_t>(random() % 700);
    std::string message(length, '\0');
    for (char& c : message) c = static_cast<char>(random());
    messages.push_back(message);
    expected.push_back(ClassDigest(message));
  }
  for (const std::size_t most : {std::size_t{1}, std::size_t{3}, std::size_t{1000}}) {
    EXPECT_EQ(DigestWithKernel(GetParam(), messages, AllLanes(GetParam()), most), expected)
        << "at most " << most << " blocks a call";
  }
}

// Only some lanes in use (the active mask): one at either end, each end of each register,
// every other lane, one register's worth of lanes. The rest stay idle throughout.
TEST_P(Md5LanesAvx512PortableTest, LanesLeftIdleKeepTheirStatesAndTheOthersTheirDigests) {
  const uint32_t all = AllLanes(GetParam());
  const uint32_t masks[] = {1u,          1u << (GetParam().lanes - 1),
                            0x00018001u, 0x80000001u,
                            0x55555555u, 0xAAAAAAAAu,
                            0xFFFF0000u, 0x0000FFFFu};
  for (const uint32_t mask : masks) {
    const uint32_t usable = mask & all;
    if (usable == 0) continue;
    std::vector<std::string> messages, expected;
    for (unsigned i = 0; i < 40; ++i) {
      messages.push_back(PatternBytes(64 * (i % 7) + 13 * i % 64, 100 + i));
      expected.push_back(ClassDigest(messages.back()));
    }
    EXPECT_EQ(DigestWithKernel(GetParam(), messages, usable, 2), expected)
        << "lanes " << std::hex << usable;
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, Md5LanesAvx512PortableTest, ::testing::ValuesIn(kKernels),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
