// The real cross-section chainage dialog, driven through its controls: typed entries come back
// on OK, unreadable ones are refused with a message, Remove takes the selected row, and Cancel
// hands back the list it opened with.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include <cmath>
#include <functional>
#include <memory>

#include "annotation/select_chainages_dlg.h"
#include "message_box.h"
#include "ui_test_support.h"

namespace office {
namespace {

// Returns the first top-level dialog that is running modally. The null result, given while no
// modal loop has begun, is what tells WhenShown to try again.
wxDialog* ModalDialog() {
  for (wxWindow* window : wxTopLevelWindows)
    if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog && dialog->IsModal()) return dialog;
  return nullptr;
}

// Runs `drive` on the dialog once it is shown modally.
void WhenShown(std::function<void(wxDialog&)> drive) {
  // The lambda is queued for the event loop, so WhenShown can be called before DoModal blocks the
  // test; the dialog's own modal loop then runs it. It is mutable because a retry moves `drive` on
  // into the next attempt.
  wxTheApp->CallAfter([drive = std::move(drive)]() mutable {
    if (wxDialog* dialog = ModalDialog()) {
      drive(*dialog);
    } else {
      WhenShown(std::move(drive));
    }
  });
}

void Click(wxDialog& dialog, int id) {
  wxWindow* button = dialog.FindWindow(id);
  ASSERT_NE(button, nullptr) << id;
  // The event goes straight to the button's handler and is processed before Click returns, so the
  // next statement of a test already sees its effect.
  wxCommandEvent event(wxEVT_BUTTON, id);
  event.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(event);
}

void Type(wxDialog& dialog, int id, const char* text) {
  auto* field = dynamic_cast<wxTextCtrl*>(dialog.FindWindow(id));
  // A failed ASSERT in this helper leaves only the helper; the test that called it goes on.
  ASSERT_NE(field, nullptr) << id;
  field->SetValue(text);
}

// Each test runs with the wx selection runner installed and the earlier runner put back
// afterwards. Message boxes go to a scripted service, so a refusal is recorded in `boxes_` and
// does not wait for a user.
class SelectChainagesDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = SetChainageSelectionRunner(std::make_shared<WxChainageSelectionRunner>());
  }
  void TearDown() override { SetChainageSelectionRunner(previous_); }

  std::shared_ptr<platform::ui::ScriptedMessageBoxService> boxes_ =
      std::make_shared<platform::ui::ScriptedMessageBoxService>();
  // Must stay below `boxes_`, which initialises it: members are built in declaration order and
  // destroyed in reverse, so the scope ends while the service is still held here.
  platform::ui::ScopedMessageBoxService scoped_{boxes_};

 private:
  std::shared_ptr<ChainageSelectionRunner> previous_;
};

TEST_F(SelectChainagesDialog, TypedEntriesComeBackOnOk) {
  USelectChainagesDlg dialog(nullptr, 0.0, 500.0, {}, {}, {});
  dialog.GetList() = {{10.0}};
  // Stays -1 if the driving lambda never reaches the list, which the later check for 2 would show.
  int rows = -1;
  WhenShown([&](wxDialog& shown) {
    Type(shown, kChainageFromId, "100");
    Type(shown, kChainageToId, "130");
    // Typed negative on purpose; the entry is expected to come back with step 10.
    Type(shown, kChainageStepId, "-10");
    Click(shown, kChainageAddId);
    // The letter O stands in place of the zeros, so this Add must give one message and no row.
    // Counting rows: 1 at the start, 2 after the range, still 2 here, 3 after the omitted
    // chainage, 2 after Remove.
    Type(shown, kChainageFromId, "1OO");
    Click(shown, kChainageAddId);
    // Nothing is typed into the end field again, so the non-finite end expected below relies on
    // that field being empty by this point.
    Type(shown, kChainageFromId, "20");
    dynamic_cast<wxCheckBox*>(shown.FindWindow(kChainageOmitId))->SetValue(true);
    Click(shown, kChainageAddId);
    auto* list = dynamic_cast<wxListCtrl*>(shown.FindWindow(kChainageListId));
    // Row 0 is the seeded chainage 10. With it gone, the range from 100 to 130 becomes entry 0 and
    // the single chainage 20 becomes entry 1.
    list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    Click(shown, kChainageRemoveId);
    // Read before OK is clicked, while the modal dialog and its list control are still up.
    rows = list->GetItemCount();
    Click(shown, wxID_OK);
  });
  ASSERT_EQ(dialog.DoModal(), platform::ui::kIdOk);
  EXPECT_EQ(rows, 2);
  ASSERT_EQ(dialog.GetList().size(), 2u);
  const kdx::UXSectChainageEntry& range = dialog.GetList()[0];
  EXPECT_EQ(range.m_dFrom, 100.0);
  EXPECT_EQ(range.m_dTo, 130.0);
  EXPECT_EQ(range.m_dStep, 10.0) << "a step is kept positive";
  EXPECT_FALSE(range.m_bOmit);
  const kdx::UXSectChainageEntry& omit = dialog.GetList()[1];
  EXPECT_EQ(omit.m_dFrom, 20.0);
  EXPECT_FALSE(std::isfinite(omit.m_dTo)) << "an empty end makes a single chainage";
  EXPECT_TRUE(omit.m_bOmit);
  ASSERT_EQ(boxes_->Boxes().size(), 1u) << "the unreadable chainage";
  EXPECT_EQ(boxes_->Boxes()[0].text, u"Enter the chainages as numbers.");
}

TEST_F(SelectChainagesDialog, CancelHandsBackTheListItOpenedWith) {
  USelectChainagesDlg dialog(nullptr, 0.0, 500.0, {}, {}, {});
  dialog.GetList() = {{10.0}};
  WhenShown([](wxDialog& shown) {
    // The new row is added before cancelling, so a dialog that kept its edits would return two
    // entries here, not the seeded one.
    Type(shown, kChainageFromId, "300");
    Click(shown, kChainageAddId);
    Click(shown, wxID_CANCEL);
  });
  EXPECT_EQ(dialog.DoModal(), platform::ui::kIdCancel);
  ASSERT_EQ(dialog.GetList().size(), 1u);
  EXPECT_EQ(dialog.GetList()[0].m_dFrom, 10.0);
}

}  // namespace
}  // namespace office
