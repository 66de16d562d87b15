// The locale-free UTF-8 codec: strict decoding is all or nothing, lenient decoding
// replaces each ill-formed sequence, encoding replaces lone surrogates.

#include "Utf8.h"

#include <gtest/gtest.h>

using namespace tressik;

TEST(Utf8Test, StrictDecodingAcceptsOnlyWellFormedText) {
  const struct {
    std::string bytes;
    std::optional<std::u16string> text;
  } cases[] = {
      {"", u""},
      {"abc", u"abc"},
      {"\xC3\xA9", u"\u00E9"},
      {"\xE4\xB8\xAD", u"\u4E2D"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\xEF\xBF\xBF", u"\uFFFF"},
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"\xC0\xAF", std::nullopt},          // overlong "/"
      {"\xE0\x80\xAF", std::nullopt},      // overlong, three bytes
      {"\xED\xA0\x80", std::nullopt},      // a surrogate
      {"\xF4\x90\x80\x80", std::nullopt},  // above U+10FFFF
      {"\xC3", std::nullopt},              // cut short at the end
      {"a\x80z", std::nullopt},            // lone continuation byte
      {"\xE9t\xE9", std::nullopt},         // Latin-1 text
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeUtf8Strict(c.bytes), c.text) << c.bytes;
}

TEST(Utf8Test, LenientDecodingReplacesEachBadSequence) {
  EXPECT_EQ(DecodeUtf8Lenient("a\xFF"
                              "b\xC3"),
            u"a\uFFFDb\uFFFD");
  EXPECT_EQ(DecodeUtf8Lenient("\xC0\xAF"), u"\uFFFD\uFFFD");
}

TEST(Utf8Test, EncodingRoundTripsAndReplacesLoneSurrogates) {
  const std::u16string text = u"a\u00E9\u4E2D\U0001F600";
  EXPECT_EQ(DecodeUtf8Strict(EncodeUtf8(text)), text);
  EXPECT_EQ(EncodeUtf8(std::u16string(1, u'\xDC00')), "\xEF\xBF\xBD");
}

// Names are bytes: every byte that is no part of a character survives a decoding as the
// lone surrogate U+DC00 + byte, and comes back unchanged.
TEST(Utf8Test, EscapedDecodingKeepsEveryByte) {
  const struct {
    const char* bytes;
    std::u16string text;
  } cases[] = {
      {"plain", u"plain"},
      {"caf\xC3\xA9", u"caf\u00E9"},
      {"a\xFF", u"a\xDCFF"},
      {"\xC3", u"\xDCC3"},
      {"\xE2\x82", u"\xDCE2\xDC82"},
      {"\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},  // a surrogate written as UTF-8
      {"\xC0\xAF", u"\xDCC0\xDCAF"},            // an overlong "/"
      {"\xEF\xBF\xBD", u"\uFFFD"},              // a real U+FFFD is no escape
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeUtf8Escaped(c.bytes), c.text) << c.bytes;
    EXPECT_EQ(EncodeUtf8Escaped(c.text), std::string(c.bytes)) << c.bytes;
  }
}

// Text that no bytes decode to stands for no bytes at all.
TEST(Utf8Test, EscapedEncodingRefusesWhatNoBytesGive) {
  for (const std::u16string& text : {std::u16string(u"\xDCC3\xDCA9"),  // would be U+00E9
                                     std::u16string(u"a\xDC41"),       // escaped ASCII
                                     std::u16string(1, u'\xD800'), std::u16string(1, u'\xDBFF')}) {
    EXPECT_FALSE(EncodeUtf8Escaped(text).has_value());
  }
  // Shown to a person, an escaped byte is a question mark; written to a list, U+FFFD.
  EXPECT_EQ(EncodeUtf8Shown(u"a\xDCFF"
                            u"b"),
            "a?b");
  EXPECT_EQ(EncodeUtf8(u"a\xDCFF"
                       u"b"),
            "a\xEF\xBF\xBD"
            "b");
}

// ASCII around one character that is not, at every place of the eight-byte words the
// codec reads runs of ASCII in, both ways: the bytes are written out here by hand.
TEST(Utf8Test, OneCharacterAmongAsciiAtEveryPlaceEncodesAndDecodes) {
  struct TRow {
    std::u16string unit;
    std::string bytes;
  };
  const TRow rows[] = {{u"\u00E9", "\xC3\xA9"},
                       {u"\u4E2D", "\xE4\xB8\xAD"},
                       {u"\U0001F600", "\xF0\x9F\x98\x80"},
                       {u"\x7F", "\x7F"},
                       {u"\u0080", "\xC2\x80"}};
  for (const TRow& row : rows) {
    for (std::size_t length = 0; length <= 40; ++length) {
      for (std::size_t at = 0; at <= length; ++at) {
        const std::u16string text =
            std::u16string(at, u'a') + row.unit + std::u16string(length - at, u'b');
        const std::string bytes = std::string(at, 'a') + row.bytes + std::string(length - at, 'b');
        EXPECT_EQ(EncodeUtf8(text), bytes) << length << " " << at;
        EXPECT_EQ(EncodeUtf8Escaped(text), bytes) << length << " " << at;
        EXPECT_EQ(DecodeUtf8Strict(bytes), text) << length << " " << at;
      }
    }
  }
}

TEST(Utf8Test, AsciiCaseIsIgnoredForLettersOnly) {
  EXPECT_TRUE(AsciiEqualIgnoreCase(u"/OFF", u"/off"));
  EXPECT_FALSE(AsciiEqualIgnoreCase(u"\u00C9", u"\u00E9"));
  EXPECT_FALSE(AsciiEqualIgnoreCase(u"-off", u"-offx"));
}
