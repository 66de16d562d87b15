#include "ReadAheadWhenSlow.h"

#include <system_error>

namespace tressik {

TReadAheadWhenSlow::TReadAheadWhenSlow(TFileStream& source, const std::atomic<bool>& cancelled)
    : FSource(source), FCancelled(cancelled) {}

int64_t TReadAheadWhenSlow::Read(void* buffer, int64_t count) {
  if (FAhead) return FAhead->Read(buffer, count);
  const uint64_t waitedBefore = FSource.ReadsThatWaited();
  const int64_t got = FSource.Read(buffer, count);
  if (got > 0 && FSource.ReadsThatWaited() != waitedBefore) {
    try {
      FAhead = std::make_unique<TReadAheadStream>(FSource, FCancelled);
    } catch (const std::system_error&) {
      // No thread to spare: the digest goes on reading the file itself.
    }
  }
  return got;
}

int64_t TReadAheadWhenSlow::Seek(int64_t offset, TSeekOrigin origin) {
  return FAhead ? FAhead->Seek(offset, origin) : FSource.Seek(offset, origin);
}

}  // namespace tressik
