/*
 * Tests the filling of numbered placeholders, where {1} stands for the first argument, and the
 * loading of texts by id from an installed string table. The limit on arguments is tested through
 * the detail functions, which take the count directly. An installed table is reached through a
 * stored pointer, so it must be taken out before the object dies.
 */
#include "qvs_safefmt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvs_resources.h"
#include "qvs_test_text.h"

using qvs_text::CQvsStringW;
using qvs_text::qvs_safefmt;

namespace {

using testsupport::Str;

TEST(QvsSafeFmt, FillsNumberedPlaceholders) {
  // With two arguments, a number outside 1 to 2 or no number at all inserts nothing. A leading
  // space and trailing letters are passed over, so "{ 1}" and "{1x}" both give the first argument.
  // A doubled opening brace stands for one brace, and an unclosed placeholder is dropped up to the
  // end.
  const struct {
    const char16_t* format;
    const char16_t* result;
  } two[] = {
      {u"Copying {1} to {2}", u"Copying a.txt to C:\\x"},
      {u"{2} before {1}", u"C:\\x before a.txt"},
      {u"{0}", u""},
      {u"{}", u""},
      {u"{abc}", u""},
      {u"{3}", u""},
      {u"{-1}", u""},
      {u"{{1}", u"{1}"},
      {u"a}b", u"a}b"},
      {u"open {1", u"open "},
      {u"{ 1}", u"a.txt"},
      {u"{1x}", u"a.txt"},
      {u"{9999999999999}", u""},
      {u"{1}{1}", u"a.txta.txt"},
  };
  const CQvsStringW a(u"a.txt"), b(u"C:\\x");
  for (const auto& c : two) {
    EXPECT_EQ(Str(qvs_safefmt(c.format, a, b)), c.result) << std::string(qvs_text::CQvsStringA(c.format, 65001).View());
  }
  // Inserted texts are not scanned again; a null text inserts nothing.
  EXPECT_EQ(Str(qvs_safefmt(u"<{1}>", CQvsStringW(u"{1}"))), u"<{1}>");
  EXPECT_EQ(Str(qvs_safefmt(u"<{1}>", static_cast<const char16_t*>(nullptr))), u"<>");
  EXPECT_EQ(Str(qvs_safefmt(u"{1}={2}", u"k", u"v")), u"k=v");
}

TEST(QvsSafeFmt, AtMostOneHundredArguments) {
  std::vector<const char16_t*> args(101, u"x");
  EXPECT_EQ(Str(qvs_text::detail::QvsFillPlaceholders(u"{100}", 100, args.data(), nullptr)), u"x");
  bool ok = true;
  // One argument over the limit gives an empty text and clears ok, although the format uses no
  // placeholder.
  EXPECT_EQ(Str(qvs_text::detail::QvsFillPlaceholders(u"plain", 101, args.data(), &ok)), u"");
  EXPECT_FALSE(ok);
  // No arguments follow the count, so the call has to refuse 101 before it reads any.
  EXPECT_EQ(Str(qvs_text::detail::qvs_safefmt_impl(u"plain", 101)), u"");
  EXPECT_EQ(Str(qvs_text::detail::QvsFillPlaceholders(u"plain", 0, nullptr, &ok)), u"plain");
  EXPECT_TRUE(ok);
}

class Table : public IQvsStringResources {
 public:
  bool FindString(unsigned int id, std::u16string_view* text) override {
    if (id != 7) return false;
    *text = long_;
    return true;
  }
  std::u16string long_ = std::u16string(300, u'r');
};

TEST(QvsSafeFmt, StringResourcesAreCutToTheBuffer) {
  Table table;
  SetQvsStringResources(&table);
  char16_t buf[256];
  // The text has 300 characters, so 255 and the NUL fill the buffer, and the return value counts
  // what was stored.
  EXPECT_EQ(QvsLoadStringResource(7, buf, 256), 255);
  EXPECT_EQ(std::u16string(buf), std::u16string(255, u'r'));
  // A marker that shows that the failed load below writes a terminator and does not leave the old
  // text.
  buf[0] = u'z';
  EXPECT_EQ(QvsLoadStringResource(8, buf, 256), 0);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(QvsLoadStringResource(7, nullptr, 256), 0);
  EXPECT_EQ(QvsLoadStringResource(7, buf, 0), 0);
  SetQvsStringResources(nullptr);
  EXPECT_EQ(QvsLoadStringResource(7, buf, 256), 0);
}

}  // namespace
