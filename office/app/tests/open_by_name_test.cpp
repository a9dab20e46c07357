// Opening jobs by name and File New with real windows: the job shown in a survey view of the main
// window gets the display-group values on its survey settings, and a machine-control file becomes
// a new job that imports it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <wx/defs.h>
#include <wx/window.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "annotation/select_chainages_dlg.h"
#include "annotation/stored_drawings.h"
#include "db_alignment.h"
#include "db_objects.h"
#include "file_dialog.h"
#include "framework_strings.h"
#include "job_containers.h"
#include "job_host.h"
#include "job_services.h"
#include "kdrx_doc.h"
#include "kdx_settings.h"
#include "kdx_win_app.h"
#include "kestrad_app.h"
#include "message_box.h"
#include "modal_dialog.h"
#include "recorder.h"
#include "resources.h"
#include "storage.h"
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

TEST_F(OpenByName, AFileTheViewerTakesAnswersTheShownJobAndIsNamedInTheRecentList) {
  app_.LoadStdProfileSettings(8);
  const auto recent = [this] {
    std::vector<std::u16string> names;
    for (std::size_t i = 0; i < app_.m_pRecentFileList->GetSize(); ++i)
      if (!(*app_.m_pRecentFileList)[i].empty()) names.push_back((*app_.m_pRecentFileList)[i]);
    return names;
  };
  const std::u16string site = SavedJob("site.rvp");
  fw::CDocument* doc = app_.OpenDocumentFile(site);
  ASSERT_NE(doc, nullptr);
  const std::u16string plan = U16((dir_.path() / "plan.w3d").string()), other = U16((dir_.path() / "other.w3d").string());
  for (int i = 0; i < 4; ++i) kdx::CallRecorder::Instance().Script("Execute3DViewer", 1);
  EXPECT_EQ(app_.OpenDocumentFile(plan), doc);
  EXPECT_EQ(app_.OpenDocumentFile(other), doc);
  EXPECT_EQ(recent(), (std::vector<std::u16string>{other, plan, site}));
  // Chosen in File Open, a name already listed (in any case) stays where it is; opened another
  // way, it comes to the top.
  g_bFileOpenCommandActive = true;
  app_.OpenDocumentFile(U16((dir_.path() / "PLAN.W3D").string()));
  g_bFileOpenCommandActive = false;
  EXPECT_EQ(recent(), (std::vector<std::u16string>{other, plan, site}));
  app_.OpenDocumentFile(plan);
  EXPECT_EQ(recent(), (std::vector<std::u16string>{plan, other, site}));
  EXPECT_EQ(ArgsOf("Execute3DViewer").size(), 4u);
}

TEST_F(OpenByName, TheSetLayerServiceRunsTheCommandOfTheMainWindowsSurveyView) {
  EXPECT_FALSE(app_.SetLayerInActiveView());
  ASSERT_NE(app_.OpenDocumentFile(SavedJob("site.rvp")), nullptr);
  EXPECT_TRUE(app_.SetLayerInActiveView());
  EXPECT_EQ(ArgsOf("USurveyView::SetLayer").size(), 1u);
}

