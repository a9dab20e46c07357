// The kit's message box entries and the reporter bridge, answered by a scripted service.
#include <gtest/gtest.h>
#include <wx/frame.h>

#include "message_box.h"
#include "qvs_hooks.h"
#include "qvs_message_box.h"
#include "ui_test_support.h"
#include "wx_window.h"

namespace {

using namespace platform::ui;

// Knows just two phrases and returns other text unchanged, so a caption such as "Info" can be
// compared as written while a default caption shows whether the translator was asked.
class Translator : public IQvsTextTranslator {
 public:
  qvs_text::CQvsStringW Translate(const char16_t* text) override {
    // Building a std::u16string from a null pointer is undefined, so null is compared as empty
    // text; the fallback return still hands on the original pointer.
    std::u16string t = text ? text : u"";
    if (t == u"Warning!") return qvs_text::CQvsStringW(u"Warnung!");
    if (t == u"Do not show this dialog again") return qvs_text::CQvsStringW(u"Nicht mehr anzeigen");
    return qvs_text::CQvsStringW(text);
  }
};

class QvsMessageBoxTest : public ::testing::Test {
 protected:
  // Must stay declared before installed_, which is built from it: members are initialized in
  // declaration order. Each test gets a new fixture, and with it a new service object with its own
  // queue and record of boxes.
  std::shared_ptr<ScriptedMessageBoxService> scripted_ = std::make_shared<ScriptedMessageBoxService>();
  ScopedMessageBoxService installed_{scripted_};
};

TEST_F(QvsMessageBoxTest, BoxWithOptionsOverItsParent) {
  Translator translator;
  // Kept so it can be put back at the end: translator is a local, and the kit must not hold its
  // address once the test returns.
  IQvsTextTranslator* bridge = GetQvsTextTranslator();
  SetQvsTextTranslator(&translator);
  auto* frame = new wxFrame(nullptr, wxID_ANY, "main");
  WindowHandle parent = HandleOf(frame);

  // The second argument is the check box state that comes back with the answer; it reaches
  // dontShow through the pointer in options.
  scripted_->QueueAnswer(kIdNo, true);
  bool dontShow = false;
  QvsMsgBoxParams options(0, false, false, -1, false, false, &dontShow);
  EXPECT_EQ(QvsMessageBoxEx(parent, u"Overwrite?", nullptr, kMbYesNo | kMbIconQuestion, options), kIdNo);
  EXPECT_TRUE(dontShow);
  scripted_->QueueAnswer(kIdOk);
  EXPECT_EQ(QvsMessageBoxEx(parent, u"Done", u"", kMbOk), kIdOk);
  scripted_->QueueAnswer(kIdOk);
  QvsMsgBoxParams modeless(0, false, false, -1, true);
  // The modeless call returns kIdCancel even though kIdOk was queued, yet the box is still
  // recorded as the third entry.
  EXPECT_EQ(QvsMessageBoxEx(WindowHandle::kNull, u"Copying", u"Info", kMbOk, modeless), kIdCancel);

  auto boxes = scripted_->Boxes();
  // Fatal on a mismatch, because the lines below index the vector without a bounds check.
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].owner, parent);
  EXPECT_EQ(boxes[0].caption, u"Warnung!");  // an empty or null caption is the translated "Warning!"
  EXPECT_EQ(boxes[0].checkBoxText, u"Nicht mehr anzeigen");
  EXPECT_EQ(boxes[0].style, kMbYesNo | kMbIconQuestion);
  EXPECT_EQ(boxes[1].caption, u"Warnung!");
  EXPECT_TRUE(boxes[1].checkBoxText.empty());
  EXPECT_TRUE(boxes[2].modeless);
  EXPECT_EQ(boxes[2].caption, u"Info");
  SetQvsTextTranslator(bridge);
  frame->Destroy();
}

