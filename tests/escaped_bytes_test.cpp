// Bytes kept in text as lone surrogates U+DC80 to U+DCFF: which code units are such bytes,
// and the one encoder that writes them back as themselves, used by the list's save and by
// both hosts' file names.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EscapedBytes.h"
#include "Utf8.h"

using namespace tressik;

TEST(EscapedBytes, OnlyALoneLowSurrogateFromDC80ToDCFFIsAByte) {
  const struct {
    std::u16string text;
    size_t at;
    bool escaped;
  } cases[] = {
      {u"\xDC80", 0, true},        {u"\xDCFF", 0, true},        {u"a\xDCE9", 1, true},
      {u"\xDCE9\xDCE9", 1, true},  // a byte after a byte
      {u"\xDC7F", 0, false},       // no byte above 7F: a surrogate like any other
      {u"\xDD00", 0, false},       {u"\xD83D\xDC80", 1, false},  // U+1F480: the second half of a
                                                                 // pair
      {u"\xDBFF\xDCFF", 1, false},                               // U+10FFFF
      {u"\xD83D\xDC80", 0, false},                               // the first half
      {u"\xDC80\xDC80", 1, true},                                // a low surrogate is no first half
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsEscapedByte(c.text, c.at), c.escaped) << "case at " << c.at;
  }
  EXPECT_FALSE(HoldsEscapedBytes(u"\U0001F480\U0010FFFF caf\u00E9"));
  EXPECT_TRUE(HoldsEscapedBytes(u"\U0001F480\xDCE9"));
  EXPECT_EQ(EscapeByte(0xE9), u'\xDCE9');
}

// The stretches between escaped bytes go to the charset's encoder whole; each byte is
// written as itself.
TEST(EscapedBytes, EncoderWritesEachByteAndHandsTheStretchesOnWithTheirPairs) {
  std::vector<std::u16string> stretches;
  const TStretchEncoder recorder = [&](std::u16string_view stretch) {
    stretches.emplace_back(stretch);
    return EncodeUtf8Exact(stretch);
  };
  EXPECT_EQ(EncodeWithEscapedBytes(u"a\xDCE9\xDCFF"
                                   u"b\U0001F480c\xDC80",
                                   recorder),
            std::string("a\xE9\xFF"
                        "b\xF0\x9F\x92\x80"
                        "c\x80"));
  EXPECT_EQ(stretches, (std::vector<std::u16string>{u"a", u"b\U0001F480c"}));
  EXPECT_EQ(EncodeWithEscapedBytes(u"", recorder), std::string());
  EXPECT_EQ(EncodeWithEscapedBytes(u"\xDC80", recorder), std::string("\x80"));
}

TEST(EscapedBytes, AStretchWithoutAFormGivesNoBytes) {
  const TStretchEncoder asciiOnly = [](std::u16string_view stretch) -> std::optional<std::string> {
    std::string bytes;
    for (const char16_t unit : stretch) {
      if (unit >= 0x80) return std::nullopt;
      bytes.push_back(static_cast<char>(unit));
    }
    return bytes;
  };
  EXPECT_EQ(EncodeWithEscapedBytes(u"ok\xDCE9ok", asciiOnly), std::string("ok\xE9ok"));
  EXPECT_EQ(EncodeWithEscapedBytes(u"ok\xDCE9\u00E9", asciiOnly), std::nullopt);
  // A character whose low half lies in the bytes' range is a character, not a byte.
  EXPECT_EQ(EncodeWithEscapedBytes(u"\U0001F480", asciiOnly), std::nullopt);
}

// The UTF-8 form a name under a UTF-8 locale takes goes through the same encoder: a
// supplementary character is written whole, an escaped byte as itself.
TEST(EscapedBytes, Utf8NamesKeepPairsAndBytes) {
  EXPECT_EQ(EncodeUtf8Escaped(u"\U0001F480"), std::string("\xF0\x9F\x92\x80"));
  EXPECT_EQ(EncodeUtf8Escaped(u"\U0001F480\xDCE9"), std::string("\xF0\x9F\x92\x80\xE9"));
  EXPECT_EQ(DecodeUtf8Escaped("\xF0\x9F\x92\x80\xE9"), u"\U0001F480\xDCE9");
  EXPECT_EQ(EncodeUtf8Escaped(u"\xDC7F"), std::nullopt);
}
