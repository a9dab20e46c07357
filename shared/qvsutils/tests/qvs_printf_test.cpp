/*
 * Pins down a printf family for wide and byte formats that also knows Windows forms such as %I64d,
 * %hs and %S. Fixed expectations cover text, characters, cut results and odd formats, while the
 * numeric conversions are compared with the C library's snprintf. Success returns the length
 * without the NUL; a result that does not fit with its NUL is cut, terminated and reported as -1.
 */
#include "qvs_printf.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <string>

#include "utf.h"

using qvs_text::QvsSnprintf;

namespace {

std::string Fmt8(const char16_t* out) { return platform::text::U8(out); }

// Formats into a generous buffer and returns the result as UTF-8, or "<-1>" when it did not fit.
std::string F(const char16_t* format, ...) {
  char16_t buf[512];
  va_list args;
  va_start(args, format);
  const int r = qvs_text::QvsVsnprintf(buf, 512, format, args);
  va_end(args);
  if (r < 0) return "<-1>";
  // The returned count must match the text up to its first NUL, so the terminator is not counted.
  EXPECT_EQ(static_cast<size_t>(r), std::u16string(buf).size());
  return Fmt8(buf);
}

TEST(QvsPrintf, WideConversionsMatchPrintfSemantics) {
  EXPECT_EQ(F(u"%d|%5d|%-5d|%05d|%i", -12, 7, 7, -7, 3), "-12|    7|7    |-0007|3");
  EXPECT_EQ(F(u"%u|%x|%X|%#x|%o|%08X", 4000000000u, 255u, 255u, 255u, 8u, 0xBEEFu),
            "4000000000|ff|FF|0xff|10|0000BEEF");
  EXPECT_EQ(F(u"%I64d|%lld|%I64u|%I64X", int64_t{1} << 40, -(1LL << 40), ~0ULL, 0xABCDEF0123ULL),
            "1099511627776|-1099511627776|18446744073709551615|ABCDEF0123");
  // 2.5 with no decimals gives 2, since an exact half goes to the even neighbour.
  EXPECT_EQ(F(u"%f|%lf|%.12lf|%.0f|%8.3f|%-7.1f|", 1.5, 2.25, 0.1, 2.5, 3.14159, -1.0),
            "1.500000|2.250000|0.100000000000|2|   3.142|-1.0   |");
  // In a wide format %s and %ls take wide text, while %hs and %S take bytes. The byte E9 is read
  // as ANSI and comes out as one character.
  EXPECT_EQ(F(u"%s|%ls|%hs|%S|%.2s|%4s|%-4s|", u"w", u"\u00E9", "n", "\xE9", u"abc", u"a", u"b"),
            "w|\xC3\xA9|n|\xC3\xA9|ab|   a|b   |");
  EXPECT_EQ(F(u"%c%c%hc%3c%-2c|", u'\u20AC', u'x', 'y', u'z', u'w'), "\xE2\x82\xACxy  zw |");
  // A negative width passed for the star means left alignment: -3 pads "a" with two spaces behind
  // it. The precision 1 rounds 9.96 up to 10.0.
  EXPECT_EQ(F(u"%*d|%-*d|%.*f|%*s|", 4, 1, 3, 2, 1, 9.96, -3, u"a"), "   1|2  |10.0|a  |");
  EXPECT_EQ(F(u"100%%%s", static_cast<const char16_t*>(nullptr)), "100%(null)");
  EXPECT_EQ(F(u"%+d % d %e %g %G", 5, 5, 12345.678, 0.0001, 1e20), "+5  5 1.234568e+04 0.0001 1E+20");
  // The short forms keep only the low bits: 70000 - 65536 = 4464 and 300 - 256 = 44.
  EXPECT_EQ(F(u"%05.1f|%5f|%hd|%hhu", -2.5, 1.0 / 0.0, 70000, 300), "-02.5|  inf|4464|44");
  EXPECT_EQ(F(u"%zu|%Iu|%I32d|%ld", size_t{7}, size_t{8}, -9, 10L), "7|8|-9|10");
  EXPECT_EQ(F(u"%y|%5"), "%y|%5");  // unknown and unfinished conversions stay as written
}

TEST(QvsPrintf, ByteFormatConvertsWideTextToAnsi) {
  char buf[64];
  // In a byte format %S takes wide text, the reverse of the wide format. U+4E2D has no place in
  // the code page and becomes a question mark. The count is in bytes, here 8.
  EXPECT_EQ(QvsSnprintf(buf, 64, "%s %ls %S %lc", "a", u"\u00E9\u20AC", u"\u4E2D", u'\u00FC'), 8);
  EXPECT_EQ(std::string(buf), "a \xE9\x80 ? \xFC");
}

TEST(QvsPrintf, TooSmallBufferIsTerminatedAndReportsMinusOne) {
  char16_t buf[6];
  // Six units hold five characters and the NUL, so the text is cut to "abcde".
  EXPECT_EQ(QvsSnprintf(buf, 6, u"%s", u"abcdefgh"), -1);
  EXPECT_EQ(std::u16string(buf), u"abcde");
  EXPECT_EQ(QvsSnprintf(buf, 6, u"%s", u"abcdef"), -1);  // no room for the NUL
  EXPECT_EQ(QvsSnprintf(buf, 6, u"%s", u"abcde"), 5);
  EXPECT_EQ(QvsSnprintf(buf, 6, u"%s", u"abcd"), 4);
  char small[1];
  EXPECT_EQ(QvsSnprintf(small, 1, "x"), -1);
  EXPECT_EQ(small[0], 0);
}

TEST(QvsPrintf, HugeWidthsAreCountedNotBuilt) {
  char16_t buf[8];
  // The width asks for 99999 spaces before the digit. Only the seven that fit are stored, followed
  // by the NUL.
  EXPECT_EQ(QvsSnprintf(buf, 8, u"%100000d", 1), -1);
  EXPECT_EQ(std::u16string(buf), u"       ");
}

}  // namespace