// Import into Job on the survey view: the chosen file goes to the importer of its type through the
// application's service, in the job behind the active view; a file of no known type imports
// nothing and leaves the job unchanged.
TEST_F(OpenByName, ImportIntoJobHandsTheChosenFileToTheImporterOfTheActiveJob) {
  auto dialogs = std::make_shared<fw::ScriptedFileDialogService>();
  const auto previous = fw::SetFileDialogService(dialogs);
  auto* job = dynamic_cast<KdrxDoc*>(app_.OpenDocumentFile(SavedJob("site.rvp")));
  ASSERT_NE(job, nullptr);
  ASSERT_FALSE(job->IsModified());
  dialogs->QueueAnswer({true, u"/in/notes.txt", 2});
  main_->SendMessage(platform::ui::kWmCommand, kdx::kIdImportIntoJob, 0);
  EXPECT_FALSE(job->IsModified());
  EXPECT_TRUE(ArgsOf("ImportAutoCAD").empty());
  dialogs->QueueAnswer({true, u"/in/Plan.DWG", 1});
  main_->SendMessage(platform::ui::kWmCommand, kdx::kIdImportIntoJob, 0);
  fw::SetFileDialogService(previous);

  ASSERT_EQ(dialogs->Requests().size(), 2u);
  EXPECT_EQ(dialogs->Requests()[0].title, u"Import into site.rvp");
  const auto imports = ArgsOf("ImportAutoCAD");
  ASSERT_EQ(imports.size(), 1u);
  EXPECT_EQ(imports[0].at(1), u"CL2");
  EXPECT_EQ(imports[0].at(4), u"/in/Plan.DWG");
  EXPECT_TRUE(job->IsModified());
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

// The job's host as the main window is: the save timers it arms.
class TimerHost : public JobHost {
 public:
  void SetTimer(unsigned id, std::uint32_t ms) override { timers.emplace_back(id, ms); }
  void KillTimer(unsigned) override {}
  bool IsClosing() const override { return false; }
  bool IsCompressing() const override { return false; }
  std::vector<std::pair<unsigned, std::uint32_t>> timers;
};

std::size_t PaneCount() {
  return static_cast<std::size_t>(std::count_if(kdxutils::CViewPane::m_ViewPanes.begin(),
                                                kdxutils::CViewPane::m_ViewPanes.end(),
                                                [](kdxutils::CViewPane* pane) { return pane != nullptr; }));
}

// A job opened by name gets its survey view pane before it loads, as its start-up window: the open
// brings that pane forward and arms the save timers. A job that fails to open takes its pane along.
TEST_F(OpenByName, AJobOpenedByNameGetsItsPaneFirstAndTheOpenBringsItForward) {
  ::setenv("XDG_CONFIG_HOME", (dir_.path() / "config").c_str(), 1);
  kdx::ResetSystemSettingsForTesting();
  const std::u16string first = SavedJob("first.rvp");
  const std::u16string second = SavedJob("second.rvp");
  TimerHost host;
  SetJobHost(&host);
  auto* one = dynamic_cast<KdrxDoc*>(app_.OpenDocumentFile(first));
  ASSERT_NE(one, nullptr);
  auto* two = dynamic_cast<KdrxDoc*>(app_.OpenDocumentFile(second));
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(PaneCount(), 2u);
  for (KdrxDoc* job : {one, two}) {
    fw::POSITION pos = job->GetFirstViewPosition();
    ASSERT_NE(pos, nullptr);
    fw::CView* view = job->GetNextView(pos);
    EXPECT_EQ(job->GetStartUpWindow(), view->GetSafeHwnd());
    EXPECT_EQ(pos, nullptr) << "one view: the pane made before the open";
  }
  EXPECT_EQ(main_->MDIGetActive()->GetActiveDocument(), two);
  const std::vector<std::pair<unsigned, std::uint32_t>> armed = {{255, 600000}, {258, 300000}};
  ASSERT_EQ(host.timers.size(), 4u);
  EXPECT_EQ(std::vector(host.timers.begin() + 2, host.timers.end()), armed);
  EXPECT_EQ(std::vector(host.timers.begin(), host.timers.begin() + 2), armed);
  // Opening the first again only brings it forward; a file that is no job leaves no pane.
  EXPECT_EQ(app_.OpenDocumentFile(first), one);
  testsupport::WriteFile(dir_.path() / "broken.rvp", "PK\x03\x04 not really");
  EXPECT_EQ(app_.OpenDocumentFile(U16((dir_.path() / "broken.rvp").string())), nullptr);
  platform::ui::testing::PumpFor(std::chrono::milliseconds(50));
  EXPECT_EQ(PaneCount(), 2u);
  SetJobHost(nullptr);
  kdx::ResetSystemSettingsForTesting();
}

// The survey view's Move Point moves the selected point where the user says and reports the move
// to the job: the plot window of the job's drawing that covered it is moved to be centred on it
// after the question. Its Alignment Text command has the job annotate the alignments.
TEST_F(OpenByName, TheSurveyViewsEditsReachThePlotWindowsAndTheAnnotation) {
  const std::u16string path = U16((dir_.path() / "plots.rvp").string());
  {
    auto* doc = new KdrxDoc;
    ASSERT_TRUE(doc->OnNewDocument());
    kdx::UDBPoint point(doc->GetSurveyDocument());
    point.SetName(u"7");
    point.SetPosition(10, 10);
    ASSERT_TRUE(point.Save(1));
    kdx::UDBAlignment road(doc->GetSurveyDocument());
    road.SetName(u"Main Road");
    road.SetHIPs({{{0, 0, 0}}, {{0, 300, 0}}});
    ASSERT_TRUE(road.Save(1));
    UPlotWndData window;
    window.m_dScale = 250;  // 0.4 x 0.2 sheet units cover 100 x 50
    window.m_dWidth = 0.4;
    window.m_dHeight = 0.2;
    UDrawingDoc* sheet = doc->GetDrawingContainer()->CreateDrawingDoc(u"Sheet 1");
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(SetStoredPlotWindow(sheet, u"Survey", window));
    doc->SetModified(1);
    ASSERT_TRUE(doc->DoSave(path.c_str(), true));
    doc->m_bAutoDelete = true;
    doc->OnCloseDocument();
  }
  auto* job = dynamic_cast<KdrxDoc*>(app_.OpenDocumentFile(path));
  ASSERT_NE(job, nullptr);
  auto* view = dynamic_cast<kdx::USurveyView*>(main_->GetActiveView());
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->SelectPoint(u"7"));
  boxes_->QueuePromptAnswer(u"60 40");
  boxes_->QueueAnswer(platform::ui::kIdYes);
  main_->SendMessage(platform::ui::kWmCommand, kdx::kIdMovePoint, 0);
  ASSERT_EQ(boxes_->Prompts().size(), 1u);
  EXPECT_EQ(boxes_->Prompts()[0].label, u"New position of point 7 (x y):");
  EXPECT_EQ(boxes_->Prompts()[0].initial, u"10.000 10.000");
  kdx::UDBPoint moved(job->GetSurveyDocument());
  ASSERT_TRUE(moved.Load(job->GetSurveyDocument()->GetPoint(u"7")));
  EXPECT_EQ(moved.GetPosition().x, 60.0);
  ASSERT_FALSE(boxes_->Boxes().empty());
  EXPECT_NE(boxes_->Boxes().back().text.find(u"Existing plot windows detected. Update plot windows?"), std::u16string::npos);
  const UPlotWndData now = OpenStoredPlotDrawing(job->GetDrawingContainer(), u"Sheet 1")->GetData();
  EXPECT_NEAR(now.m_Origin.x, 60 - 50, 1e-6);
  EXPECT_NEAR(now.m_Origin.y, 40 - 25, 1e-6);
  EXPECT_TRUE(job->IsModified());

  // Cancelling the position moves nothing.
  boxes_->QueuePromptAnswer(std::nullopt);
  main_->SendMessage(platform::ui::kWmCommand, kdx::kIdMovePoint, 0);
  ASSERT_TRUE(moved.Load(moved.GetId()));
  EXPECT_EQ(moved.GetPosition().x, 60.0);

  // The annotation asks for the road's cross-section chainages; the user confirms them.
  auto selection = std::make_shared<ScriptedChainageSelection>();
  selection->QueueAnswer(platform::ui::kIdOk);
  const auto previous = SetChainageSelectionRunner(selection);
  main_->SendMessage(platform::ui::kWmCommand, kdx::kIdAlignmentText, 0);
  SetChainageSelectionRunner(previous);
  EXPECT_EQ(selection->ShownDialogs().size(), 1u);
  kdx::UDBAlignment annotated(job->GetSurveyDocument());
  ASSERT_TRUE(annotated.Enumerate({}, kdx::kEnumWholeJob | kdx::kEnumAllLayers));
  ASSERT_NE(annotated.Next(), 0u);
  EXPECT_TRUE(annotated.HasAlignmentText());
}

