// The lanes' bookkeeping around a kernel: per lane, the partial block carried between
// pieces, the blocks waiting for the kernel (at most two runs: the lane's own completed
// or padding block(s), then whole blocks of the caller's piece, in place) and the length.

#include "Md5Lanes.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "Md5LaneKernels.h"

namespace tressik {

using md5lanes::kBlockSize;
using md5lanes::kMaxLanes;

struct TMd5Lanes::TLane {
  // Two block buffers: the partial block fills one while the other, completed, waits for
  // the kernel; the padding uses both, from the first.
  uint8_t own[2][kBlockSize];
  std::size_t tailLength = 0;
  int tailBuffer = 0;
  uint64_t length = 0;
  TLaneState state = TLaneState::Idle;
  // Waiting runs of whole blocks, absorbed in order: run 0 from own, run 1 from the
  // caller's piece.
  const uint8_t* run[2] = {nullptr, nullptr};
  std::size_t runBlocks[2] = {0, 0};

  bool Waiting() const { return runBlocks[0] + runBlocks[1] != 0; }
  int CurrentRun() const { return runBlocks[0] != 0 ? 0 : 1; }
};

struct TMd5Lanes::TStorage {
  alignas(64) md5lanes::TStateRows rows;
  const uint8_t* blocks[kMaxLanes];
  TLane lanes[kMaxLanes];
  md5lanes::TLaneKernel compress;
  // By the number of active lanes, the narrower kernel that digests them side by side;
  // nothing for the kernel's own.
  md5lanes::TLaneKernel narrower[kMaxLanes + 1];
  // The active lanes' states and blocks side by side, for a narrower kernel or the scalar
  // chains, and the lanes they came from.
  alignas(64) md5lanes::TStateRows fewRows;
  const uint8_t* fewBlocks[kMaxLanes];
  std::size_t fewFrom[kMaxLanes];
};

namespace {

// Runs the active lanes side by side in the first columns of fewRows, with compress (for a
// kernel the active lanes' count is given as the mask of the first ones), and puts their
// states back.
void CompressSideBySide(md5lanes::TLaneKernel compress, md5lanes::TStateRows& rows,
                        const uint8_t* const* blocks, uint32_t active, std::size_t count,
                        md5lanes::TStateRows& fewRows, const uint8_t** fewBlocks,
                        std::size_t* fewFrom) {
  std::size_t n = 0;
  for (std::size_t lane = 0; lane < kMaxLanes; ++lane) {
    if (!((active >> lane) & 1u)) continue;
    for (int w = 0; w < 4; ++w) fewRows[w][n] = rows[w][lane];
    fewBlocks[n] = blocks[lane];
    fewFrom[n++] = lane;
  }
  compress(fewRows, fewBlocks, static_cast<uint32_t>((uint64_t{1} << n) - 1), count);
  for (std::size_t i = 0; i < n; ++i) {
    for (int w = 0; w < 4; ++w) rows[w][fewFrom[i]] = fewRows[w][i];
  }
}

// One lane on one scalar chain, two or three on three chains (up to the variant's
// fewLanes); more on the narrowest interleaving that holds them, if it is narrower than the
// variant.
void PickNarrower(TMd5Kernel kernel, const md5lanes::TLaneKernelVariant& variant,
                  md5lanes::TLaneKernel (&narrower)[kMaxLanes + 1]) {
  const std::size_t fewLanes = std::min<std::size_t>(variant.fewLanes, 3);
  const auto interleavings = md5lanes::NarrowerLaneKernels(kernel);
  for (std::size_t active = 0; active <= kMaxLanes; ++active) {
    narrower[active] = nullptr;
    if (active == 0 || active >= variant.lanes) continue;
    if (active <= fewLanes) {
      narrower[active] = active == 1 ? md5lanes::CompressScalar1 : md5lanes::CompressScalar3;
      continue;
    }
    for (const md5lanes::TNarrowerLaneKernel& interleaving : interleavings) {
      if (active <= interleaving.lanes && interleaving.lanes < variant.lanes) {
        narrower[active] = interleaving.compress;
        break;
      }
    }
  }
}

}  // namespace

TMd5Lanes::TMd5Lanes(TMd5Kernel kernel) : FKernel(kernel), FStorage(new TStorage) {
  if (!Md5KernelAvailable(kernel)) {
    throw std::invalid_argument("MD5 kernel " + std::string(Md5KernelName(kernel)) +
                                " is not available on this processor");
  }
  const md5lanes::TLaneKernelVariant& variant = md5lanes::DefaultLaneKernel(kernel);
  FLaneCount = variant.lanes;
  FStorage->compress = variant.compress;
  PickNarrower(kernel, variant, FStorage->narrower);
  std::fill(std::begin(FStorage->blocks), std::end(FStorage->blocks), nullptr);
  for (auto& row : FStorage->rows) std::fill(std::begin(row), std::end(row), 0u);
}

TMd5Lanes::~TMd5Lanes() = default;

TMd5Lanes::TLane& TMd5Lanes::LaneAt(std::size_t lane) const {
  if (lane >= FLaneCount) throw std::out_of_range("MD5 lane out of range");
  return FStorage->lanes[lane];
}

TMd5Lanes::TLaneState TMd5Lanes::State(std::size_t lane) const {
  return LaneAt(lane).state;
}

bool TMd5Lanes::Waiting(std::size_t lane) const {
  return LaneAt(lane).Waiting();
}

uint64_t TMd5Lanes::Length(std::size_t lane) const {
  return LaneAt(lane).length;
}

void TMd5Lanes::Start(std::size_t lane) {
  TLane& l = LaneAt(lane);
  l = TLane{};
  l.state = TLaneState::Open;
  // RFC 1321, 3.3.
  static constexpr uint32_t kInitial[4] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u};
  for (int w = 0; w < 4; ++w) FStorage->rows[w][lane] = kInitial[w];
}