namespace {

// Our byte formatter against the C library's printf, over every combination of flags, widths
// and precisions for the numeric conversions.
TEST(QvsPrintf, NumericConversionsAgreeWithTheCLibrary) {
  const char* flagSets[] = {"", "-", "+", " ", "#", "0", "-0", "+0", "#0", "- +#0"};
  const char* widths[] = {"", "1", "7", "20"};
  const char* precisions[] = {"", ".", ".0", ".3", ".17"};
  const long long ints[] = {0, 1, -1, 42, -9876543210LL, 9223372036854775807LL};
  const double doubles[] = {0.0, -0.0, 1.5, -2.75, 1e-7, 123456789.125, 1e300};
  int compared = 0;
  for (const char* flags : flagSets) {
    for (const char* width : widths) {
      for (const char* precision : precisions) {
        const std::string head = std::string("%") + flags + width + precision;
        for (const char conv : std::string("diuxXo")) {
          // The values are long long, so the conversion needs the ll prefix to read the argument
          // at its full size.
          const std::string f = head + "ll" + conv;
          for (long long v : ints) {
            char ours[128], theirs[128];
            qvs_text::QvsSnprintf(ours, sizeof ours, f.c_str(), v);
            snprintf(theirs, sizeof theirs, f.c_str(), v);
            EXPECT_STREQ(ours, theirs) << f << " of " << v;
            ++compared;
          }
        }
        for (const char conv : std::string("feEgGaA")) {
          const std::string f = head + conv;
          for (double v : doubles) {
            // 1e300 under %f has 301 digits before the point. With 17 decimals, the point and a
            // sign that makes 320 characters, too many for the 128 used above.
            char ours[512], theirs[512];
            qvs_text::QvsSnprintf(ours, sizeof ours, f.c_str(), v);
            snprintf(theirs, sizeof theirs, f.c_str(), v);
            EXPECT_STREQ(ours, theirs) << f << " of " << v;
            ++compared;
          }
        }
      }
    }
  }
  // 200 heads times 36 integer and 49 floating cases make 17000. The bound catches a loop that
  // silently stops running.
  EXPECT_GT(compared, 10000);
}

}  // namespace
