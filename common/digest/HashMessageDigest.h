#pragma once
// The message-digest classes: MD4 (RFC 1320) and MD5 (RFC 1321), computed natively
// through a 64-byte block buffer. MD5 takes its block driver, initial state and
// hexadecimal form from MD4 and brings its own compression.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Hash.h"
#include "MdCompress.h"

namespace tressik {

class THashMessageDigest : public THashNativeAndIntF {
 public:
  // Sets every byte of the block buffer to 0.
  void ClearBlockBuffer();

 protected:
  // Absorbs the first 64 bytes of FCBuffer into the state.
  virtual void TransformBlock() = 0;
  // Absorbs count whole blocks that lie elsewhere in memory. The block driver reads the
  // stream in large pieces and calls this on each, so that a file costs one read per
  // piece rather than one per block; by default each block passes through FCBuffer and
  // TransformBlock.
  virtual void TransformBlocks(const uint8_t* blocks, std::size_t count);

  TBytes FCBuffer;
};

class THashMessageDigest4 : public THashMessageDigest {
 public:
  THashMessageDigest4();

  // The first 16 bytes (fewer when the array is shorter) in hexadecimal.
  std::u16string FormatDigest(const TBytes& ADigest) const override;
  // The digest of everything the stream delivers from its position until a read delivers
  // nothing: for a source whose size is not known before it is read (a file of the
  // kernel's pseudo-filesystems). Memory stays that of one piece.
  TBytes HashStreamToEnd(TStream& AStream);

 protected:
  // The block driver: the bytes in large pieces, whole blocks absorbed from the piece,
  // then the rest and the padding through FCBuffer; the result is A, B, C, D, each least
  // significant byte first.
  TBytes ComputeNative(TStream& AStream, int64_t ASize) override;
  void TransformBlock() override;
  void TransformBlocks(const uint8_t* blocks, std::size_t count) override;

  T4x4LongWordRecord FState = kMdInitialState;

 private:
  std::size_t AbsorbWholeBlocks(TStream& AStream, int64_t byteCount);
  TBytes StateDigest() const;
  void AbsorbLastBlocks(std::size_t restCount, int64_t totalCount);
};

class THashMessageDigest5 : public THashMessageDigest4 {
 protected:
  void TransformBlock() override;
  void TransformBlocks(const uint8_t* blocks, std::size_t count) override;
};

}  // namespace tressik
