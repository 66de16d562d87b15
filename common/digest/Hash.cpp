/*
 * Reduces text, byte arrays and streams to one path: text is encoded to bytes, bytes are viewed as
 * a stream, and the stream's range is cut to what is left before the virtual ComputeDigest runs.
 * The hex variants pass that result through the virtual FormatDigest. An algorithm built on the
 * native layer therefore only has to supply ComputeNative.
 */
#include "Hash.h"

#include <algorithm>
#include <cassert>

#include "Errors.h"

namespace tressik {

TBytes THash::HashStream(TStream& AStream) {
  return HashStream(AStream, -1, -1);
}

TBytes THash::HashStream(TStream& AStream, int64_t AStartPos, int64_t ASize) {
  if (AStartPos >= 0) AStream.SetPosition(AStartPos);
  // A position past the end leaves nothing to digest rather than a negative count.
  const int64_t available = std::max<int64_t>(AStream.Size() - AStream.Position(), 0);
  // With 100 bytes and the position at 90, available is 10: an ASize of 50 or -1 gives 10, 4 gives
  // 4, and 0 digests no bytes.
  const int64_t count = ASize < 0 ? available : std::min(ASize, available);
  return ComputeDigest(AStream, count);
}

std::u16string THash::HashStreamAsHex(TStream& AStream) {
  return FormatDigest(HashStream(AStream));
}

std::u16string THash::HashStreamAsHex(TStream& AStream, int64_t AStartPos, int64_t ASize) {
  return FormatDigest(HashStream(AStream, AStartPos, ASize));
}

TBytes THash::HashBytes(const TBytes& ASrc) {
  // A read-only view serves as the in-memory stream: the same bytes, without a copy.
  TCustomMemoryStream stream(ASrc.data(), static_cast<int64_t>(ASrc.size()));
  return HashStream(stream, 0, -1);
}

std::u16string THash::HashBytesAsHex(const TBytes& ASrc) {
  return FormatDigest(HashBytes(ASrc));
}

TBytes THash::HashString(std::u16string_view ASrc, const ITextEncoding* ADestEncoding) {
  static const TAsciiEncoding ascii;
  const ITextEncoding& encoding = ADestEncoding ? *ADestEncoding : ascii;
  return HashBytes(encoding.GetBytes(ASrc));
}

std::u16string THash::HashStringAsHex(std::u16string_view AStr,
                                      const ITextEncoding* ADestEncoding) {
  return FormatDigest(HashString(AStr, ADestEncoding));
}

std::u16string THash::HexText(const TBytes& bytes, std::size_t count) {
  // Callers must keep count within the array, since an NDEBUG build drops this check and the loop
  // indexes unchecked.
  assert(count <= bytes.size());
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string text(2 * count, u'0');
  for (std::size_t i = 0; i < count; ++i) {
    // Byte 0xAF at i = 1 puts "A" (10) at text[2] and "F" (15) at text[3].
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 0x0F];
  }
  return text;
}

// --- THashIntF ---

TBytes THashIntF::ComputeDigest(TStream&, int64_t) {
  throw ENotSupportedException(u"The hash provider cannot compute this digest");
}

std::u16string THashIntF::FormatDigest(const TBytes& ADigest) const {
  return HexText(ADigest, ADigest.size());
}

// --- THashNativeAndIntF ---

TBytes THashNativeAndIntF::ComputeDigest(TStream& AStream, int64_t ASize) {
  // Overrides the layer below, whose version always throws.
  return ComputeNative(AStream, ASize);
}

TBytes THashNativeAndIntF::ComputeNative(TStream&, int64_t) {
  // An empty digest formats as empty text, not as an error.
  return {};
}

}  // namespace tressik
