#pragma once
// MD5 (RFC 1321) of many independent messages at once, one per lane, with no I/O: the
// lanes advance together through one kernel call per run of blocks, each lane reading
// its own message. A lane's message arrives in pieces; when one lane runs out, the caller
// gives it the next piece, finishes its message or starts a new one, while the other
// lanes keep what they hold.
//
// A lane goes Idle -> Open (Start) -> Finishing (Finish) -> Done (after Compress has
// absorbed the padding) -> Open again (Start). Abandon returns a lane to Idle from any
// state, for a message that cannot be completed (a file failing mid-read): the other
// lanes are not affected.
//
// Update reads whole blocks from the caller's memory in place, during the Compress calls
// that follow: the bytes must stay unchanged until the lane no longer waits (Waiting).
// Only the last partial block is copied.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "Md5Kernel.h"

namespace tressik {

using TMd5Digest = std::array<uint8_t, 16>;

class TMd5Lanes {
 public:
  enum class TLaneState { Idle, Open, Finishing, Done };

  // The kernel must be available (Md5KernelAvailable); it fixes the number of lanes.
  explicit TMd5Lanes(TMd5Kernel kernel);
  ~TMd5Lanes();
  TMd5Lanes(const TMd5Lanes&) = delete;
  TMd5Lanes& operator=(const TMd5Lanes&) = delete;

  TMd5Kernel Kernel() const { return FKernel; }
  std::size_t LaneCount() const { return FLaneCount; }
  TLaneState State(std::size_t lane) const;
  // True while the lane holds blocks that Compress has not absorbed yet.
  bool Waiting(std::size_t lane) const;
  // The bytes given to the lane's message so far.
  uint64_t Length(std::size_t lane) const;

  // Begins a new, empty message in the lane, dropping whatever the lane held.
  void Start(std::size_t lane);
  // Appends size bytes to an Open lane's message. The lane must not be Waiting.
  void Update(std::size_t lane, const uint8_t* data, std::size_t size);
  // Ends an Open lane's message (padding and the 64-bit bit length); the digest is ready
  // once a Compress call has absorbed it. The lane must not be Waiting.
  void Finish(std::size_t lane);
  // Drops the lane's message; the lane becomes Idle.
  void Abandon(std::size_t lane);

  // Absorbs blocks into every Waiting lane until at least one of them has no blocks left
  // (or no lane waits), so that the caller can refill it while the others keep theirs.
  void Compress();
  // Absorbs every waiting block of every lane.
  void CompressAll();

  // The message digest of a Done lane: A, B, C, D, each least significant byte first.
  TMd5Digest Digest(std::size_t lane) const;

 private:
  struct TStorage;
  struct TLane;

  TLane& LaneAt(std::size_t lane) const;

  TMd5Kernel FKernel;
  std::size_t FLaneCount;
  std::unique_ptr<TStorage> FStorage;
};

}  // namespace tressik