// A part of every job that, when it finds itself stored in an older form (a stream "Older Form"
// in its storage), loads and asks the open for a Save As.
class OlderFormPart : public kdxutils::UDocument {
  DECLARE_DYNCREATE(OlderFormPart)

 public:
  bool LoadData() override {
    if (HoldsStoredElement(kOlderForm)) NoteOpenOutcome(kOpenSaveAs);
    return true;
  }
  bool SaveData() override { return true; }
  static constexpr std::u16string_view kOlderForm = u"Older Form";
};
using kdxutils::UDocument;
IMPLEMENT_DYNCREATE(OlderFormPart, UDocument)

// The job's host that answers the file prompt of a save: cancelled, with the name it was offered.
class PromptHost : public TimerHost {
 public:
  std::uint32_t PromptFileNameEx(std::u16string& name, std::uint32_t, std::uint32_t) override {
    offered.push_back(name);
    return 0;
  }
  std::vector<std::u16string> offered;
};

// A job whose part asks for a Save As opens and is shown; then the Save As comes up on its view,
// offering the job's own name. A job whose parts ask nothing is not offered one.
TEST_F(OpenByName, APartStoredInAnOlderFormHasTheOpenAskForASaveAsOnceTheJobIsShown) {
  kdxutils::UDocument::RegisterBaseDocument(u"OlderFormPart", RUNTIME_CLASS(OlderFormPart));
  PromptHost host;
  SetJobHost(&host);
  for (const bool older : {false, true}) {
    SCOPED_TRACE(older ? "older form" : "current form");
    const std::u16string path = SavedJob(older ? "older.kdx11" : "current.kdx11");
    if (older) {
      namespace stg = platform::storage;
      stg::StoragePtr root, part;
      stg::StreamPtr stream;
      const std::uint32_t mode = stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE;
      ASSERT_EQ(stg::StgOpenStorage(path.c_str(), mode, &root), stg::S_OK);
      ASSERT_EQ(root->OpenStorage(u"OlderFormPart", mode, &part), stg::S_OK) << "every job has the part";
      ASSERT_EQ(part->CreateStream(OlderFormPart::kOlderForm, stg::STGM_CREATE | mode, &stream), stg::S_OK);
      stream.reset();
      part.reset();
      ASSERT_EQ(root->Commit(stg::STGC_DEFAULT), stg::S_OK);
    }
    host.offered.clear();
    auto* job = dynamic_cast<KdrxDoc*>(app_.OpenDocumentFile(path));
    ASSERT_NE(job, nullptr);
    EXPECT_TRUE(host.offered.empty()) << "asked only once the job is shown";
    platform::ui::testing::PumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(host.offered, older ? std::vector<std::u16string>{path} : std::vector<std::u16string>{});
    EXPECT_TRUE(job->IsModelCreated());
    EXPECT_EQ(job->GetPathName(), path) << "a cancelled Save As keeps the job where it was";
  }
  SetJobHost(nullptr);
}

}  // namespace
}  // namespace office
