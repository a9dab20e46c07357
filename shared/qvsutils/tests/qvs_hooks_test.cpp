/*
 * Checks the process-wide reporter and translator hooks with their defaults and then with test
 * objects installed. The setters are given pointers to objects on the test's stack, so they must
 * be cleared with null before the test returns. Clearing also brings back the defaults that the
 * first test relies on.
 */
#include "qvs_hooks.h"

#include <gtest/gtest.h>

#include <string>

#include "qvs_xlate.h"

using qvs_text::CQvsStringW;

namespace {

TEST(QvsHooks, DefaultsShowNothingAndAnswerYes) {
  IQvsMessageReporter* reporter = GetQvsMessageReporter();
  ASSERT_NE(reporter, nullptr);
  EXPECT_EQ(reporter->ShowWarning(u"w"), 1);
  EXPECT_EQ(reporter->AskYesNo(u"q", 0x10000), 6);
  EXPECT_EQ(reporter->ShowInfo(u"i"), 1);
  EXPECT_EQ(reporter->ShowError(u"e"), 1);
  EXPECT_EQ(std::u16string(reporter->PassText(u"text").View()), u"text");
  EXPECT_EQ(std::u16string(GetQvsTextTranslator()->Translate(u"Cancel").View()), u"Cancel");
  // Null text yields an empty string.
  EXPECT_TRUE(GetQvsTextTranslator()->Translate(nullptr).IsEmpty());
  EXPECT_EQ(GetQvsWaitCursorHook(), nullptr);
}

// A reporter as the dialog kit installs one: ShowError reaches its ShowWarning.
class CountingReporter : public IQvsMessageReporter {
 public:
  int ShowWarning(const char16_t* text) override {
    last = text;
    ++warnings;
    // The value differs from the default answer of 1, so a result of 2 proves that ShowError ended
    // here.
    return 2;
  }
  std::u16string last;
  int warnings = 0;
};

class XlateTranslator : public IQvsTextTranslator {
 public:
  CQvsStringW Translate(const char16_t* text) override { return Xlate(text); }
};

TEST(QvsHooks, InstalledObjectsServeUntilCleared) {
  CountingReporter reporter;
  XlateTranslator translator;
  SetQvsMessageReporter(&reporter);
  SetQvsTextTranslator(&translator);
  EXPECT_EQ(GetQvsMessageReporter()->ShowError(u"disk full"), 2);
  EXPECT_EQ(reporter.last, u"disk full");
  EXPECT_EQ(GetQvsMessageReporter()->AskYesNo(u"q", 0), 6);  // not overridden: the default answer
  // Xlate drops the text from "@@" on. The default translator, back in place below, leaves it
  // whole.
  EXPECT_EQ(std::u16string(GetQvsTextTranslator()->Translate(u"Open@@menu").View()), u"Open");
  SetQvsMessageReporter(nullptr);
  SetQvsTextTranslator(nullptr);
  EXPECT_NE(GetQvsMessageReporter(), &reporter);
  EXPECT_EQ(GetQvsMessageReporter()->ShowError(u"x"), 1);
  EXPECT_EQ(reporter.warnings, 1);
  EXPECT_EQ(std::u16string(GetQvsTextTranslator()->Translate(u"Open@@menu").View()), u"Open@@menu");
}

}  // namespace
