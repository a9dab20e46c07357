// Opening jobs by name and File New with real windows: the job shown in a survey view of the main
// window gets the display-group values on its survey settings, and a machine-control file becomes
// a new job that imports it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <wx/defs.h>
#include <wx/window.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework_strings.h"
#include "job_services.h"
#include "kdrx_doc.h"
#include "kdx_settings.h"
#include "kdx_win_app.h"
#include "kestrad_app.h"
#include "message_box.h"
#include "modal_dialog.h"
#include "recorder.h"
#include "resources.h"
#include "survey_doc.h"
#include "survey_view.h"
#include "testsupport.h"
#include "ui_test_support.h"
#include "utf.h"
#include "uview.h"

namespace office {
namespace {

namespace fw = platform::framework;
using platform::text::U16;

class OpenByName : public ::testing::Test {
 protected:
  void SetUp() override {
    kdxutils::CViewPane::m_ViewPanes.clear();
    ASSERT_EQ(platform::ui::ResourceStore::Global().LoadFile(OFFICE_RESOURCES "/HalcyraOffice.res.xml"),
              platform::kErrorSuccess);
    fw::AfxSetResourceModule(u"HalcyraOffice");
    app_.RegisterTemplates();
    main_ = new kdxutils::UXTPMDIFrameWnd;
    ASSERT_TRUE(main_->LoadFrame(27000));
    app_.m_pMainWnd = main_;
    main_->GetWxWindow()->SetClientSize(1000, 800);
    kdx::CallRecorder::Instance().Reset();
    // No dialog may come up: the frame stays hidden, so File New asks nothing.
    previousHook_ = kdxutils::SetModalDialogHook([](wxDialog&) {
      ADD_FAILURE() << "a dialog came up";
      return static_cast<int>(wxID_CANCEL);
    });
  }
  void TearDown() override {
    kdxutils::SetModalDialogHook(previousHook_);
    if (app_.m_pMainWnd) app_.m_pMainWnd->DestroyWindow();
    platform::ui::testing::PumpFor(std::chrono::milliseconds(50));
    fw::AfxSetResourceModule(u"");
    kdxutils::CViewPane::m_ViewPanes.clear();
    kdx::CallRecorder::Instance().Reset();
  }

  // A saved job of that name in the test's folder.
  std::u16string SavedJob(const std::string& name) {
    const std::u16string path = U16((dir_.path() / name).string());
    auto* doc = new KdrxDoc;
    EXPECT_TRUE(doc->OnNewDocument());
    EXPECT_TRUE(doc->DoSave(path.c_str(), true));
    doc->m_bAutoDelete = true;
    doc->OnCloseDocument();
    return path;
  }
  static std::vector<std::vector<std::u16string>> ArgsOf(std::string_view function) {
    std::vector<std::vector<std::u16string>> args;
    for (const auto& call : kdx::CallRecorder::Instance().CallsOf(function)) args.push_back(call.args);
    return args;
  }
  static std::vector<std::string> SettingsCalls() {
    std::vector<std::string> names;
    for (const auto& call : kdx::CallRecorder::Instance().Calls())
      if (call.function.rfind("USurveySettings::SetDisplayGroup", 0) == 0)
        names.push_back(call.function + "(" + platform::text::U8(call.args.at(0)) + ")");
    return names;
  }

