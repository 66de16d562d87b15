// MD5 over lanes, for every kernel the processor has, against independent oracles: RFC
// 1321's suite, md5sum (the system's own MD5 on Windows) and the scalar class, on
// messages around the block boundaries that finish at different times, lanes refilled
// with the next message, a lane abandoned mid-message, and a length beyond 4 GiB. Every
// built kernel variant is also checked block by block against the class's compression,
// and so is the AVX-512 kernel's shape, emulated lane by lane.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <stdexcept>
#include <string>
#include <vector>

#include "Md5LaneChecks.h"
#include "Md5LaneKernels.h"
#include "Md5LaneRounds.h"
#include "Md5Lanes.h"
#include "Rfc1321Suite.h"
#include "TernaryTables.h"
#include "TestSupport.h"

using namespace tressik;
using namespace tressik::test;

namespace {

const uint8_t* BytesAt(const std::string& bytes, std::size_t offset) {
  return reinterpret_cast<const uint8_t*>(bytes.data()) + offset;
}

// The piece sizes a lane's message is cut into, in turn from a place that depends on the
// message: single bytes, partial blocks, whole blocks, large reads.
std::size_t PieceSize(std::size_t message, std::size_t piece) {
  static constexpr std::size_t kSizes[] = {1, 3, 64, 65, 100, 4096, 16384, 63, 128, 1 << 20};
  return kSizes[(message * 3 + piece) % std::size(kSizes)];
}

// Digests the messages the way a digesting thread does: each lane takes the next message
// in order when its own is done, feeds it in pieces and finishes it; the digests come
// back in message order.
std::vector<std::string> DigestInLanes(TMd5Lanes& lanes, const std::vector<std::string>& messages,
                                       bool onePiece = false) {
  struct TJob {
    std::size_t message = 0, offset = 0, pieces = 0;
    bool busy = false;
  };
  std::vector<TJob> jobs(lanes.LaneCount());
  std::vector<std::string> digests(messages.size());
  std::size_t next = 0;
  auto take = [&](std::size_t lane) {
    jobs[lane] = TJob{};
    if (next == messages.size()) return lanes.Abandon(lane);
    jobs[lane] = TJob{next++, 0, 0, true};
    lanes.Start(lane);
  };
  for (std::size_t lane = 0; lane < lanes.LaneCount(); ++lane) take(lane);
  while (std::any_of(jobs.begin(), jobs.end(), [](const TJob& j) { return j.busy; })) {
    for (std::size_t lane = 0; lane < lanes.LaneCount(); ++lane) {
      TJob& job = jobs[lane];
      if (!job.busy || lanes.Waiting(lane) || lanes.State(lane) != TMd5Lanes::TLaneState::Open)
        continue;
      const std::string& message = messages[job.message];
      if (job.offset == message.size()) {
        lanes.Finish(lane);
        continue;
      }
      const std::size_t rest = message.size() - job.offset;
      const std::size_t size =
          onePiece ? rest : std::min(rest, PieceSize(job.message, job.pieces++));
      lanes.Update(lane, BytesAt(message, job.offset), size);
      job.offset += size;
    }
    lanes.Compress();
    for (std::size_t lane = 0; lane < lanes.LaneCount(); ++lane) {
      if (!jobs[lane].busy || lanes.State(lane) != TMd5Lanes::TLaneState::Done) continue;
      EXPECT_EQ(lanes.Length(lane), messages[jobs[lane].message].size());
      digests[jobs[lane].message] = Hex(lanes.Digest(lane));
      take(lane);
    }
  }
  return digests;
}

class Md5LanesTest : public ::testing::TestWithParam<TMd5Kernel> {
 protected:
  void SetUp() override {
    if (!Md5KernelAvailable(GetParam())) {
      GTEST_SKIP() << "this processor or operating system lacks the " << Md5KernelName(GetParam())
                   << " kernel's instructions";
    }
  }
};

TEST_P(Md5LanesTest, Rfc1321SuiteInEveryLaneWithRefills) {
  TMd5Lanes lanes(GetParam());
  // Three rounds of lanes, so that every lane is refilled.
  std::vector<std::string> messages, expected;
  for (std::size_t i = 0; i < 3 * lanes.LaneCount() + 1; ++i) {
    const auto& c = kRfc1321Suite[i % std::size(kRfc1321Suite)];
    messages.push_back(c.message);
    expected.push_back(c.digest);
  }
  EXPECT_EQ(DigestInLanes(lanes, messages), expected);
}

// Lengths on both sides of where the padding needs a second block (56) and of the block
// ends, and one of several MiB; each lane's message finishes at its own time.
constexpr std::size_t kLengths[] = {0, 55, 56, 63, 64, 65, 119, 120, 3 * 1024 * 1024 + 7};

TEST_P(Md5LanesTest, BlockBoundaryLengthsMatchMd5sumAndTheClass) {
  TempDir folder;
  std::vector<std::string> oracle;
  for (const std::size_t length : kLengths) {
    const std::string file = folder / ("len" + std::to_string(length));
    WriteBytes(file, PatternBytes(length, static_cast<unsigned>(length)));
    oracle.push_back(Md5sumOf(file));
  }
  TMd5Lanes lanes(GetParam());
  std::vector<std::string> messages, expected;
  for (std::size_t i = 0; i < 2 * lanes.LaneCount() + 3; ++i) {
    const std::size_t which = i % std::size(kLengths);
    // The first round carries md5sum's own messages, the rest vary the bytes.
    const unsigned seed = static_cast<unsigned>(i < std::size(kLengths) ? kLengths[which] : i);
    messages.push_back(PatternBytes(kLengths[which], seed));
    expected.push_back(i < std::size(kLengths) ? oracle[which] : ClassDigest(messages.back()));
  }
  EXPECT_EQ(DigestInLanes(lanes, messages), expected);
  EXPECT_EQ(DigestInLanes(lanes, messages, /*onePiece=*/true), expected);
}

// A file failing mid-read: its lane is dropped, with blocks absorbed or still waiting,
// and takes another message; the other lanes' digests are untouched.
TEST_P(Md5LanesTest, AbandonedLaneLeavesTheOthersCorrect) {
  TMd5Lanes lanes(GetParam());
  const std::size_t count = lanes.LaneCount();
  std::vector<std::string> messages;
  for (std::size_t lane = 0; lane < count; ++lane) {
    messages.push_back(PatternBytes(5000 + 64 * lane, static_cast<unsigned>(lane)));
  }
  const std::size_t absorbed = 0, waiting = count - 1;
  for (std::size_t lane = 0; lane < count; ++lane) {
    lanes.Start(lane);
    lanes.Update(lane, BytesAt(messages[lane], 0), 1000);
  }
  lanes.Compress();
  lanes.Abandon(absorbed);
  lanes.Abandon(waiting);
  EXPECT_EQ(lanes.State(absorbed), TMd5Lanes::TLaneState::Idle);
  const std::string replacement = PatternBytes(777, 99);
  lanes.Start(absorbed);
  lanes.Update(absorbed, BytesAt(replacement, 0), replacement.size());
  lanes.CompressAll();
  for (std::size_t lane = 0; lane < count; ++lane) {
    if (lane == absorbed || lane == waiting) continue;
    lanes.Update(lane, BytesAt(messages[lane], 1000), messages[lane].size() - 1000);
  }
  lanes.CompressAll();
  for (std::size_t lane = 0; lane < count; ++lane) {
    if (lane != waiting) lanes.Finish(lane);
  }
  lanes.CompressAll();
  EXPECT_EQ(lanes.State(waiting), TMd5Lanes::TLaneState::Idle);
  EXPECT_EQ(Hex(lanes.Digest(absorbed)), ClassDigest(replacement));
  for (std::size_t lane = 0; lane < count; ++lane) {
    if (lane == absorbed || lane == waiting) continue;
    EXPECT_EQ(Hex(lanes.Digest(lane)), ClassDigest(messages[lane])) << "lane " << lane;
  }
}

// The lanes that Compress stops for are the ones whose blocks ran out; the others keep
// their place in their pieces.
TEST_P(Md5LanesTest, CompressStopsWhenTheShortestLaneRunsOut) {
  TMd5Lanes lanes(GetParam());
  const std::string longer = PatternBytes(64 * 10, 1), shorter = PatternBytes(64 * 3 + 5, 2);
  lanes.Start(0);
  lanes.Update(0, BytesAt(longer, 0), longer.size());
  const std::size_t last = lanes.LaneCount() - 1;
  lanes.Start(last);
  lanes.Update(last, BytesAt(shorter, 0), shorter.size());
  lanes.Compress();
  EXPECT_TRUE(lanes.Waiting(0));
  EXPECT_FALSE(lanes.Waiting(last));
  EXPECT_THROW(lanes.Update(0, BytesAt(longer, 0), 1), std::logic_error);
  EXPECT_THROW(lanes.Finish(0), std::logic_error);
  EXPECT_THROW(lanes.Digest(last), std::logic_error);
  lanes.Finish(last);
  lanes.CompressAll();
  lanes.Finish(0);
  lanes.CompressAll();
  EXPECT_EQ(Hex(lanes.Digest(0)), ClassDigest(longer));
  EXPECT_EQ(Hex(lanes.Digest(last)), ClassDigest(shorter));
}

// With fewer lanes active than the kernel's width the lanes move them side by side to
// scalar chains or a narrower interleaving, and back: every count of active lanes, spread
// over the whole width, of different lengths, each one's own digest.
TEST_P(Md5LanesTest, FewActiveLanesAnywhereGiveTheirOwnDigests) {
  TMd5Lanes lanes(GetParam());
  const std::size_t last = lanes.LaneCount() - 1;
  for (std::size_t active = 1; active <= lanes.LaneCount(); ++active) {
    std::vector<std::size_t> used;
    std::vector<std::string> messages;
    for (std::size_t i = 0; i < active; ++i) {
      used.push_back(active == 1 ? last : i * last / (active - 1));
      messages.push_back(
          PatternBytes(64 * (3 + 5 * i) + i, static_cast<unsigned>(10 * active + i)));
      lanes.Start(used.back());
      lanes.Update(used.back(), BytesAt(messages.back(), 0), messages.back().size());
    }
    lanes.CompressAll();
    for (const std::size_t lane : used) lanes.Finish(lane);
    lanes.CompressAll();
    for (std::size_t i = 0; i < active; ++i) {
      EXPECT_EQ(Hex(lanes.Digest(used[i])), ClassDigest(messages[i]))
          << active << " active, lane " << used[i];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, Md5LanesTest,
                         ::testing::Values(TMd5Kernel::Scalar, TMd5Kernel::Avx2,
                                           TMd5Kernel::Avx512),
                         [](const auto& info) { return std::string(Md5KernelName(info.param)); });

// The bit length goes into the padding as 64 bits: 4 GiB + 5 bytes of "a" (md5sum's
// digest of them, worked out once). The length is the lanes' bookkeeping, the same for
// every kernel, so the fastest kernel for one message runs it.
TEST(Md5LanesLengthTest, MessageOver4GiB) {
  TMd5Lanes lanes(TMd5Kernel::Scalar);
  const std::string piece(1 << 20, 'a');
  lanes.Start(0);
  for (int i = 0; i < 4096; ++i) {
    lanes.Update(0, BytesAt(piece, 0), piece.size());
    lanes.CompressAll();
  }
  lanes.Update(0, BytesAt(piece, 0), 5);
  lanes.Finish(0);
  lanes.CompressAll();
  EXPECT_EQ(lanes.Length(0), (uint64_t{4} << 30) + 5);
  EXPECT_EQ(Hex(lanes.Digest(0)), "66F70ED80F2B09892477760496968DEA");
}

// Each built variant: every interleaving, gathered words too.
class Md5LaneKernelTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(Md5LaneKernelTest, MatchesTheClassCompression) {
  const md5lanes::TLaneKernelVariant& variant = md5lanes::LaneKernelVariants()[GetParam()];
  if (!Md5KernelAvailable(variant.kernel)) {
    GTEST_SKIP() << "this processor or operating system lacks the " << variant.name
                 << " kernel's instructions";
  }
  ExpectMatchesTheClassCompression(variant.compress, variant.lanes, variant.name, 200);
}

// The AVX-512 kernel's shape where the processor has no AVX-512: two interleaved vectors
// of 16 lanes through the shared rounds, each operation done lane by lane the way the
// instruction the kernel uses for it is specified (vpternlogd with the kernel's
// immediates, vpblendmd under a 16-bit mask). The kernel's own intrinsic calls and its
// transposition run in tests/simde, its source compiled over portable intrinsics.
struct TEmulated512 {
  using Vec = std::array<uint32_t, 16>;
  using Mask = uint32_t;
  static constexpr int kLanes = 16;

  template <class Op>
  static Vec Map(Op op) {
    Vec out;
    for (int i = 0; i < 16; ++i) out[i] = op(i);
    return out;
  }
  static Vec Add(const Vec& x, const Vec& y) {
    return Map([&](int i) { return x[i] + y[i]; });
  }
  template <int S>
  static Vec Rotl(const Vec& x) {
    return Map([&](int i) { return std::rotl(x[i], S); });
  }
  template <int I>
  static Vec Constant(const uint32_t* rows) {
    return Map([&](int i) { return rows[16 * I + i]; });
  }
  // vpternlogd: bit j of the result is bit (a_j << 2 | b_j << 1 | c_j) of the immediate.
  static Vec Ternary(const Vec& a, const Vec& b, const Vec& c, int table) {
    return Map([&](int i) {
      uint32_t word = 0;
      for (int j = 0; j < 32; ++j) {
        const int index = ((a[i] >> j) & 1) << 2 | ((b[i] >> j) & 1) << 1 | ((c[i] >> j) & 1);
        word |= static_cast<uint32_t>((table >> index) & 1) << j;
      }
      return word;
    });
  }
  static Vec F(const Vec& b, const Vec& c, const Vec& d) {
    return Ternary(b, c, d, md5lanes::kTernaryF);
  }
  static Vec G(const Vec& b, const Vec& c, const Vec& d) {
    return Ternary(b, c, d, md5lanes::kTernaryG);
  }
  static Vec H(const Vec& b, const Vec& c, const Vec& d) {
    return Ternary(b, c, d, md5lanes::kTernaryH);
  }
  static Vec I(const Vec& b, const Vec& c, const Vec& d) {
    return Ternary(b, c, d, md5lanes::kTernaryI);
  }
  // vpblendmd takes the second source where the mask bit is set.
  static Vec Blend(Mask m, const Vec& first, const Vec& second) {
    return Map([&](int i) { return (m >> i) & 1u ? second[i] : first[i]; });
  }
  static Vec Select(Mask m, const Vec& ifSet, const Vec& ifClear) {
    return Blend(m, ifClear, ifSet);
  }
  static Mask LaneMask(uint32_t bits) { return bits & 0xFFFFu; }
  static Vec LoadRow(const uint32_t* p) {
    return Map([&](int i) { return p[i]; });
  }
  static void StoreRow(uint32_t* p, const Vec& x) { std::copy(x.begin(), x.end(), p); }
  template <int Sets>
  static void LoadWords(const uint8_t* const* lanes, Vec (&x)[16][Sets], int s) {
    for (int k = 0; k < 16; ++k) {
      x[k][s] = Map([&](int i) {
        const uint8_t* p = lanes[i] + 4 * k;
        return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
      });
    }
  }
};

TEST(Md5LaneRoundsTest, EmulatedAvx512ShapeMatchesTheClassCompression) {
  ExpectMatchesTheClassCompression(md5lanes::CompressLanes<TEmulated512, 2>, 32,
                                   "emulated avx512 x2", 40);
}

INSTANTIATE_TEST_SUITE_P(Variants, Md5LaneKernelTest,
                         ::testing::Range<std::size_t>(0, md5lanes::LaneKernelVariants().size()),
                         [](const auto& info) {
                           std::string name = md5lanes::LaneKernelVariants()[info.param].name;
                           for (char& c : name) {
                             if (c == ' ') c = '_';
                           }
                           return name;
                         });

}  // namespace
