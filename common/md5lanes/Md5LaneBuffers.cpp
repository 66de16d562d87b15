/*
 * Sizes one allocation for all lanes and aligns its base and stride to 64 bytes.
 */
#include "Md5LaneBuffers.h"

#include <stdexcept>

namespace tressik {

namespace {

constexpr std::size_t kLine = 64;

std::size_t RoundUp(std::size_t size) {
  return (size + kLine - 1) / kLine * kLine;
}

}  // namespace

TMd5LaneBuffers::TMd5LaneBuffers(std::size_t laneCount, std::size_t pieceSize, std::size_t stagger)
    : FLaneCount(laneCount), FPieceSize(pieceSize), FStride(RoundUp(pieceSize) + stagger) {
  if (stagger % kLine != 0) throw std::invalid_argument("lane buffer stagger not whole lines");
  // One allocation, its start rounded up to a cache line.
  FArena.reset(new uint8_t[laneCount * FStride + kLine]);
  // Rounding up skips at most 63 bytes, which the extra kLine covers: an address 16 past a
  // boundary moves on by 48.
  const auto address = reinterpret_cast<uintptr_t>(FArena.get());
  FBase = FArena.get() + (RoundUp(address) - address);
}

}  // namespace tressik
