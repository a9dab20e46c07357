/*
 * Checks the conversions between numbers and text, the time class with its formatting, the string
 * list and the test for the "." and ".." folder names. Integer parsing takes a leading number and
 * ignores what follows, while parsing a double refuses such a rest; both write 0 on failure. One
 * test switches the process to a locale with a decimal comma to show that the conversions do not
 * follow it. The locale and time zone are process-wide state, so the tests that change them also
 * reset them before they end.
 */
#include "qvs_formats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "qvs_test_text.h"
#include "testsupport.h"

using qvs_text::CQvsStringW;

namespace {

using testsupport::S;
using testsupport::Str;
using testsupport::W;

TEST(QvsFormats, NumbersToText) {
  EXPECT_EQ(Str(qvs_formats::IntToString(-5)), u"-5");
  EXPECT_EQ(Str(qvs_formats::UIntToString(4294967295u)), u"4294967295");
  EXPECT_EQ(Str(qvs_formats::Int64ToString(int64_t{1} << 40)), u"1099511627776");
  EXPECT_EQ(Str(qvs_formats::Int64ToString(INT64_MIN)), u"-9223372036854775808");
  // The rows show fixed notation without an exponent, with trailing zeros dropped. Twelve decimals
  // survive in 1.000000000001, while 1e-13 is too small to show and becomes "0"; negative zero
  // keeps its sign.
  const struct {
    double value;
    const char16_t* text;
  } doubles[] = {
      {1.5, u"1.5"},     {2.0, u"2"},      {100.0, u"100"},        {-0.0, u"-0"},
      {1e-13, u"0"},     {0.1, u"0.1"},    {1.000000000001, u"1.000000000001"},
      {-2.25, u"-2.25"}, {1e15, u"1000000000000000"},
  };
  for (const auto& d : doubles) EXPECT_EQ(Str(qvs_formats::DoubleToString(d.value)), d.text) << d.value;
}

TEST(QvsFormats, TextToIntegers) {
  int i = 99;
  EXPECT_TRUE(qvs_formats::StringToInt(u"12abc", &i));
  EXPECT_EQ(i, 12);
  EXPECT_TRUE(qvs_formats::StringToInt(u"  -7", &i));
  EXPECT_EQ(i, -7);
  // The 99 set before each call proves that a failed parse writes 0 instead of leaving the old
  // value. The last text is an Arabic-Indic digit: only ASCII digits count.
  for (const char16_t* bad : {u"", u"abc", u"-", u"  ", u"\u0661"}) {
    i = 99;
    EXPECT_FALSE(qvs_formats::StringToInt(bad, &i));
    EXPECT_EQ(i, 0);
  }
  i = 99;
  EXPECT_FALSE(qvs_formats::StringToInt(nullptr, &i));
  EXPECT_EQ(i, 0);
  uint32_t u = 0;
  // Too large for a signed 32-bit integer, whose highest value is 2147483647, so it needs the
  // unsigned parser.
  EXPECT_TRUE(qvs_formats::StringToUInt(u"4000000000", &u));
  EXPECT_EQ(u, 4000000000u);
  int64_t big = 0;
  EXPECT_TRUE(qvs_formats::StringToInt64(u"-1099511627776 rest", &big));
  EXPECT_EQ(big, -(int64_t{1} << 40));
  EXPECT_FALSE(qvs_formats::StringToInt64(u"x1", &big));
  EXPECT_EQ(big, 0);
}

TEST(QvsFormats, TextToDoubleIsStrict) {
  // A comma or a point may stand before the decimals, but not as a thousands separator: "1,000,5"
  // fails. Spaces may lead, and spaces or a tab may follow.
  const struct {
    const char16_t* text;
    bool ok;
    double value;
  } cases[] = {
      {u"3,25", true, 3.25},   {u"3.25   ", true, 3.25}, {u"3.25x", false, 0},
      {u"1,000,5", false, 0},  {u"", false, 0},          {u"   ", false, 0},
      {u" -1e3", true, -1000}, {u"abc", false, 0},       {u"2\t", true, 2},
  };
  for (const auto& c : cases) {
    // Starts at a value that no row expects, so a result that was never written would be noticed.
    double v = 42;
    EXPECT_EQ(qvs_formats::StringToDouble(CQvsStringW(c.text), &v), c.ok) << std::string(qvs_text::CQvsStringA(c.text, 65001).View());
    EXPECT_EQ(v, c.value);
  }
}

TEST(QvsFormats, NumbersIgnoreTheProcessLocale) {
  // A locale whose decimal point is a comma, built in a private folder so the check does not
  // depend on what the machine has installed.
  testsupport::TempDir dir;
  if (!testsupport::HaveTool("localedef")) GTEST_SKIP() << "localedef is not installed";
  testsupport::WriteFile(dir / "comma.src",
                         "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n");
  testsupport::RunTool({"localedef", "-c", "-f", "ANSI_X3.4-1968", "-i", (dir / "comma.src").string(),
                        (dir / "comma").string()});
  // LOCPATH tells setlocale where to look for the locale built above, and it is needed only during
  // that call.
  setenv("LOCPATH", dir.path().c_str(), 1);
  const bool switched = setlocale(LC_NUMERIC, "comma") != nullptr;
  unsetenv("LOCPATH");
  ASSERT_TRUE(switched) << "the test locale could not be built";
  char probe[16];
  snprintf(probe, sizeof probe, "%.1f", 1.5);
  const std::string processForm = probe;
  const std::u16string text = Str(qvs_formats::DoubleToString(1.25));
  double parsed = 0;
  const bool ok = qvs_formats::StringToDouble(CQvsStringW(u"2.5"), &parsed);
  CQvsStringW formatted;
  formatted.Format(u"%.2f|%g", 3.5, 0.25);
  // The results are collected first and checked after the return to the "C" locale, so that the
  // checks and later tests run with a decimal point.
  setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(processForm, "1,5");  // the process locale really writes a comma
  EXPECT_EQ(text, u"1.25");
  EXPECT_TRUE(ok);
  EXPECT_EQ(parsed, 2.5);
  EXPECT_EQ(Str(formatted), u"3.50|0.25");
}

TEST(QvsTime, NowAndValuesBeyond32Bits) {
  const time_t before = time(nullptr);
  const CQvsTime now = CQvsTime::GetCurrentTime();
  const time_t after = time(nullptr);
  // The clock is read before and after the call, since the exact second cannot be known in
  // advance.
  EXPECT_GE(now.GetTime(), before);
  EXPECT_LE(now.GetTime(), after);
  const CQvsTime past(int64_t{1} << 33);
  EXPECT_EQ(past.GetTime(), int64_t{1} << 33);
  // The comparison must be signed; as unsigned numbers -5 would come after 3.
  EXPECT_TRUE(CQvsTime(-5) < CQvsTime(3));
  EXPECT_FALSE(CQvsTime(3) < CQvsTime(-5));
}

TEST(QvsTime, LocalTimeAndFormatting) {
  setenv("TZ", "UTC", 1);
  tzset();
  struct tm t;
  // One day plus 3661 seconds is 01:01:01 on 2 January 1970. On success the function returns the
  // pointer it was given.
  ASSERT_EQ(CQvsTime(86400 + 3661).GetLocalTm(&t), &t);
  EXPECT_EQ(t.tm_mday, 2);
  EXPECT_EQ(t.tm_hour, 1);
  EXPECT_THROW(CQvsTime(0).GetLocalTm(nullptr), std::invalid_argument);
  EXPECT_EQ(Str(CQvsTime(86400 + 3661).Format(u"%Y-%m-%d %H:%M:%S")), u"1970-01-02 01:01:01");
  EXPECT_TRUE(CQvsTime(0).Format(nullptr).IsEmpty());
  // The formatted text is limited to 127 characters: longer results are empty.
  const std::u16string longFormat(64, u'x');
  // 64 letters and a four-digit year make 68 characters, which fit. The next format gives 128, one
  // more than the limit.
  EXPECT_EQ(CQvsTime(0).Format((longFormat + u"%Y").c_str()).GetLength(), 68);
  EXPECT_TRUE(CQvsTime(0).Format((longFormat + longFormat).c_str()).IsEmpty());
  unsetenv("TZ");
  tzset();
}

TEST(QvsStringArray, AddAnswersTheNewIndex) {
  CQvsStringArray list;
  EXPECT_EQ(list.Add(CQvsStringW(u"a")), 0);
  EXPECT_EQ(list.Add(CQvsStringW(u"b")), 1);
}

TEST(IsDotOrDotDot, OnlyTheTwoFolderNames) {
  const struct {
    const char16_t* name;
    bool expected;
  } cases[] = {{u".", true}, {u"..", true}, {u"...", false}, {u".a", false}, {u"", false}, {nullptr, false}};
  // A null name is allowed and answers false; the message handles it separately so that no string
  // is built from null.
  for (const auto& c : cases) EXPECT_EQ(IsDotOrDotDot(c.name), c.expected) << (c.name ? S(W(c.name)) : "null");
}

}  // namespace
