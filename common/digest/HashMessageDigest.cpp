#include "HashMessageDigest.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "PieceBuffer.h"

namespace tressik {

// --- THashMessageDigest ---

void THashMessageDigest::ClearBlockBuffer() {
  std::fill(FCBuffer.begin(), FCBuffer.end(), uint8_t{0});
}

void THashMessageDigest::TransformBlocks(const uint8_t* blocks, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    std::memcpy(FCBuffer.data(), blocks + i * kMdBlockSize, kMdBlockSize);
    TransformBlock();
  }
}

// --- THashMessageDigest4 ---

THashMessageDigest4::THashMessageDigest4() {
  FCBuffer.resize(kMdBlockSize);
}

std::u16string THashMessageDigest4::FormatDigest(const TBytes& ADigest) const {
  return HexText(ADigest, std::min<std::size_t>(16, ADigest.size()));
}

TBytes THashMessageDigest4::ComputeNative(TStream& AStream, int64_t ASize) {
  const int64_t total = std::max<int64_t>(ASize, 0);
  FState = kMdInitialState;
  const std::size_t rest = AbsorbWholeBlocks(AStream, total);
  AbsorbLastBlocks(rest, total);
  return StateDigest();
}

// A, B, C, D, each least significant byte first.
TBytes THashMessageDigest4::StateDigest() const {
  TBytes digest(16);
  for (std::size_t word = 0; word < 4; ++word) {
    for (std::size_t byte = 0; byte < 4; ++byte) {
      digest[4 * word + byte] = static_cast<uint8_t>(FState[word] >> (8 * byte));
    }
  }
  return digest;
}

TBytes THashMessageDigest4::HashStreamToEnd(TStream& AStream) {
  FState = kMdInitialState;
  const TPieceBuffer piece(static_cast<std::size_t>(kReadPieceSize));
  uint8_t* const bytes = piece.Data();
  // Bytes at the piece's start that do not yet make a whole block.
  std::size_t held = 0;
  int64_t total = 0;
  for (;;) {
    const int64_t got = AStream.Read(bytes + held, kReadPieceSize - static_cast<int64_t>(held));
    if (got <= 0) break;
    total += got;
    held += static_cast<std::size_t>(got);
    const std::size_t blocks = held / kMdBlockSize;
    TransformBlocks(bytes, blocks);
    held %= kMdBlockSize;
    std::memmove(bytes, bytes + blocks * kMdBlockSize, held);
  }
  std::memcpy(FCBuffer.data(), bytes, held);
  AbsorbLastBlocks(held, total);
  return StateDigest();
}

// Reads all byteCount bytes in pieces and absorbs every whole block; the last 0 to 63
// bytes are left at the start of FCBuffer and their count returned. Each piece but the
// last is a whole number of blocks, and the last takes the rest along, so a file up to a
// piece long costs a single read.
std::size_t THashMessageDigest4::AbsorbWholeBlocks(TStream& AStream, int64_t byteCount) {
  if (byteCount <= 0) return 0;
  // One fixed buffer for this computation, made once the stream cannot lend its own
  // bytes; not zero-filled, every byte used is read first.
  const int64_t pieceSize = std::min(byteCount, kReadPieceSize);
  std::optional<TPieceBuffer> piece;
  std::size_t rest = 0;
  for (int64_t remaining = byteCount; remaining > 0;) {
    const int64_t n = std::min(remaining, pieceSize);
    const uint8_t* bytes = AStream.ViewBuffer(n);
    if (bytes == nullptr) {
      if (!piece) piece.emplace(static_cast<std::size_t>(pieceSize));
      AStream.ReadBuffer(piece->Data(), n);
      bytes = piece->Data();
    }
    const std::size_t blocks = static_cast<std::size_t>(n) / kMdBlockSize;
    TransformBlocks(bytes, blocks);
    rest = static_cast<std::size_t>(n) % kMdBlockSize;
    std::memcpy(FCBuffer.data(), bytes + blocks * kMdBlockSize, rest);
    remaining -= n;
  }
  return rest;
}

// RFC 1321 padding after the restCount bytes already in FCBuffer: 0x80, zeros up to
// byte 56 of a block (a block of its own when the rest leaves no room), then the length
// in bits, least significant byte first.
void THashMessageDigest4::AbsorbLastBlocks(std::size_t restCount, int64_t totalCount) {
  std::size_t p = restCount;
  FCBuffer[p++] = 0x80;
  if (p > 56) {
    std::fill(FCBuffer.begin() + static_cast<std::ptrdiff_t>(p), FCBuffer.end(), uint8_t{0});
    TransformBlock();
    p = 0;
  }
  std::fill(FCBuffer.begin() + static_cast<std::ptrdiff_t>(p), FCBuffer.begin() + 56, uint8_t{0});
  // Modulo 2^64, as RFC 1321 defines the length field.
  const uint64_t bitCount = static_cast<uint64_t>(totalCount) * 8u;
  for (std::size_t i = 0; i < 8; ++i) FCBuffer[56 + i] = static_cast<uint8_t>(bitCount >> (8 * i));
  TransformBlock();
}

void THashMessageDigest4::TransformBlock() {
  Md4Compress(FState, FCBuffer.data(), 1);
}

void THashMessageDigest4::TransformBlocks(const uint8_t* blocks, std::size_t count) {
  Md4Compress(FState, blocks, count);
}

// --- THashMessageDigest5 ---

void THashMessageDigest5::TransformBlock() {
  Md5Compress(FState, FCBuffer.data(), 1);
}

void THashMessageDigest5::TransformBlocks(const uint8_t* blocks, std::size_t count) {
  Md5Compress(FState, blocks, count);
}

}  // namespace tressik
