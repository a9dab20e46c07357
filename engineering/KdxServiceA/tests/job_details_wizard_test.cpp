// The project wizard's pages as real dialogs, filled and ended through the modal hook.
#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>

#include "job_details_wizard.h"
#include "modal_dialog.h"
#include "ui_test_support.h"
#include "utf.h"

namespace kdx {
namespace {

// Installs a modal hook for one scope and puts the previous one back at its end. The hooks capture
// test locals by reference, so they must not stay installed after an early return from a failed
// ASSERT.
class ScopedHook {
 public:
  explicit ScopedHook(kdxutils::ModalDialogHook hook) : previous_(kdxutils::SetModalDialogHook(std::move(hook))) {}
  ~ScopedHook() { kdxutils::SetModalDialogHook(previous_); }

 private:
  kdxutils::ModalDialogHook previous_;
};

// Looks up a control by its window name inside the dialog. The dynamic_cast makes a control of the
// wrong type fail the expectation just as a missing one does.
template <class T>
T* Find(wxDialog& dialog, const char* name) {
  T* control = dynamic_cast<T*>(wxWindow::FindWindowByName(name, &dialog));
  EXPECT_NE(control, nullptr) << name;
  return control;
}

TEST(JobDetailsWizard, TheDetailsPageShowsAndTakesWhatWasEntered) {
  UJobDetailsData details;
  details.SetDescription(u"Old road");
  details.Set(UPPJobDetailsWizard::kCompany, u"Survey Co");
  // Field 20 isn't touched by the hook; its value must come through the page unchanged.
  details.Set(20, u"kept");
  std::u16string shown;
  ScopedHook hook([&](wxDialog& dialog) {
    shown = platform::text::U16(Find<wxTextCtrl>(dialog, "description")->GetValue().utf8_string());
    // The bytes c3 a9 are the UTF-8 form of U+00E9, so a page that converted byte by byte would
    // fail the comparison below.
    Find<wxTextCtrl>(dialog, "description")->SetValue(wxString::FromUTF8("Bypass \xc3\xa9tape 2"));
    Find<wxTextCtrl>(dialog, "surveyor")->SetValue("J. Doe");
    return static_cast<int>(wxID_OK);
  });
  UPPJobDetailsWizard page(details);
  ASSERT_EQ(page.DoModal(), kWizardOk);
  EXPECT_EQ(shown, u"Old road");
  EXPECT_EQ(page.GetData().GetDescription(), u"Bypass \u00e9tape 2");
  EXPECT_EQ(page.GetData().Get(UPPJobDetailsWizard::kCompany), u"Survey Co");
  EXPECT_EQ(page.GetData().Get(UPPJobDetailsWizard::kSurveyor), u"J. Doe");
  EXPECT_EQ(page.GetData().Get(20), u"kept");
}

// The hook edits the field before it cancels, so a page that wrote back without checking the
// result would be caught.
TEST(JobDetailsWizard, CancelKeepsTheDataAsItWas) {
  UJobDetailsData details;
  details.SetDescription(u"Old road");
  ScopedHook hook([](wxDialog& dialog) {
    Find<wxTextCtrl>(dialog, "description")->SetValue("changed");
    return static_cast<int>(wxID_CANCEL);
  });
  UPPJobDetailsWizard page(details);
  EXPECT_EQ(page.DoModal(), kWizardCancel);
  EXPECT_EQ(page.GetData().GetDescription(), u"Old road");
}

// Back answers kWizardOk and keeps the newly chosen unit, just as Finish does; IsBack is what
// separates them. Cancel must leave the unit at international feet.
TEST(JobDetailsWizard, TheUnitPageFinishesGoesBackOrCancels) {
  const struct {
    int result;
    int answer;
    bool back;
    int16_t unit;
  } cases[] = {
      {wxID_OK, kWizardOk, false, kUsSurveyFeet},
      {UPPJobDetailsUnitSetWizard::kBack, kWizardOk, true, kUsSurveyFeet},
      {wxID_CANCEL, kWizardCancel, false, kInternationalFeet},
  };
  for (const auto& c : cases) {
    UJobSettings settings;
    settings.m_nLengthUnit = kInternationalFeet;
    int shown = -1;
    ScopedHook hook([&](wxDialog& dialog) {
      auto* unit = Find<wxChoice>(dialog, "lengthUnit");
      shown = unit->GetSelection();
      // The unit constants double as indexes into the choice, for setting it here and for checking
      // what was shown.
      unit->SetSelection(kUsSurveyFeet);
      return c.result;
    });
    UPPJobDetailsUnitSetWizard page(settings);
    EXPECT_EQ(page.DoModal(), c.answer) << c.result;
    EXPECT_EQ(shown, kInternationalFeet);
    EXPECT_EQ(page.IsBack(), c.back) << c.result;
    EXPECT_EQ(page.GetData().m_nLengthUnit, c.unit) << c.result;
  }
}

}  // namespace
}  // namespace kdx
