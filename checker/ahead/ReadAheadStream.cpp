#include "ReadAheadStream.h"

#include <algorithm>
#include <cstring>

#include "Errors.h"
#include "Hash.h"

namespace tressik {

TReadAheadStream::TReadAheadStream(TStream& source, const std::atomic<bool>& cancelled,
                                   int64_t pieceSize)
    : FSource(source),
      FCancelled(cancelled),
      FSize(source.Size()),
      FPosition(source.Position()),
      FPieceSize(pieceSize),
      FPieces{TPiece(pieceSize), TPiece(pieceSize)} {
  FReader = std::thread([this] { ReadAll(); });
}

TReadAheadStream::~TReadAheadStream() {
  {
    const std::lock_guard<std::mutex> hold(FLock);
    FStopping = true;
  }
  FChanged.notify_all();
  FReader.join();
}

// The reader fills the two pieces in turn; a piece belongs to the reader while it is not
// full and to the consumer while it is, so the bytes move without the lock held.
void TReadAheadStream::ReadAll() {
  int64_t remaining = FSize - FPosition;
  for (int next = 0; remaining > 0; next ^= 1) {
    TPiece& piece = FPieces[next];
    {
      std::unique_lock<std::mutex> hold(FLock);
      FChanged.wait(hold, [&] { return FStopping || !piece.full; });
      if (FStopping) break;
    }
    if (FCancelled.load(std::memory_order_relaxed)) break;
    const int64_t length = FSource.Read(piece.bytes.Data(), std::min(remaining, FPieceSize));
    if (length <= 0) break;
    remaining -= length;
    {
      const std::lock_guard<std::mutex> hold(FLock);
      piece.length = length;
      piece.full = true;
    }
    FChanged.notify_all();
  }
  {
    const std::lock_guard<std::mutex> hold(FLock);
    FEnded = true;
  }
  FChanged.notify_all();
}

bool TReadAheadStream::WaitForPiece() {
  TPiece& piece = FPieces[FTaken];
  std::unique_lock<std::mutex> hold(FLock);
  FChanged.wait(hold, [&] { return piece.full || FEnded; });
  return piece.full;
}

void TReadAheadStream::ReturnLent() {
  if (!FLent) return;
  {
    const std::lock_guard<std::mutex> hold(FLock);
    FPieces[FTaken].full = false;
  }
  FChanged.notify_all();
  FTaken ^= 1;
  FTakenOffset = 0;
  FLent = false;
}

const uint8_t* TReadAheadStream::ViewBuffer(int64_t count) {
  ReturnLent();
  if (count <= 0 || !WaitForPiece()) return nullptr;
  TPiece& piece = FPieces[FTaken];
  if (piece.length - FTakenOffset < count) return nullptr;
  const uint8_t* view = piece.bytes.Data() + FTakenOffset;
  FTakenOffset += count;
  FPosition += count;
  FLent = FTakenOffset == piece.length;
  return view;
}

int64_t TReadAheadStream::Read(void* buffer, int64_t count) {
  ReturnLent();
  if (count <= 0 || !WaitForPiece()) return 0;
  TPiece& piece = FPieces[FTaken];
  const int64_t n = std::min(count, piece.length - FTakenOffset);
  std::memcpy(buffer, piece.bytes.Data() + FTakenOffset, static_cast<std::size_t>(n));
  FTakenOffset += n;
  FPosition += n;
  if (FTakenOffset == piece.length) {
    {
      const std::lock_guard<std::mutex> hold(FLock);
      piece.full = false;
    }
    FChanged.notify_all();
    FTaken ^= 1;
    FTakenOffset = 0;
  }
  return n;
}

int64_t TReadAheadStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t target = offset;
  if (origin == TSeekOrigin::soCurrent) target += FPosition;
  if (origin == TSeekOrigin::soEnd) target += FSize;
  if (target != FPosition) throw EReadError(std::u16string(kReadErrorText));
  return FPosition;
}

}  // namespace tressik
