#pragma once
// One read buffer per lane, for the pieces a digesting thread reads into and hands to
// TMd5Lanes::Update. The lanes' kernels read the same offset of every buffer at the same
// time: buffers a multiple of 4 KiB apart would fall into the same cache sets and evict
// each other, so each starts one cache line further into the set pattern than the one
// before.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tressik {

class TMd5LaneBuffers {
 public:
  static constexpr std::size_t kDefaultPieceSize = 16 * 1024;

  // stagger is the extra distance between consecutive buffers, a multiple of 64 bytes:
  // 0 puts them exactly pieceSize apart (for measuring what staggering is worth).
  explicit TMd5LaneBuffers(std::size_t laneCount, std::size_t pieceSize = kDefaultPieceSize,
                           std::size_t stagger = 64);

  // pieceSize bytes, aligned to 64 bytes, until this object ends.
  uint8_t* Piece(std::size_t lane) const { return FBase + lane * FStride; }
  std::size_t PieceSize() const { return FPieceSize; }
  std::size_t LaneCount() const { return FLaneCount; }

 private:
  std::size_t FLaneCount;
  std::size_t FPieceSize;
  std::size_t FStride;
  std::unique_ptr<uint8_t[]> FArena;
  uint8_t* FBase;
};

}  // namespace tressik
