#pragma once
// A large file read directly while it comes from memory, and through a reading thread
// (TReadAheadStream) from the first read that had to wait for the disk on. A cached file
// gains nothing from a second thread: its pieces only cross between processors, and the
// processor the reader takes is one that another file's digest could use.

#include <atomic>
#include <cstdint>
#include <memory>

#include "FileStream.h"
#include "ReadAheadStream.h"
#include "Stream.h"

namespace tressik {

class TReadAheadWhenSlow final : public TStream {
 public:
  // Reads source from its current position; once cancelled is set, reading ahead ends
  // early as TReadAheadStream's does.
  TReadAheadWhenSlow(TFileStream& source, const std::atomic<bool>& cancelled);

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return FSource.Size(); }
  const uint8_t* ViewBuffer(int64_t count) override {
    return FAhead ? FAhead->ViewBuffer(count) : nullptr;
  }

 private:
  TFileStream& FSource;
  const std::atomic<bool>& FCancelled;
  std::unique_ptr<TReadAheadStream> FAhead;  // once a read waited for the disk
};

}  // namespace tressik
