#pragma once
// Readable byte streams with 64-bit sizes and positions, as the hash classes consume them.
// A stream does no buffering of its own: every Read goes straight to its source.

#include <cstdint>

#include "Bytes.h"

namespace tressik {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
 public:
  virtual ~TStream() = default;
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;

  // Up to count bytes from the current position; returns the number delivered, 0 at the
  // end (or, for a file, when the read failed).
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  // Returns the new position.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t Size() = 0;
  // Exactly count bytes from the current position, lent where the stream already holds
  // them, and the position moves past them; the view stays valid until the next call on
  // the stream. nullptr when the stream holds no such bytes: the caller then reads them
  // with ReadBuffer. A stream that reads ahead into pieces of its own lends them, so that
  // its bytes are not copied once more on their way to a digest.
  virtual const uint8_t* ViewBuffer(int64_t count) {
    (void)count;
    return nullptr;
  }

  int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }

  // Exactly count bytes, gathering short reads; raises EReadError "Stream read error" when
  // the stream ends or fails first, so a caller never waits on a read that makes no
  // progress.
  void ReadBuffer(void* buffer, int64_t count);
};

// A read-only view of memory that the caller keeps alive.
class TCustomMemoryStream : public TStream {
 public:
  TCustomMemoryStream(const uint8_t* memory, int64_t size) : FMemory(memory), FSize(size) {}

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return FSize; }

 protected:
  TCustomMemoryStream() = default;
  void SetPointer(const uint8_t* memory, int64_t size);

 private:
  const uint8_t* FMemory = nullptr;
  int64_t FSize = 0;
  int64_t FPosition = 0;
};

// A stream over a byte array of its own.
class TBytesStream final : public TCustomMemoryStream {
 public:
  explicit TBytesStream(TBytes bytes);
  const TBytes& Bytes() const { return FBytes; }

 private:
  TBytes FBytes;
};

}  // namespace tressik
