// The hash class family: the public stream, byte and text operations, the hexadecimal
// forms, the class-level provider tests and the choice between provider and native code.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Errors.h"
#include "HashMessageDigest.h"
#include "Stream.h"
#include "TestSupport.h"
#include "TextEncoding.h"
#include "Utf8.h"

using namespace tressik;
using namespace tressik::test;

namespace {

// Checks the hash classes by sending the same bytes through different entry points (stream,
// string, byte array) and comparing the hexadecimal results. Expected digests come from the byte
// entry point of a new object, so these tests prove agreement between paths rather than known
// digest values. Small subclasses expose single layers: one formats through the provider layer
// alone, one has no algorithm, and one shows the block buffer. A trickling stream stands in for
// sources that return short reads or end early.
std::u16string Repeat(std::u16string_view text, int times) {
  std::u16string result;
  for (int i = 0; i < times; ++i) result += text;
  return result;
}

std::u16string Md5Hex(std::string_view bytes) {
  return THashMessageDigest5().HashBytesAsHex(BytesOf(bytes));
}

// A memory stream that hands out at most a few bytes per read, and may claim a size
// larger than what it can deliver.
class TrickleStream : public TStream {
 public:
  TrickleStream(std::string bytes, int64_t perRead, int64_t claimedSize)
      : FBytes(std::move(bytes)), FPerRead(perRead), FClaimedSize(claimedSize) {}
  int64_t Read(void* buffer, int64_t count) override {
    // Goes negative once a seek has moved past the stored bytes; the clamp to zero below then
    // turns the read into an end of stream.
    const int64_t left = static_cast<int64_t>(FBytes.size()) - FPosition;
    const int64_t n = std::max<int64_t>(0, std::min({count, FPerRead, left}));
    std::copy_n(FBytes.data() + FPosition, n, static_cast<char*>(buffer));
    FPosition += n;
    // Counts calls that deliver nothing too, so a caller looping on empty reads shows up here.
    ++reads;
    return n;
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    if (origin == TSeekOrigin::soBeginning) FPosition = offset;
    if (origin == TSeekOrigin::soCurrent) FPosition += offset;
    // Measured from the claimed size, so seeking to the end can land beyond the real bytes.
    if (origin == TSeekOrigin::soEnd) FPosition = FClaimedSize + offset;
    return FPosition;
  }
  int64_t Size() override { return FClaimedSize; }
  int64_t reads = 0;

 private:
  std::string FBytes;
  int64_t FPerRead;
  // Reported by Size() and used for seeks from the end, but it never limits Read().
  int64_t FClaimedSize;
  int64_t FPosition = 0;
};

// Only the provider layer: formats every byte of a digest.
class ProviderOnlyHash : public THashIntF {};

// The chooser without an algorithm: its native computation yields nothing.
class NoAlgorithmHash : public THashNativeAndIntF {
 public:
  std::u16string FormatDigest(const TBytes& ADigest) const override {
    return HexText(ADigest, ADigest.size());
  }
};

class BufferView : public THashMessageDigest5 {
 public:
  // Returns a reference, so each call shows the buffer as the latest digest or clear left it.
  const TBytes& Buffer() const { return FCBuffer; }
};

}  // namespace

TEST(HashClassesTest, HashStreamStartsAtTheCurrentPositionAndStopsAtTheEnd) {
  TBytesStream stream(BytesOf("xxabc"));
  stream.SetPosition(2);
  THashMessageDigest5 md5;
  EXPECT_EQ(md5.HashStreamAsHex(stream), Md5Hex("abc"));
  EXPECT_EQ(stream.Position(), 5);
  // The stream still stands at its end, position 5, so a second digest covers no bytes and equals
  // that of empty input.
  EXPECT_EQ(md5.FormatDigest(md5.HashStream(stream)), Md5Hex(""));
}

