#include <gtest/gtest.h>

#include "base/gxstring.h"

TEST(Format, ConversionsMatchTheCLibrary) {
  struct Case {
    GxString got;
    const char* want;
  } cases[] = {
      {GxFormat(u"%d|%5d|%-5d|%05d", 42, -7, 3, 12), "42|   -7|3    |00012"},
      {GxFormat(u"%u %x %X %o", -1, 255, 0xABCu, 8), "4294967295 ff ABC 10"},
      {GxFormat(u"%lld %I64d %I64u", -5ll, 1ll << 40, 18446744073709551615ull), "-5 1099511627776 18446744073709551615"},
      {GxFormat(u"%f %.2f %2.2f %e", 1.5, 3.14159, 59.999, 1000.0), "1.500000 3.14 60.00 1.000000e+03"},
      {GxFormat(u"%02x\t%s\t%d\n", 5, u"m_Value", -1), "05\tm_Value\t-1\n"},
      {GxFormat(u"%s/%s/%s", GxString(u"日本語"), "utf8", u"wide"), "日本語/utf8/wide"},
      {GxFormat(u"[%5s][%-5s][%.2s]", u"ab", u"ab", u"abcd"), "[   ab][ab   ][ab]"},
      {GxFormat(u"%c%c", u'あ', 'x'), "あx"},
      {GxFormat(u"100%% %*d", 4, 7), "100%    7"},
      {GxFormat(u"missing %d %s"), "missing 0 "},
      {GxFormat(u"dangling %"), "dangling %"},
  };
  for (const auto& c : cases) EXPECT_EQ(GxUtf16ToUtf8(c.got), c.want);
}

TEST(Format, UnsignedOfNarrowSignedKeepsItsWidth) {
  EXPECT_EQ(GxUtf16ToUtf8(GxFormat(u"%u %x", static_cast<signed char>(-1), static_cast<short>(-1))), "255 ffff");
  EXPECT_EQ(GxUtf16ToUtf8(GxFormat(u"%d", 4294967295u)), "-1");
}

TEST(Format, NarrowFormatter) {
  EXPECT_EQ(GxFormatA("%s=%d (%s)", "key", 3, u"wide"), "key=3 (wide)");
}

TEST(Text, Utf8RoundTripAndRepair) {
  std::string s = "A\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80";  // A é あ 😀
  GxString w = GxUtf8ToUtf16(s);
  ASSERT_EQ(w.size(), 5u);  // the emoji is a surrogate pair
  EXPECT_EQ(GxUtf16ToUtf8(w), s);
  // truncated and overlong sequences become U+FFFD, never read past the end
  EXPECT_EQ(GxUtf8ToUtf16("\xE3\x81"), GxString(u"\uFFFD\uFFFD"));
  EXPECT_EQ(GxUtf8ToUtf16("\xC0\xAF"), GxString(u"\uFFFD\uFFFD"));
  // a lone surrogate is not written as invalid UTF-8
  EXPECT_EQ(GxUtf16ToUtf8(GxString(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(Text, ShiftJisIsCodePage932) {
  // 0x5C stays a backslash; 0x82A0 is あ; 0x8740 (circled 1) is a code page 932 extension
  EXPECT_EQ(GxSjisToUtf16("\\\x82\xA0\x87\x40"), GxString(u"\\あ①"));
  EXPECT_EQ(GxUtf16ToSjis(u"\\あ①"), "\\\x82\xA0\x87\x40");
  // a broken trailing lead byte is replaced, not read past
  EXPECT_EQ(GxSjisToUtf16("a\x82"), GxString(u"a\uFFFD"));
}
