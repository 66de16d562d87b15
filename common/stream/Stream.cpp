/*
 * Gathers short reads into exact ones and serves reads from memory. A seek in memory stores its
 * target unchecked and Read does the range test, so a position out of range gives 0 bytes, not an
 * error.
 */
#include "Stream.h"

#include <algorithm>
#include <cstring>

#include "Errors.h"

namespace tressik {

void TStream::ReadBuffer(void* buffer, int64_t count) {
  auto* target = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    const int64_t delivered = Read(target, count);
    if (delivered <= 0) throw EReadError(std::u16string(kReadErrorText));
    target += delivered;
    count -= delivered;
  }
}

int64_t TCustomMemoryStream::Read(void* buffer, int64_t count) {
  // A position before the start or past the end delivers nothing.
  if (FPosition < 0 || FPosition >= FSize) return 0;
  const int64_t available = FSize - FPosition;
  // Stops at the end and turns a negative count into 0: at position 8 of 10, a count of 5 delivers
  // 2.
  const int64_t n = std::clamp<int64_t>(count, 0, available);
  if (n > 0) std::memcpy(buffer, FMemory + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

int64_t TCustomMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  switch (origin) {
    case TSeekOrigin::soBeginning:
      FPosition = offset;
      break;
    case TSeekOrigin::soCurrent:
      FPosition += offset;
      break;
    case TSeekOrigin::soEnd:
      FPosition = FSize + offset;
      break;
  }
  return FPosition;
}

void TCustomMemoryStream::SetPointer(const uint8_t* memory, int64_t size) {
  FMemory = memory;
  FSize = size;
}

TBytesStream::TBytesStream(TBytes bytes) : FBytes(std::move(bytes)) {
  // The base is constructed before FBytes, so only here can it be pointed at the bytes.
  SetPointer(FBytes.data(), static_cast<int64_t>(FBytes.size()));
}

}  // namespace tressik