void TMd5Lanes::Update(std::size_t lane, const uint8_t* data, std::size_t size) {
  TLane& l = LaneAt(lane);
  if (l.state != TLaneState::Open) throw std::logic_error("MD5 lane not open for data");
  if (l.Waiting()) throw std::logic_error("MD5 lane updated while its blocks wait");
  if (size == 0) return;
  l.length += size;
  if (l.tailLength != 0) {
    const std::size_t taken = std::min(kBlockSize - l.tailLength, size);
    std::memcpy(l.own[l.tailBuffer] + l.tailLength, data, taken);
    l.tailLength += taken;
    data += taken;
    size -= taken;
    if (l.tailLength < kBlockSize) return;
    l.run[0] = l.own[l.tailBuffer];
    l.runBlocks[0] = 1;
    l.tailBuffer ^= 1;
    l.tailLength = 0;
  }
  const std::size_t whole = size / kBlockSize;
  l.run[1] = data;
  l.runBlocks[1] = whole;
  l.tailLength = size % kBlockSize;
  if (l.tailLength != 0) std::memcpy(l.own[l.tailBuffer], data + whole * kBlockSize, l.tailLength);
}

void TMd5Lanes::Finish(std::size_t lane) {
  TLane& l = LaneAt(lane);
  if (l.state != TLaneState::Open) throw std::logic_error("MD5 lane not open to finish");
  if (l.Waiting()) throw std::logic_error("MD5 lane finished while its blocks wait");
  // RFC 1321, 3.1 and 3.2: a 1 bit, zeros to 56 bytes modulo 64, the bit length modulo
  // 2^64, least significant byte first.
  uint8_t* padded = l.own[0];
  if (l.tailBuffer != 0) std::memcpy(padded, l.own[1], l.tailLength);
  const std::size_t blocks = l.tailLength < kBlockSize - 8 ? 1 : 2;
  const std::size_t end = blocks * kBlockSize;
  padded[l.tailLength] = 0x80;
  std::memset(padded + l.tailLength + 1, 0, end - 8 - l.tailLength - 1);
  const uint64_t bits = l.length << 3;
  for (int i = 0; i < 8; ++i) padded[end - 8 + i] = static_cast<uint8_t>(bits >> (8 * i));
  l.run[0] = padded;
  l.runBlocks[0] = blocks;
  l.tailLength = 0;
  l.tailBuffer = 0;
  l.state = TLaneState::Finishing;
}

void TMd5Lanes::Abandon(std::size_t lane) {
  LaneAt(lane) = TLane{};
}

void TMd5Lanes::Compress() {
  TStorage& s = *FStorage;
  for (;;) {
    uint32_t active = 0;
    std::size_t count = std::numeric_limits<std::size_t>::max();
    for (std::size_t lane = 0; lane < FLaneCount; ++lane) {
      const TLane& l = s.lanes[lane];
      if (!l.Waiting()) continue;
      const int run = l.CurrentRun();
      s.blocks[lane] = l.run[run];
      count = std::min(count, l.runBlocks[run]);
      active |= 1u << lane;
    }
    if (active == 0) return;
    const auto activeCount = static_cast<std::size_t>(std::popcount(active));
    const md5lanes::TLaneKernel narrower = s.narrower[activeCount];
    if (narrower != nullptr) {
      CompressSideBySide(narrower, s.rows, s.blocks, active, count, s.fewRows, s.fewBlocks,
                         s.fewFrom);
    } else {
      s.compress(s.rows, s.blocks, active, count);
    }
    bool drained = false;
    for (std::size_t lane = 0; lane < FLaneCount; ++lane) {
      if (!((active >> lane) & 1u)) continue;
      TLane& l = s.lanes[lane];
      const int run = l.CurrentRun();
      l.run[run] += count * kBlockSize;
      l.runBlocks[run] -= count;
      if (l.Waiting()) continue;
      drained = true;
      if (l.state == TLaneState::Finishing) l.state = TLaneState::Done;
    }
    if (drained) return;
  }
}

void TMd5Lanes::CompressAll() {
  for (;;) {
    bool waiting = false;
    for (std::size_t lane = 0; lane < FLaneCount && !waiting; ++lane) {
      waiting = FStorage->lanes[lane].Waiting();
    }
    if (!waiting) return;
    Compress();
  }
}

TMd5Digest TMd5Lanes::Digest(std::size_t lane) const {
  if (LaneAt(lane).state != TLaneState::Done) throw std::logic_error("MD5 lane not done");
  TMd5Digest digest;
  for (int w = 0; w < 4; ++w) {
    const uint32_t word = FStorage->rows[w][lane];
    for (int i = 0; i < 4; ++i) digest[4 * w + i] = static_cast<uint8_t>(word >> (8 * i));
  }
  return digest;
}

}  // namespace tressik
