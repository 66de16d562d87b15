#pragma once
// The root of the hash family and its provider layers. THash carries the public
// operations over streams, byte arrays and text; THashIntF is the layer through which an
// external hashing provider could compute a digest; THashNativeAndIntF chooses, for each
// computation, between that provider and a native computation of the subclass.
//
// This system installs no provider and has no way to install one: IsIntfAvailable answers
// false for every class, so every digest is computed natively. Class-level operations
// (IsAvailable, IsIntfAvailable) are static functions that each class may redeclare, so
// that asking a class gives that class's own answer.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "Bytes.h"
#include "Stream.h"
#include "TextEncoding.h"

namespace tressik {

// Streams are read in pieces of this size into one buffer per computation, so memory
// stays constant whatever the stream's size. Digesting a file in the page cache cost the
// same CPU time, within the noise of a few per cent, with pieces of 64 KiB to 1 MiB; the
// smaller piece keeps the buffer in the processor's second-level cache and the program's
// resident memory low.
inline constexpr int64_t kReadPieceSize = 128 * 1024;

class THash {
 public:
  THash() = default;
  virtual ~THash() = default;
  THash(const THash&) = delete;
  THash& operator=(const THash&) = delete;

  static bool IsAvailable() { return true; }

  // From the current position to the end; the stream is not rewound first.
  TBytes HashStream(TStream& AStream);
  // AStartPos >= 0 positions the stream first; a negative ASize means "to the end",
  // otherwise at most ASize bytes. The stream is left just after the last byte read.
  TBytes HashStream(TStream& AStream, int64_t AStartPos, int64_t ASize);
  std::u16string HashStreamAsHex(TStream& AStream);
  std::u16string HashStreamAsHex(TStream& AStream, int64_t AStartPos, int64_t ASize);
  TBytes HashBytes(const TBytes& ASrc);
  std::u16string HashBytesAsHex(const TBytes& ASrc);
  // Without an encoding the text is taken as 7-bit ASCII (TAsciiEncoding).
  TBytes HashString(std::u16string_view ASrc, const ITextEncoding* ADestEncoding = nullptr);
  std::u16string HashStringAsHex(std::u16string_view AStr,
                                 const ITextEncoding* ADestEncoding = nullptr);

  // The digest of the next ASize bytes of the stream, from its current position.
  virtual TBytes ComputeDigest(TStream& AStream, int64_t ASize) = 0;
  // The digest's text.
  virtual std::u16string FormatDigest(const TBytes& ADigest) const = 0;

 protected:
  // Two uppercase hexadecimal digits per byte for the first count bytes, high four
  // bits first.
  static std::u16string HexText(const TBytes& bytes, std::size_t count);
};

class THashIntF : public THash {
 public:
  // No provider is ever installed.
  static bool IsIntfAvailable() { return false; }
  static bool IsAvailable() { return IsIntfAvailable(); }

  // The provider's computation: with no provider, raises ENotSupportedException.
  TBytes ComputeDigest(TStream& AStream, int64_t ASize) override;
  // Every byte of the array.
  std::u16string FormatDigest(const TBytes& ADigest) const override;
};

class THashNativeAndIntF : public THashIntF {
 public:
  // The native computation, since no provider computes any algorithm.
  TBytes ComputeDigest(TStream& AStream, int64_t ASize) override;

 protected:
  // Computes nothing here and yields no digest bytes; the algorithms override it.
  virtual TBytes ComputeNative(TStream& AStream, int64_t ASize);
};

}  // namespace tressik