TEST_F(QvsMessageBoxTest, BridgeReportsThroughTheKitsBoxes) {
  IQvsMessageReporter* reporter = GetQvsMessageReporter();
  scripted_->QueueAnswer(kIdOk);
  EXPECT_EQ(reporter->ShowWarning(u"Disk almost full"), kIdOk);
  scripted_->QueueAnswer(kIdYes);
  // The flag 1u << 16 must arrive as kMbDefButton2 in the recorded style; the later call with 0
  // must leave that bit out.
  EXPECT_EQ(reporter->AskYesNo(u"Continue?", 1u << 16), kIdYes);
  scripted_->QueueAnswer(kIdCancel);  // whatever else comes back counts as No
  EXPECT_EQ(reporter->AskYesNo(u"Continue?", 0), kIdNo);
  scripted_->QueueAnswer(kIdOk);
  EXPECT_EQ(reporter->ShowInfo(u"Installed"), kIdOk);
  scripted_->QueueAnswer(kIdOk);
  EXPECT_EQ(reporter->ShowError(u"Failed"), kIdOk);
  EXPECT_EQ(std::u16string(reporter->PassText(u"as is").c_str()), u"as is");

  auto boxes = scripted_->Boxes();
  // Six reporter calls but five boxes: PassText only returns its text.
  ASSERT_EQ(boxes.size(), 5u);
  EXPECT_EQ(boxes[0].caption, u"Warning");
  EXPECT_EQ(boxes[0].style, kMbOk | kMbIconExclamation);
  EXPECT_EQ(boxes[1].style, kMbYesNo | kMbIconQuestion | kMbDefButton2);
  EXPECT_EQ(boxes[2].style, kMbYesNo | kMbIconQuestion);
  EXPECT_EQ(boxes[3].caption, u"Info");
  EXPECT_EQ(boxes[3].style, kMbOk | kMbIconAsterisk);
  EXPECT_EQ(boxes[4].caption, u"Warning");  // errors are shown as warnings
  EXPECT_EQ(boxes[4].text, u"Failed");
  EXPECT_EQ(scripted_->UnscriptedCount(), 0);
}

TEST_F(QvsMessageBoxTest, DefaultCaptionFollowsATranslationLoadedLater) {
  IQvsTextTranslator* bridge = GetQvsTextTranslator();
  SetQvsTextTranslator(nullptr);  // no translation yet: the English caption
  scripted_->QueueAnswer(kIdOk);
  QvsMessageBoxEx(WindowHandle::kNull, u"First", nullptr, kMbOk);
  scripted_->QueueAnswer(kIdOk);
  QvsMessageBoxToActive(u"First", nullptr, kMbOk);
  Translator translator;
  // Installed between the two pairs of calls: boxes 0 and 1 keep the English caption and 2 and 3
  // get the German one, so neither entry may hold on to the caption it used first.
  SetQvsTextTranslator(&translator);
  scripted_->QueueAnswer(kIdOk);
  QvsMessageBoxEx(WindowHandle::kNull, u"Second", nullptr, kMbOk);
  scripted_->QueueAnswer(kIdOk);
  QvsMessageBoxToActive(u"Second", u"", kMbOk);
  SetQvsTextTranslator(bridge);

  auto boxes = scripted_->Boxes();
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[0].caption, u"Warning!");
  EXPECT_EQ(boxes[1].caption, u"Warning!");
  EXPECT_EQ(boxes[2].caption, u"Warnung!");
  EXPECT_EQ(boxes[3].caption, u"Warnung!");
}

TEST_F(QvsMessageBoxTest, ToActiveUsesTheDefaults) {
  // Nothing is queued here, so the style decides: the second button of OK/Cancel is Cancel, hence
  // kIdCancel.
  EXPECT_EQ(QvsMessageBoxToActive(u"Proceed?", u"Question", kMbOkCancel | kMbDefButton2), kIdCancel);
  EXPECT_EQ(scripted_->UnscriptedCount(), 1);  // unattended: the default button
  EXPECT_EQ(scripted_->Boxes().at(0).owner, WindowHandle::kNull);
}

}  // namespace