TEST(HashClassesTest, RangedHashStream) {
  // A negative start means the current position: with position 4, start -7 and size 2, "45" is
  // digested and the stream ends at 6. Size -1 runs to the end, and a size beyond the end is cut
  // there. A start past the end digests nothing and leaves the position at 12, while size 0 still
  // moves the stream to the start.
  const struct {
    int64_t positionBefore, startPos, size;
    const char* digested;
    int64_t positionAfter;
  } cases[] = {
      {3, -1, -1, "3456789", 10},  {7, 2, -1, "23456789", 10}, {0, 2, 3, "234", 5},
      {0, 2, 100, "23456789", 10}, {5, 0, 0, "", 0},           {1, -1, 4, "1234", 5},
      {0, 12, -1, "", 12},         {0, 10, 5, "", 10},         {4, -7, 2, "45", 6},
  };
  THashMessageDigest5 md5;
  for (const auto& c : cases) {
    TBytesStream stream(BytesOf("0123456789"));
    stream.SetPosition(c.positionBefore);
    EXPECT_EQ(md5.HashStreamAsHex(stream, c.startPos, c.size), Md5Hex(c.digested))
        << c.startPos << " " << c.size;
    EXPECT_EQ(stream.Position(), c.positionAfter) << c.startPos << " " << c.size;
  }
}

