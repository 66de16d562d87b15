#pragma once
// The memory that reads of a file land in, a piece at a time. The system copies each piece
// from its cache into this memory, and on some processors that copy runs several times
// slower into memory that does not start on a cache line: a 128 KiB piece at the 16-byte
// offset an ordinary allocation gives took five times as long to read from a cached file
// (0.39 s against 0.08 s per GiB). So the buffer starts on a cache line.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tressik {

class TPieceBuffer {
 public:
  // size bytes, not zero-filled; raises std::bad_alloc when memory runs out.
  explicit TPieceBuffer(std::size_t size);

  uint8_t* Data() const { return FBytes.get(); }
  std::size_t Size() const { return FSize; }

 private:
  struct TRelease {
    void operator()(uint8_t* bytes) const;
  };

  std::unique_ptr<uint8_t, TRelease> FBytes;
  std::size_t FSize;
};

}  // namespace tressik
