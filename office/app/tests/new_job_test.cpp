// File New's dialogs as real wx dialogs: the project wizard's pages going into the job, the
// new-project choice, and the open dialog's job preview panel.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/settings.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "framework_strings.h"
#include "job_details_wizard.h"
#include "kdrx_doc.h"
#include "message_box.h"
#include "modal_dialog.h"
#include "new_job_data_dlg.h"
#include "new_job_steps.h"
#include "open_file_preview_dialog.h"
#include "resources.h"
#include "testsupport.h"
#include "ui_test_support.h"
#include "utf.h"

namespace office {
namespace {

namespace fs = std::filesystem;
using platform::text::U16;
using platform::text::U8;

// Answers the dialogs shown, in order, with the steps queued; a dialog beyond them fails the test.
class DialogScript {
 public:
  // The hook takes the place of showing the dialog: whatever the step returns becomes the dialog's
  // result, and nothing appears on screen unless the step itself calls ShowModal. It captures
  // this, so the script has to stay where it was built until the destructor puts the previous hook
  // back.
  DialogScript() {
    previous_ = kdxutils::SetModalDialogHook([this](wxDialog& dialog) {
      titles_.push_back(U16(dialog.GetTitle().utf8_string()));
      // Cancel lets the code under test run on to its end after the failure is recorded, instead
      // of waiting for an answer nobody gives.
      if (steps_.empty()) {
        ADD_FAILURE() << "unexpected dialog " << dialog.GetTitle();
        return static_cast<int>(wxID_CANCEL);
      }
      // Taken off the queue before it runs, so a dialog opened from inside a step would get the
      // next step and not this one again.
      auto step = std::move(steps_.front());
      steps_.pop_front();
      return step(dialog);
    });
  }
  // Scripts can be nested as long as they end in reverse order, since each one restores the hook
  // it found.
  ~DialogScript() { kdxutils::SetModalDialogHook(previous_); }
  void Then(std::function<int(wxDialog&)> step) { steps_.push_back(std::move(step)); }
  const std::vector<std::u16string>& Titles() const { return titles_; }
  std::size_t Left() const { return steps_.size(); }

