// The message-box service: the scripted fake, and the wx boxes answered by pressing buttons.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>

#include <functional>

#include "message_box.h"
#include "ui_test_support.h"

namespace platform::ui {
namespace {

// Sets only the three fields that the tests share. Tests that need a check box or a modeless box
// set those fields on the result.
MessageBoxRequest Box(std::u16string text, std::u16string caption, std::uint32_t style) {
  MessageBoxRequest request;
  request.text = std::move(text);
  request.caption = std::move(caption);
  request.style = style;
  return request;
}

TEST(MessageBoxes, ButtonsAndDefaultsPerStyle) {
  struct Case {
    std::uint32_t style;
    std::vector<int> buttons;
    int defaultResult;
  };
  // The default-button bits pick a position in the button list. With kMbDefButton3 on abort,
  // retry, ignore that is the third, kIdIgnore. A position past the end falls back to the first
  // button, and a style that names no known set (0x7) has no buttons and answers kIdCancel.
  const Case cases[] = {
      {kMbOk, {kIdOk}, kIdOk},
      {kMbOkCancel | kMbDefButton2, {kIdOk, kIdCancel}, kIdCancel},
      {kMbAbortRetryIgnore | kMbDefButton3, {kIdAbort, kIdRetry, kIdIgnore}, kIdIgnore},
      {kMbYesNoCancel | kMbIconQuestion, {kIdYes, kIdNo, kIdCancel}, kIdYes},
      {kMbYesNo | kMbDefButton2, {kIdYes, kIdNo}, kIdNo},
      {kMbYesNo | kMbDefButton4, {kIdYes, kIdNo}, kIdYes},  // out of range: the first
      {kMbRetryCancel, {kIdRetry, kIdCancel}, kIdRetry},
      {0x7, {}, kIdCancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    EXPECT_EQ(MessageBoxButtons(c.style), c.buttons);
    EXPECT_EQ(DefaultButtonResult(c.style), c.defaultResult);
  }
}

TEST(MessageBoxes, ScriptedServiceAnswersAndRecords) {
  // Shared, because the installed service and the test both hold it: the test still reads the
  // records and compares the pointer after the inner block has put the previous service back.
  auto scripted = std::make_shared<ScriptedMessageBoxService>();
  {
    ScopedMessageBoxService installed(scripted);
    ASSERT_EQ(GetMessageBoxService(), scripted);
    // Show and Prompt draw on separate queues. The nullopt queued for Prompt is a scripted answer
    // in its own right, a cancelled prompt, so it does not raise UnscriptedCount.
    scripted->QueueAnswer(kIdNo, true);
    scripted->QueuePromptAnswer(std::nullopt);
    MessageBoxAnswer first = GetMessageBoxService()->Show(Box(u"Save?", u"Warning", kMbYesNo));
    EXPECT_EQ(first.button, kIdNo);
    EXPECT_TRUE(first.checked);
    EXPECT_EQ(GetMessageBoxService()->Prompt({WindowHandle::kNull, u"Rename", u"Name", u"Job 1"}), std::nullopt);
    EXPECT_EQ(scripted->UnscriptedCount(), 0);
    // Unattended: the default button, and the prompt's initial text.
    EXPECT_EQ(GetMessageBoxService()->Show(Box(u"Retry?", u"", kMbRetryCancel | kMbDefButton2)).button,
              kIdCancel);
    EXPECT_EQ(GetMessageBoxService()->Prompt({WindowHandle::kNull, u"Rename", u"Name", u"Job 2"}), u"Job 2");
    EXPECT_EQ(scripted->UnscriptedCount(), 2);
    // Scripted and unattended calls are both recorded, so Boxes holds the two Show calls in the
    // order they were made.
    ASSERT_EQ(scripted->Boxes().size(), 2u);
    EXPECT_EQ(scripted->Boxes()[0].text, u"Save?");
    EXPECT_EQ(scripted->Boxes()[1].style, kMbRetryCancel | kMbDefButton2);
    EXPECT_EQ(scripted->Prompts().at(1).initial, u"Job 2");
    EXPECT_EQ(scripted->PendingAnswers(), 0u);
  }
  EXPECT_NE(GetMessageBoxService(), scripted);  // the previous service is back
  EXPECT_NE(dynamic_cast<WxMessageBoxService*>(GetMessageBoxService().get()), nullptr);
}

// Runs `press` on the modal dialog that the next Show opens.
void WhenModalOpens(std::function<void(wxDialog*)> press) {
  // Must be called before Show. Show blocks in the dialog's own event loop, and that loop runs
  // this queued call once the dialog is up; queued afterwards, it would come too late to press
  // anything.
  wxTheApp->CallAfter([press] {
    for (wxWindow* w : wxTopLevelWindows) {
      auto* dialog = dynamic_cast<wxDialog*>(w);
      // The list also holds frames and modeless dialogs, so the modal test picks out the one that
      // Show is waiting on. The return after the press matters too, since pressing can close the
      // dialog and change the list being walked.
      if (dialog && dialog->IsModal()) {
        press(dialog);
        return;
      }
    }
    ADD_FAILURE() << "no modal dialog open";
  });
}

// Clicks by sending the button's own event, with no mouse or focus involved. The ASSERT only
// leaves this function, so a missing button fails the test but the caller carries on.
void Press(wxDialog* dialog, int wxId) {
  auto* button = dynamic_cast<wxButton*>(dialog->FindWindow(wxId));
  ASSERT_NE(button, nullptr) << wxId;
  wxCommandEvent click(wxEVT_BUTTON, wxId);
  // Names the button as the sender, as a real click would, for handlers that ask the event where
  // it came from.
  click.SetEventObject(button);
  button->ProcessWindowEvent(click);
}

TEST(MessageBoxes, WxBoxesMapTheirButtonsBack) {
  WxMessageBoxService service;
  struct Case {
    std::uint32_t style;
    int wxButton;
    wxString label;  // the button's label, when the style relabels it
    int expected;
  };
  // Abort, retry and ignore borrow the wx Yes, No and Cancel buttons under new labels, so the same
  // wx id means different results by style: wxID_NO is kIdNo for kMbYesNo but kIdRetry for
  // kMbAbortRetryIgnore. The label column checks that the user sees the borrowed meaning.
  const Case cases[] = {
      {kMbOk, wxID_OK, "", kIdOk},
      {kMbOkCancel, wxID_CANCEL, "", kIdCancel},
      {kMbYesNo | kMbIconQuestion, wxID_NO, "", kIdNo},
      {kMbYesNoCancel, wxID_CANCEL, "", kIdCancel},
      {kMbAbortRetryIgnore, wxID_YES, "&Abort", kIdAbort},
      {kMbAbortRetryIgnore, wxID_NO, "&Retry", kIdRetry},
      {kMbAbortRetryIgnore, wxID_CANCEL, "&Ignore", kIdIgnore},
      {kMbRetryCancel, wxID_OK, "&Retry", kIdRetry},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    wxString seenLabel;
    // Capturing by reference works because the call runs inside Show, while seenLabel and c are
    // still alive. The label is read before the press, since the press ends the dialog.
    WhenModalOpens([&](wxDialog* dialog) {
      if (auto* b = dialog->FindWindow(c.wxButton)) seenLabel = b->GetLabel();
      Press(dialog, c.wxButton);
    });
    MessageBoxAnswer answer = service.Show(Box(u"Text", u"Caption", c.style));
    EXPECT_EQ(answer.button, c.expected);
    if (!c.label.empty()) {
      EXPECT_EQ(seenLabel, c.label);
    }
  }

  // The check box's state comes back with the answer.
  WhenModalOpens([](wxDialog* dialog) {
    wxCheckBox* check = nullptr;
    for (wxWindow* child : dialog->GetChildren())
      if (!check) check = dynamic_cast<wxCheckBox*>(child);
    if (!check)  // the check box may sit inside a sizer panel
      for (wxWindow* child : dialog->GetChildren())
        for (wxWindow* inner : child->GetChildren())
          if (!check) check = dynamic_cast<wxCheckBox*>(inner);
    ASSERT_NE(check, nullptr);
    // SetValue sends no check box event, so the answer can only be right if the service reads the
    // state from the control itself.
    check->SetValue(true);
    Press(dialog, wxID_OK);
  });
  MessageBoxRequest request = Box(u"Text", u"Caption", kMbOk);
  request.checkBoxText = u"Do not show this dialog again";
  MessageBoxAnswer answer = service.Show(request);
  EXPECT_EQ(answer.button, kIdOk);
  EXPECT_TRUE(answer.checked);

  // Prompts give the typed text, or nothing when cancelled.
  WhenModalOpens([](wxDialog* dialog) {
    // Setting the text replaces the initial "Kerb 1" as typing over it would, so the prompt must
    // return "Kerb 7".
    for (wxWindow* child : dialog->GetChildren())
      if (auto* edit = dynamic_cast<wxTextCtrl*>(child)) edit->SetValue("Kerb 7");
    Press(dialog, wxID_OK);
  });
  EXPECT_EQ(service.Prompt({WindowHandle::kNull, u"Rename", u"Name", u"Kerb 1"}), u"Kerb 7");
  // Cancelling gives nullopt, which callers can tell apart from an empty text and from the initial
  // text left unchanged.
  WhenModalOpens([](wxDialog* dialog) { Press(dialog, wxID_CANCEL); });
  EXPECT_EQ(service.Prompt({WindowHandle::kNull, u"Rename", u"Name", u"Kerb 1"}), std::nullopt);
}

}  // namespace
}  // namespace platform::ui

namespace platform::ui {
namespace {

TEST(MessageBoxes, ModelessWxBoxReturnsAtOnceAndGoesWithItsButton) {
  WxMessageBoxService service;
  MessageBoxRequest request = Box(u"Copying files", u"Info", kMbOk | kMbIconAsterisk);
  request.modeless = true;
  // Nobody has pressed anything when Show returns, so the answer is kIdCancel although the box has
  // only an OK button.
  EXPECT_EQ(service.Show(request).button, kIdCancel);
  wxDialog* box = nullptr;
  // A destroyed dialog stays in wxTopLevelWindows until it is really deleted, so dialogs left by
  // earlier boxes are passed over by their shown and being-deleted state.
  for (wxWindow* w : wxTopLevelWindows)
    if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsShown() && !d->IsBeingDeleted()) box = d;
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(box->IsModal());
  // The modeless box numbers its buttons as wxID_HIGHEST plus the result id, unlike the modal
  // boxes above, which answer to wxID_OK and its kin.
  Press(box, wxID_HIGHEST + kIdOk);
  // The box goes away only once the event loop has run, so the test pumps until no dialog at all
  // is left in the list.
  ASSERT_TRUE(testing::PumpUntil([] {
    for (wxWindow* w : wxTopLevelWindows)
      if (dynamic_cast<wxDialog*>(w)) return false;
    return true;
  }));
}

}  // namespace
}  // namespace platform::ui