  testsupport::TempDir dir_;
  std::shared_ptr<platform::ui::ScriptedMessageBoxService> boxes_ =
      std::make_shared<platform::ui::ScriptedMessageBoxService>();
  platform::ui::ScopedMessageBoxService boxScope_{boxes_};
  CKestradApp app_;
  kdxutils::UXTPMDIFrameWnd* main_ = nullptr;
  kdxutils::ModalDialogHook previousHook_;
};

const std::vector<std::string> kOthersShownOff = {"USurveySettings::SetDisplayGroupLayerOthers(1)",
                                                  "USurveySettings::SetDisplayGroupLayerOthersOn(0)"};

TEST_F(OpenByName, AnOpenedJobShowsOtherLayersAsAGroupSwitchedOffAndAFailedOpenLeavesTheShownJobAlone) {
  const std::u16string path = SavedJob("site.rvp");
  kdx::CallRecorder::Instance().Reset();
  fw::CDocument* doc = app_.OpenDocumentFile(path);
  ASSERT_NE(doc, nullptr);
  const ActiveJob active = FindActiveJob();
  ASSERT_TRUE(active.view && active.survey);
  EXPECT_EQ(active.view->GetDocument(), doc);
  EXPECT_TRUE(active.survey->GetSurveySettings().GetDisplayGroupLayerOthers());
  EXPECT_FALSE(active.survey->GetSurveySettings().GetDisplayGroupLayerOthersOn());
  EXPECT_EQ(SettingsCalls(), kOthersShownOff);
  EXPECT_FALSE(app_.m_bOpeningDocument);

  // The user switches the group on; a file that does not open changes nothing of the shown job.
  active.survey->GetSurveySettings().SetDisplayGroupLayerOthersOn(true);
  kdx::CallRecorder::Instance().Reset();
  EXPECT_EQ(app_.OpenDocumentFile(U16((dir_.path() / "missing.rvp").string())), nullptr);
  EXPECT_FALSE(boxes_->Boxes().empty()) << "the failed open is reported";
  EXPECT_TRUE(active.survey->GetSurveySettings().GetDisplayGroupLayerOthersOn());
  EXPECT_TRUE(SettingsCalls().empty());
}

TEST_F(OpenByName, AMachineControlFileBecomesANewJobThatImportsIt) {
  for (const char* name : {"grade.kqz", "GRADE.KQZ"}) {
    SCOPED_TRACE(name);
    kdx::CallRecorder::Instance().Reset();
    const std::u16string path = U16((dir_.path() / name).string());
    fw::CDocument* doc = app_.OpenDocumentFile(path);
    ASSERT_NE(doc, nullptr);
    auto* job = dynamic_cast<KdrxDoc*>(doc);
    ASSERT_NE(job, nullptr);
    EXPECT_TRUE(job->GetPathName().empty()) << "a new job, not the file opened as one";
    const ActiveJob active = FindActiveJob();
    ASSERT_EQ(active.job, job);
    EXPECT_EQ(ArgsOf("USurvey1Options::ImportOrtecUniqueFile"),
              (std::vector<std::vector<std::u16string>>{{u"object", path, u"object", u"0"}}));
    EXPECT_TRUE(active.survey->GetSurveySettings().GetDisplayGroupLayerOthers());
    EXPECT_FALSE(active.survey->GetSurveySettings().GetDisplayGroupLayerOthersOn());
    EXPECT_EQ(SettingsCalls(), kOthersShownOff);
  }
  // Without a survey view to import into, the file goes to the templates like any other name.
  main_->DestroyWindow();
  app_.m_pMainWnd = nullptr;
  kdx::CallRecorder::Instance().Reset();
  app_.OpenDocumentFile(U16((dir_.path() / "lost.kqz").string()));
  EXPECT_TRUE(ArgsOf("USurvey1Options::ImportOrtecUniqueFile").empty());
}

TEST_F(OpenByName, FileNewSetsTheDisplayGroupValuesOnlyWithTheProjectWizardOn) {
  // The flag is kept in this test's own settings.
  ::setenv("XDG_CONFIG_HOME", (dir_.path() / "config").c_str(), 1);
  kdx::ResetSystemSettingsForTesting();
  for (int wizard : {1, 0}) {
    SCOPED_TRACE(wizard);
    kdx::SetUseProjectWizardFlag(wizard);
    kdx::CallRecorder::Instance().Reset();
    app_.OnFileNew();
    const ActiveJob active = FindActiveJob();
    ASSERT_TRUE(active.view && active.survey);
    EXPECT_TRUE(active.job->GetPathName().empty());
    EXPECT_EQ(active.survey->GetSurveySettings().GetDisplayGroupLayerOthers(), wizard == 1);
    EXPECT_EQ(SettingsCalls(), wizard ? kOthersShownOff : std::vector<std::string>{});
  }
  kdx::ResetSystemSettingsForTesting();
}

TEST_F(OpenByName, AChildFrameWithoutHeightGetsMostOfTheMainWindowAndOneWithAHeightKeepsItsSize) {
  app_.OnFileNew();
  auto* child = main_->MDIGetActive();
  ASSERT_NE(child, nullptr);
  wxWindow* pane = child->GetWxWindow();
  ASSERT_NE(pane, nullptr);
  const struct {
    wxRect before;
    wxRect after;
  } cases[] = {
      {{7, 9, 300, 0}, {0, 0, 800, 480}},     // no height: 80 % and 60 % of the 1000 x 800 client area
      {{7, 9, 300, 200}, {7, 9, 300, 200}},   // laid out: left alone
      {{7, 9, 0, 200}, {7, 9, 0, 200}},       // only a zero width: left alone
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before.height);
    pane->SetSize(c.before);
    pane->Hide();
    app_.SizeActiveChildFrame();
    EXPECT_EQ(pane->GetRect(), c.after);
    EXPECT_EQ(pane->IsShown(), c.before.height == 0);
  }
}

}  // namespace
}  // namespace office