 private:
  kdxutils::ModalDialogHook previous_;
  std::deque<std::function<int(wxDialog&)>> steps_;
  std::vector<std::u16string> titles_;
};

// Null when the dialog has no text control under that name; the steps use the result unchecked, so
// a page's control names are part of what these tests rely on.
wxTextCtrl* Text(wxDialog& dialog, const char* name) {
  return dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowByName(name, &dialog));
}
wxChoice* Units(wxDialog& dialog) { return dynamic_cast<wxChoice*>(wxWindow::FindWindowByName("lengthUnit", &dialog)); }

class NewJob : public ::testing::Test {
 protected:
  void SetUp() override {
    job_ = new KdrxDoc;
    ASSERT_TRUE(job_->OnNewDocument());
    // Cleared so that a modified job at the end of a test can only come from the wizard.
    job_->SetModifiedFlag(false);
  }
  void TearDown() override {
    // With this flag set, closing the document also deletes it, as in MFC; job_ must not be used
    // afterwards.
    job_->m_bAutoDelete = true;
    job_->OnCloseDocument();
  }
  KdrxDoc* job_ = nullptr;
};

// The pages run as details, units, Back, details, units. The first round leaves "First try" and
// international feet, the second must show both again and then replace them with "Bypass" and US
// survey feet, which are the values the job ends up with.
TEST_F(NewJob, BackOnTheUnitPageRunsBothPagesAgainAndEveryPageGoesIntoTheJob) {
  DialogScript script;
  script.Then([](wxDialog& d) {
    Text(d, "description")->SetValue("First try");
    return static_cast<int>(wxID_OK);
  });
  script.Then([](wxDialog& d) {
    Units(d)->SetSelection(kdx::kInternationalFeet);
    return kdx::UPPJobDetailsUnitSetWizard::kBack;
  });
  // These locals are filled by steps that run only inside RunJobDetailsWizard below, so they are
  // checked after it returns.
  std::u16string shownAgain;
  int unitShownAgain = -1;
  script.Then([&](wxDialog& d) {
    shownAgain = U16(Text(d, "description")->GetValue().utf8_string());
    Text(d, "description")->SetValue("Bypass");
    Text(d, "company")->SetValue("Survey Co");
    return static_cast<int>(wxID_OK);
  });
  script.Then([&](wxDialog& d) {
    // Read before the new selection is made, otherwise it would only show the value set here.
    unitShownAgain = Units(d)->GetSelection();
    Units(d)->SetSelection(kdx::kUsSurveyFeet);
    return static_cast<int>(wxID_OK);
  });
  EXPECT_TRUE(RunJobDetailsWizard(*job_));
  EXPECT_EQ(script.Left(), 0u);
  // Four titles prove that Back returns to the details page rather than just showing the units
  // again.
  EXPECT_EQ(script.Titles(), (std::vector<std::u16string>{u"Job Details", u"Units", u"Job Details", u"Units"}));
  EXPECT_EQ(shownAgain, u"First try");
  EXPECT_EQ(unitShownAgain, kdx::kInternationalFeet);
  kdx::UJobDetailsData details;
  job_->GetJobDetails(details);
  EXPECT_EQ(details.GetDescription(), u"Bypass");
  EXPECT_EQ(details.Get(kdx::UPPJobDetailsWizard::kCompany), u"Survey Co");
  EXPECT_EQ(job_->GetJobSettings().m_nLengthUnit, kdx::kUsSurveyFeet);
  EXPECT_TRUE(job_->IsModified());
}

TEST_F(NewJob, ACancelledPageEndsTheWizardKeepingWhatEarlierPagesTook) {
  DialogScript script;
  script.Then([](wxDialog& d) {
    Text(d, "description")->SetValue("Kept");
    return static_cast<int>(wxID_OK);
  });
  script.Then([](wxDialog& d) {
    // Selected but then cancelled: the job must still report metres, while the description
    // confirmed on the page before is kept.
    Units(d)->SetSelection(kdx::kUsSurveyFeet);
    return static_cast<int>(wxID_CANCEL);
  });
  EXPECT_FALSE(RunJobDetailsWizard(*job_));
  kdx::UJobDetailsData details;
  job_->GetJobDetails(details);
  EXPECT_EQ(details.GetDescription(), u"Kept");
  EXPECT_EQ(job_->GetJobSettings().m_nLengthUnit, kdx::kMetres);

  // Installed on top of the first script, whose steps are used up. Cancelling the very first page
  // must end the wizard without the units page, hence a single title.
  DialogScript first;
  first.Then([](wxDialog&) { return static_cast<int>(wxID_CANCEL); });
  EXPECT_FALSE(RunJobDetailsWizard(*job_));
  EXPECT_EQ(first.Titles().size(), 1u);
}

TEST(NewProjectChoice, ButtonsEndTheDialogWithTheirIdsAndTheToolsLabelFollowsTheOption) {
  for (int button : {kNewJobImport, kNewJobTools, kNewJobBlank, kNewJobManualEntry}) {
    std::u16string label;
    // The lambda holds references to this round's locals, which is why the previous hook is
    // restored before the round ends.
    kdxutils::ModalDialogHook previous = kdxutils::SetModalDialogHook([&](wxDialog& dialog) {
      label = U16(dialog.FindWindow(kNewJobToolsLabel)->GetLabel().utf8_string());
      // Shown for real; the button is pressed once the dialog runs.
      dialog.CallAfter([&dialog, button] {
        // A made-up click sent to the button's own handler; as a command event it travels up to
        // the dialog just as a real one would. It is queued with CallAfter, so it arrives only
        // once ShowModal runs its loop.
        wxCommandEvent click(wxEVT_BUTTON, button);
        click.SetEventObject(dialog.FindWindow(button));
        dialog.FindWindow(button)->GetEventHandler()->ProcessEvent(click);
      });
      return dialog.ShowModal();
    });
    UNewJobDataDlg dialog;
    dialog.SetShowTools(1);
    EXPECT_EQ(dialog.DoModal(), button);
    EXPECT_EQ(label, u"Halcyra Tools");
    kdxutils::SetModalDialogHook(previous);
  }
  DialogScript script;
  script.Then([](wxDialog& d) {
    EXPECT_EQ(U16(d.FindWindow(kNewJobToolsLabel)->GetLabel().utf8_string()), u"Import and Edit Raw Data");
    return static_cast<int>(wxID_CANCEL);  // Esc or the close box
  });
  script.Then([](wxDialog&) { return static_cast<int>(wxID_OK); });  // Enter without a default button
  // One dialog object is run twice. wx's own Cancel and OK results come back as the platform's
  // ids, whereas the four buttons' ids above come back unchanged.
  UNewJobDataDlg plain;
  EXPECT_EQ(plain.DoModal(), platform::ui::kIdCancel);
  EXPECT_EQ(plain.DoModal(), platform::ui::kIdOk);
  EXPECT_EQ(script.Titles().front(), u"Create a New Project");
}

// The picture a button should carry: the resource file's picture with its light grey in the
// button face colour.
wxImage ExpectedPicture(const std::string& file) {
  // wx registers no XPM handler by itself; the check keeps repeated calls from adding another one.
  // wxImage owns the handler from then on.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_XPM)) wxImage::AddHandler(new wxXPMHandler);
  wxImage image;
  EXPECT_TRUE(image.LoadFile(std::string(OFFICE_RESOURCES "/images/") + file, wxBITMAP_TYPE_XPM)) << file;
  const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
  // Only pixels of exactly this grey change. The face colour is asked from the system, so the
  // comparison follows the current theme.
  image.Replace(0xC0, 0xC0, 0xC0, face.Red(), face.Green(), face.Blue());
  return image;
}

bool SamePixels(const wxImage& a, const wxImage& b) {
  // Validity and size are compared first because the byte comparison reads three bytes per pixel
  // from both images: a 2 by 2 picture is 12 bytes. Masks and alpha are not compared.
  return a.IsOk() && b.IsOk() && a.GetSize() == b.GetSize() &&
         std::equal(a.GetData(), a.GetData() + 3 * a.GetWidth() * a.GetHeight(), b.GetData());
}

// The four buttons' pictures while the dialog is shown for real (invalid images for plain buttons).
std::map<int, wxImage> ShownPictures(int showTools) {
  // Filled from inside the running dialog, after the buttons have been built and shown, and copied
  // out as images because the buttons do not outlive the call.
  std::map<int, wxImage> pictures;
  kdxutils::ModalDialogHook previous = kdxutils::SetModalDialogHook([&](wxDialog& dialog) {
    dialog.CallAfter([&dialog, &pictures] {
      for (int id : {kNewJobImport, kNewJobTools, kNewJobManualEntry, kNewJobBlank}) {
        auto* button = dynamic_cast<wxButton*>(dialog.FindWindow(id));
        // A plain button still gets an entry, with an invalid image, so the caller can tell "no
        // picture" from "never looked at".
        pictures[id] = button && button->GetBitmap().IsOk() ? button->GetBitmap().ConvertToImage() : wxImage();
      }
      // Without this ShowModal would wait for a user.
      dialog.EndModal(wxID_CANCEL);
    });
    return dialog.ShowModal();
  });
  UNewJobDataDlg dialog;
  dialog.SetShowTools(showTools);
  EXPECT_EQ(dialog.DoModal(), platform::ui::kIdCancel);
  kdxutils::SetModalDialogHook(previous);
  return pictures;
}

TEST(NewProjectChoice, EachButtonShowsItsPictureAndTheToolsOptionSwapsTheSecond) {
  // The resources and the module name have to be in place before a dialog is built, since the
  // buttons' pictures are found through them.
  ASSERT_EQ(platform::ui::ResourceStore::Global().LoadFile(OFFICE_RESOURCES "/HalcyraOffice.res.xml"),
            platform::kErrorSuccess);
  platform::framework::AfxSetResourceModule(u"HalcyraOffice");
  for (int tools : {0, 1}) {
    SCOPED_TRACE(tools);
    const std::map<int, wxImage> shown = ShownPictures(tools);
    const std::pair<int, std::string> expected[] = {
        {kNewJobImport, "new_job_import.xpm"},
        {kNewJobTools, tools ? "new_job_tools.xpm" : "new_job_raw_data.xpm"},
        {kNewJobManualEntry, "new_job_manual_entry.xpm"},
        {kNewJobBlank, "new_job_blank.xpm"}};
    for (const auto& [id, file] : expected) {
      // Checked first because at() would throw on a missing id instead of failing with a message.
      ASSERT_EQ(shown.count(id), 1u) << id;
      EXPECT_TRUE(SamePixels(shown.at(id), ExpectedPicture(file))) << id << " should show " << file;
    }
  }
  // Without the program's pictures the buttons stay plain, and the dialog still works.
  platform::framework::AfxSetResourceModule(u"NoSuchModule");
  for (const auto& [id, picture] : ShownPictures(1)) EXPECT_FALSE(picture.IsOk()) << id;
  // The module name is shared by the whole process, so the made-up one must not stay behind for
  // later tests.
  platform::framework::AfxSetResourceModule(u"");
}

TEST(OpenFilePreview, ThePanelShowsTheSelectedJobsPictureAndDescription) {
  testsupport::TempDir dir;
  const fs::path job = dir.path() / "Deck.rvp";
  {
    // The job is saved and closed within this block, so the panel later reads a finished file that
    // no open document holds.
    auto* doc = new KdrxDoc;
    ASSERT_TRUE(doc->OnNewDocument());
    kdx::UJobDetailsData details;
    details.SetDescription(u"Bridge deck");
    doc->UpdateJobDetails(details);
    auto boxes = std::make_shared<platform::ui::ScriptedMessageBoxService>();
    platform::ui::ScopedMessageBoxService scoped(boxes);
    ASSERT_TRUE(doc->DoSave(U16(job.string()).c_str(), true));
    doc->m_bAutoDelete = true;
    doc->OnCloseDocument();
  }
  testsupport::WriteFile(dir.path() / "notes.txt", "no job");
  auto* frame = new wxFrame(nullptr, wxID_ANY, "preview");
  std::u16string selected;
  // The panel asks for the selection through this callback, so a case only has to change the
  // string. It is captured by reference and must outlive the panel.
  wxWindow* panel = UOpenFilePreviewDialog::MakePreviewPanel(frame, [&] { return selected; });
  auto* picture = dynamic_cast<wxStaticBitmap*>(panel->FindWindow(1002));
  auto* details = dynamic_cast<wxStaticText*>(panel->FindWindow(1003));
  ASSERT_TRUE(picture && details);
  const struct {
    fs::path path;
    bool picture;
    const char* description;
  } cases[] = {{job, true, "Bridge deck"},
               {dir.path() / "notes.txt", false, ""},
               {job, true, "Bridge deck"},
               {dir.path() / "missing.rvp", false, ""}};
  // The job comes twice with a plain text file between: the panel has to clear itself for a file
  // that is no job and fill again afterwards. The missing file at the end must clear it as well.
  for (const auto& c : cases) {
    selected = U16(c.path.string());
    // Sends the update event that wx would otherwise send in idle time, so the panel catches up
    // before the checks.
    panel->UpdateWindowUI();
    EXPECT_EQ(picture->GetBitmap().IsOk(), c.picture) << c.path;
    EXPECT_EQ(details->GetLabel().utf8_string(), c.description) << c.path;
  }
  // Destroy only schedules the frame's deletion; pumping events lets it happen while the string
  // the panel refers to still exists.
  frame->Destroy();
  platform::ui::testing::PumpFor(std::chrono::milliseconds(20));
}

}  // namespace
}  // namespace office