TEST(HashClassesTest, HashStringTakesSevenBitAsciiByDefault) {
  THashMessageDigest5 md5;
  const struct {
    std::u16string text;
    const char* bytes;
  } cases[] = {
      {u"", ""},
      {u"abc", "abc"},
      {u"caf\u00E9", "caf?"},
      {u"\U0001F600", "??"},  // a surrogate pair is two code units
      {u"\u007F\u0080", "\x7F?"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(md5.HashStringAsHex(c.text), Md5Hex(c.bytes)) << EncodeUtf8(c.text);
  }
  // The explicit length keeps the NUL and the "b" after it; both must enter the digest.
  EXPECT_EQ(md5.HashStringAsHex(std::u16string(u"a\0b", 3)), Md5Hex(std::string("a\0b", 3)));
  EXPECT_EQ(md5.HashString(u"\u00E9"), md5.HashBytes(BytesOf("?")));
}

TEST(HashClassesTest, HashStringWithAnEncoding) {
  THashMessageDigest5 md5;
  const TUtf8Encoding utf8;
  EXPECT_EQ(md5.HashStringAsHex(u"caf\u00E9", &utf8), Md5Hex("caf\xC3\xA9"));
  const TAsciiEncoding ascii;
  EXPECT_EQ(md5.HashStringAsHex(u"caf\u00E9", &ascii), Md5Hex("caf?"));
}

TEST(HashClassesTest, MessageDigestFormatsAtMostSixteenBytes) {
  // Digests shorter than sixteen bytes are not padded, and longer ones are cut: twenty bytes of C3
  // give 32 digits, not 40.
  const struct {
    TBytes digest;
    std::u16string text;
  } cases[] = {
      {{}, u""},
      {{0x00}, u"00"},
      {{0xAB, 0x0F, 0xF0}, u"AB0FF0"},
      {{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32,
        0x10},
       u"0123456789ABCDEFFEDCBA9876543210"},
      {TBytes(20, 0xC3), Repeat(u"C3", 16)},
  };
  THashMessageDigest5 md5;
  THashMessageDigest4 md4;
  for (const auto& c : cases) {
    EXPECT_EQ(md5.FormatDigest(c.digest), c.text);
    EXPECT_EQ(md4.FormatDigest(c.digest), c.text);
  }
}

TEST(HashClassesTest, ProviderLayerFormatsEveryByte) {
  ProviderOnlyHash hash;
  EXPECT_EQ(hash.FormatDigest({}), u"");
  EXPECT_EQ(hash.FormatDigest(TBytes(20, 0x5A)), Repeat(u"5A", 20));
}

TEST(HashClassesTest, NoProviderIsInstalled) {
  EXPECT_TRUE(THash::IsAvailable());
  // These flags speak of the provider only. THashMessageDigest5 reports unavailable here, yet the
  // other tests digest with it.
  EXPECT_FALSE(THashIntF::IsIntfAvailable());
  EXPECT_FALSE(THashIntF::IsAvailable());
  EXPECT_FALSE(THashMessageDigest4::IsIntfAvailable());
  EXPECT_FALSE(THashMessageDigest4::IsAvailable());
  EXPECT_FALSE(THashMessageDigest5::IsIntfAvailable());
  EXPECT_FALSE(THashMessageDigest5::IsAvailable());
}

// Without a provider the provider layer computes nothing: it says so.
TEST(HashClassesTest, TheProviderLayerAloneRaisesNotSupported) {
  ProviderOnlyHash hash;
  EXPECT_EQ(Raised([&] { hash.HashStringAsHex(u"abc"); }),
            "ENotSupportedException: The hash provider cannot compute this digest");
}

TEST(HashClassesTest, TheChooserAloneComputesNothing) {
  NoAlgorithmHash hash;
  EXPECT_EQ(hash.HashStringAsHex(u"abc"), u"");
  EXPECT_TRUE(hash.HashBytes(BytesOf("abc")).empty());
}

TEST(HashClassesTest, ShortReadsAreGathered) {
  // 4093 is 61 more than a multiple of the 64-byte block, so reads end inside blocks and partial
  // ones must be carried over.
  const std::string content = PatternBytes(1000003);
  TrickleStream stream(content, 4093, static_cast<int64_t>(content.size()));
  EXPECT_EQ(THashMessageDigest5().HashStreamAsHex(stream), Md5Hex(content));
}

TEST(HashClassesTest, AStreamThatDeliversLessThanItsSizeRaisesReadError) {
  const int64_t claimedSizes[] = {10, 100, 1000000};
  for (const int64_t claimed : claimedSizes) {
    TrickleStream stream(PatternBytes(7), 3, claimed);
    try {
      THashMessageDigest5().HashStream(stream);
      ADD_FAILURE() << "no error for " << claimed;
    } catch (const EReadError& error) {
      EXPECT_EQ(error.ClassName(), u"EReadError");
      EXPECT_EQ(error.Message(), u"Stream read error");
    }
    // Seven bytes at three per read arrive as 3, 3 and 1, then an empty read: four calls, one
    // below the limit.
    EXPECT_LE(stream.reads, 5) << "the driver must give up, not retry";
  }
}

TEST(HashClassesTest, BlockBufferIsSixtyFourBytesAndCanBeCleared) {
  BufferView md5;
  ASSERT_EQ(md5.Buffer().size(), 64u);
  md5.HashStringAsHex(u"abc");
  // "abc" fills bytes 0 to 2, so the MD5 padding marker lands at index 3 and is still there after
  // the digest.
  EXPECT_EQ(md5.Buffer()[3], 0x80);
  md5.ClearBlockBuffer();
  EXPECT_EQ(md5.Buffer(), TBytes(64, 0));
}

TEST(HashClassesTest, MemoryStreamsSeekAndRead) {
  TBytesStream stream(BytesOf("hello"));
  EXPECT_EQ(stream.Size(), 5);
  EXPECT_EQ(stream.Seek(-2, TSeekOrigin::soEnd), 3);
  char two[2];
  // Asks for more than the array holds; only the two bytes left from position 3 are delivered, so
  // nothing is written past it.
  EXPECT_EQ(stream.Read(two, 10), 2);
  EXPECT_EQ(std::string(two, 2), "lo");
  EXPECT_EQ(stream.Read(two, 1), 0);
  // Reading from a negative position must deliver nothing, and a later seek from the beginning
  // makes the stream usable again.
  stream.SetPosition(-3);
  EXPECT_EQ(stream.Read(two, 1), 0);
  EXPECT_EQ(stream.Seek(1, TSeekOrigin::soBeginning), 1);
  EXPECT_EQ(stream.Seek(2, TSeekOrigin::soCurrent), 3);
}
