/*
 * Checks both conversions and both validators against well-formed and ill-formed text. Each
 * decoding case goes through Utf8ToUtf16 and IsValidUtf8, so replacement and validation must
 * agree. A round trip over the code space then ties the two directions together.
 */
#include "utf.h"

#include <gtest/gtest.h>

namespace platform::text {
namespace {

// The valid flag is kept apart from the expected text because U+FFFD in the output proves nothing:
// the bytes EF BF BD are a valid encoding of it.
struct DecodeCase {
  const char* name;
  std::string utf8;
  std::u16string utf16;
  bool valid;
};

TEST(Utf8ToUtf16, DecodesAndReplacesLikeWindows) {
  // The number of U+FFFD matters: E0 80 AF gives three, since 80 cannot follow E0, but a cut-off
  // E2 82 gives one, since both bytes belong to one begun sequence.
  const DecodeCase cases[] = {
      {"ascii", "abc", u"abc", true},
      {"empty", "", u"", true},
      {"two byte", "\xC3\xA9", u"\u00E9", true},
      {"three byte", "\xE2\x82\xAC", u"\u20AC", true},
      {"four byte makes a pair", "\xF0\x9F\x98\x80", u"\xD83D\xDE00", true},
      {"embedded nul", std::string("a\0b", 3), std::u16string(u"a\0b", 3), true},
      {"real replacement char", "\xEF\xBF\xBD", u"\uFFFD", true},
      {"lone continuation", "a\x80z", u"a\uFFFDz", false},
      {"overlong two byte", "\xC0\xAF", u"\uFFFD\uFFFD", false},
      {"overlong three byte", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD", false},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", false},
      {"truncated three byte at end", "a\xE2\x82", u"a\uFFFD", false},
      {"truncated four byte before ascii", "\xF0\x9F\x98z", u"\uFFFDz", false},
      {"invalid lead byte", "\xFF", u"\uFFFD", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
    EXPECT_EQ(IsValidUtf8(c.utf8), c.valid);
  }
}

TEST(Utf16ToUtf8, EncodesPairsAndReplacesLoneSurrogates) {
  EXPECT_EQ(Utf16ToUtf8(u"x\u00E9\u20AC"), "x\xC3\xA9\xE2\x82\xAC");
  EXPECT_EQ(Utf16ToUtf8(u"\xD83D\xDE00"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, 0xD83D)), "\xEF\xBF\xBD");
  EXPECT_EQ(Utf16ToUtf8(std::u16string{0xDE00, u'a'}), "\xEF\xBF\xBD" "a");
  // The first D83D has no low surrogate after it and is replaced alone; the second still pairs
  // with DE00.
  EXPECT_EQ(Utf16ToUtf8(std::u16string{0xD83D, 0xD83D, 0xDE00}), "\xEF\xBF\xBD\xF0\x9F\x98\x80");
  EXPECT_TRUE(IsValidUtf16(u"\xD83D\xDE00"));
  EXPECT_FALSE(IsValidUtf16(std::u16string(1, 0xDC00)));
  EXPECT_FALSE(IsValidUtf16(std::u16string{0xD800, u'a'}));
}

TEST(Utf, RoundTripsEveryScalarValue) {
  std::u16string all;
  for (char32_t cp = 1; cp <= 0x10FFFF; ++cp) {
    // Surrogates are left out because AppendCodePoint would turn them into U+FFFD.
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    AppendCodePoint(all, cp);
  }
  const std::string utf8 = Utf16ToUtf8(all);
  EXPECT_TRUE(IsValidUtf8(utf8));
  EXPECT_EQ(Utf8ToUtf16(utf8), all);
}

TEST(AppendCodePoint, RejectsNonScalarValues) {
  std::u16string out;
  AppendCodePoint(out, 0xD800);
  AppendCodePoint(out, 0x110000);
  EXPECT_EQ(out, u"\uFFFD\uFFFD");
}

}  // namespace
}  // namespace platform::text
