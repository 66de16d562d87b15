#pragma once
// A large file read on a thread of its own, one piece ahead of the digest that consumes
// it: while the digest works through one piece the next is on its way from the disk, so
// a cold disk does not wait for the digest, nor the digest for the disk.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "Hash.h"
#include "PieceBuffer.h"
#include "Stream.h"

namespace tressik {

class TReadAheadStream final : public TStream {
 public:
  // Reads source from its current position to its size, in pieces of pieceSize bytes (a
  // multiple of the pieces the digest asks for, so that it can take them as views). Once
  // cancelled is set the stream ends early: the digest then fails, and its outcome is of
  // no interest. Raises std::system_error when no thread can be started.
  TReadAheadStream(TStream& source, const std::atomic<bool>& cancelled,
                   int64_t pieceSize = kReadPieceSize);
  // Stops the reader and waits for it: the source may be closed afterwards.
  ~TReadAheadStream() override;

  // What the source delivered, in order; 0 at the end or once a read of the source failed.
  int64_t Read(void* buffer, int64_t count) override;
  // The bytes in place when the piece at hand holds them all; a piece lent whole goes
  // back to the reader at the next call.
  const uint8_t* ViewBuffer(int64_t count) override;
  // Only forward by reading: asking for another position raises EReadError.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return FSize; }

 private:
  struct TPiece {
    explicit TPiece(int64_t size) : bytes(static_cast<std::size_t>(size)) {}
    TPieceBuffer bytes;
    int64_t length = 0;
    bool full = false;
  };

  void ReadAll();
  // Waits for the piece the consumer reads next; false when none will come.
  bool WaitForPiece();
  // Hands the piece lent last back to the reader, if one was.
  void ReturnLent();

  TStream& FSource;
  const std::atomic<bool>& FCancelled;
  const int64_t FSize;
  int64_t FPosition;

  std::mutex FLock;
  std::condition_variable FChanged;
  const int64_t FPieceSize;
  TPiece FPieces[2];
  bool FEnded = false;     // the reader delivers nothing more
  bool FStopping = false;  // the consumer wants nothing more
  int FTaken = 0;          // the piece the consumer reads next
  int64_t FTakenOffset = 0;
  bool FLent = false;   // the piece FTaken is read to its end, and its bytes are lent out
  std::thread FReader;  // last: started once everything above is ready
};

}  // namespace tressik
