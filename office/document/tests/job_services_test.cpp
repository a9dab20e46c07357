// The job's forwards to its engineering containers and survey document, the close command, the
// program setup of a new job, the pictures file beside a compound job, the wait cursor of a
// save, and what the open dialog reads of a job without opening it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "db_objects.h"
#include "files.h"
#include "framework_ids.h"
#include "job_archive.h"
#include "job_archive_extract.h"
#include "job_containers.h"
#include "job_host.h"
#include "job_preview.h"
#include "job_test_util.h"
#include "kdrx_doc.h"
#include "kdx_settings.h"
#include "message_types.h"
#include "program_setup.h"
#include "qvs_hooks.h"
#include "recorder.h"
#include "storage.h"
#include "survey_doc.h"
#include "utf.h"
#include "uview.h"

namespace office::testing {
namespace {

namespace fs = std::filesystem;
namespace ui = platform::ui;
namespace stg = platform::storage;
using platform::text::U16;
using platform::text::U8;

kdx::CallRecorder& Rec() { return kdx::CallRecorder::Instance(); }

// Gives one entry for each recorded call, in call order, so an empty result means the function was
// not called. at() throws when a call has too few arguments, which fails the test instead of
// reading past the end.
std::vector<std::u16string> ArgsOf(const std::string& function, size_t arg) {
  std::vector<std::u16string> args;
  for (const kdx::RecordedCall& call : Rec().CallsOf(function)) args.push_back(call.args.at(arg));
  return args;
}

// Adds a clean recorder and the program-wide switches to the base fixture. The tests mix real
// containers with scripted results: Script sets what a recorded function returns, and ArgsOf shows
// what it was asked.
class JobServicesTest : public OpenJobsTestBase {
 protected:
  void SetUp() override {
    OpenJobsTestBase::SetUp();
    Rec().Reset();
    kdx::SetCopyBeforeSaveFlag(0);
  }
  // The jobs are closed first, under the settings the test ran with. The product switch and the
  // stored program setup are then put back, because they would otherwise shape the jobs of the
  // next test.
  void TearDown() override {
    CloseAll();
    kdx::SetQVSProduct(false);
    kdx::ResetSystemSettingsForTesting();
    OpenJobsTestBase::TearDown();
  }
};

// Without containers the lookups answer false and the deletion checks answer yes, as nothing can
// be using the item. The setters must simply do nothing, and the empty recorder at the end shows
// that no recorded function was reached.
TEST_F(JobServicesTest, ForwardsAnswerTheirDefaultsWithoutContainers) {
  KdrxDoc doc;  // no model: no containers, no survey document
  std::vector<std::u16string> names{u"stale"};
  std::vector<URoadTemplateLeg> left, right;
  std::vector<kdx::UWPoint> line;
  EXPECT_EQ(doc.GetRoadTemplateNames(names), 0);
  EXPECT_FALSE(doc.LoadRoadTemplate(u"T", left, right));
  EXPECT_FALSE(doc.InquiryPipeData(u"P1", {}, {}, line));
  EXPECT_FALSE(doc.FindRoad(u"R"));
  EXPECT_TRUE(doc.CanDeleteRoad(u"R"));
  EXPECT_FALSE(doc.FindDrain(u"D"));
  EXPECT_TRUE(doc.CanDeleteDrain(u"D"));
  EXPECT_EQ(doc.CanDeleteKerb(u"K"), 1);
  EXPECT_FALSE(doc.FindKerb(u"K"));
  // The unsigned literal picks the lookup by index, beside the one by name above.
  EXPECT_FALSE(doc.FindKerb(0u));
  EXPECT_EQ(doc.GetKerbName(0), u"");
  doc.SetKerbColour(0, 3);
  doc.DeleteKerb(u"K");
  EXPECT_EQ(doc.GetSnapTolerance(), 0);
  EXPECT_DOUBLE_EQ(doc.GetTextScale(), doc.GetJobSettings().m_dTextScale);
  EXPECT_FALSE(doc.RemoveOrphanStationEquations());
  EXPECT_EQ(doc.GetDrawingTemplate(), nullptr);
  EXPECT_TRUE(Rec().Calls().empty());
}

TEST_F(JobServicesTest, KerbDeletionAsksBothContainersAndNeedsBothToAgree) {
  KdrxDoc* doc = NewJob();
  ASSERT_NE(doc->GetKerbDataContainer(), nullptr);
  ASSERT_NE(doc->GetIntersectionDataContainer(), nullptr);
  // All four combinations of the two answers. Each row also expects one call to each container, so
  // a refusal from the first does not spare the second the question: in the row 0, 1 the kerb
  // container is still asked.
  const struct { int intersection, kerb, expected; } cases[] = {{1, 1, 1}, {0, 1, 0}, {1, 0, 0}, {0, 0, 0}};
  for (const auto& c : cases) {
    // Cleared for each row; otherwise the argument lists would grow and no longer hold just one
    // name.
    Rec().Reset();
    Rec().Script("UIntersectionDataContainer::CanRemoveKerb", c.intersection);
    Rec().Script("UKerbDataContainer::CanDeleteKerb", c.kerb);
    EXPECT_EQ(doc->CanDeleteKerb(u"K1"), c.expected) << c.intersection << c.kerb;
    EXPECT_EQ(ArgsOf("UIntersectionDataContainer::CanRemoveKerb", 0), std::vector<std::u16string>{u"K1"});
    EXPECT_EQ(ArgsOf("UKerbDataContainer::CanDeleteKerb", 0), std::vector<std::u16string>{u"K1"});
  }
}

// Writes one job as an archive and as a compound file and runs the same checks on each reopened
// copy. The deletions at the end of a round touch only that copy and are not saved, so the second
// round again starts with both kerbs and both drains.
TEST_F(JobServicesTest, KerbsRoadTemplatesAndDrainsKeepAcrossSaveAndReopen) {
  KdrxDoc* doc = NewJob();
  ASSERT_TRUE(doc->GetKerbDataContainer()->AddKerb(u"K1", 2));
  ASSERT_TRUE(doc->GetKerbDataContainer()->AddKerb(u"K2", 4));
  // Kerbs are numbered from 0, so this colours K2.
  doc->SetKerbColour(1, 9);
  const std::vector<URoadTemplateLeg> left{{3.5, -0.025}, {0.5, 0.04}}, right{{3.25, -0.03}};
  ASSERT_TRUE(doc->GetRoadDataContainer()->AddRoadTemplate(u"Urban", left, right));
  ASSERT_TRUE(doc->GetRoadDataContainer()->AddRoad(u"Main St"));
  ASSERT_NE(doc->GetDrainDataContainer()->AddDrain(u"North"), nullptr);
  ASSERT_NE(doc->GetDrainDataContainer()->AddDrain(u"South"), nullptr);
  for (const char* name : {"Roads.rvp", "Roads.kdx11"}) {
    ASSERT_TRUE(doc->DoSave(Path(name).c_str(), true)) << Shown();
    KdrxDoc* back = Open(Path(name));
    std::vector<std::u16string> names;
    EXPECT_EQ(back->GetRoadTemplateNames(names), 1) << name;
    EXPECT_EQ(names, std::vector<std::u16string>{u"Urban"});
    std::vector<URoadTemplateLeg> l, r;
    // The template was stored as "Urban": names are matched without regard to case, here and in
    // the drain deletion below.
    ASSERT_TRUE(back->LoadRoadTemplate(u"urban", l, r));
    EXPECT_EQ(l, left);
    EXPECT_EQ(r, right);
    EXPECT_FALSE(back->LoadRoadTemplate(u"Main St", l, r));  // a road, not a template
    EXPECT_TRUE(back->FindRoad(u"Main St"));
    EXPECT_FALSE(back->FindRoad(u"Urban"));
    EXPECT_TRUE(back->FindKerb(u"K2"));
    EXPECT_TRUE(back->FindKerb(1u));
    // Two kerbs have the indexes 0 and 1, so 2 is the first one past the end and must be answered
    // with false.
    EXPECT_FALSE(back->FindKerb(2u));
    EXPECT_EQ(back->GetKerbName(1), u"K2");
    EXPECT_EQ(back->GetKerbDataContainer()->GetKerbColour(1), 9);
    EXPECT_TRUE(back->FindDrain(u"South"));

    // The pipe is asked of each drain in turn until one knows it.
    Rec().Reset();
    // Scripted results are handed out in call order: North answers 0, so South is asked and
    // answers 1. Both results are used up by then, and the request for P8 finds no drain that
    // knows the pipe.
    Rec().Script("UDrainDoc::InquiryPipeData", 0);
    Rec().Script("UDrainDoc::InquiryPipeData", 1);
    std::vector<kdx::UWPoint> line;
    EXPECT_TRUE(back->InquiryPipeData(u"P7", {1, 2, 0}, {3, 4, 0}, line));
    EXPECT_EQ(ArgsOf("UDrainDoc::InquiryPipeData", 0), (std::vector<std::u16string>{u"North", u"South"}));
    EXPECT_EQ(line.size(), 2u);
    EXPECT_FALSE(back->InquiryPipeData(u"P8", {}, {}, line));

    back->DeleteKerb(u"K1");
    EXPECT_EQ(ArgsOf("UIntersectionDataContainer::RemoveKerb", 0), std::vector<std::u16string>{u"K1"});
    // An index is a position and not a lasting id: K2 moves from 1 to 0 when K1 goes, so an index
    // kept from before a deletion may point at another kerb.
    EXPECT_EQ(back->GetKerbName(0), u"K2");
    back->DeleteDrain(u"north");
    EXPECT_FALSE(back->FindDrain(u"North"));
    EXPECT_TRUE(back->IsModified());
    Close(back);
  }
}

TEST_F(JobServicesTest, OrphanStationEquationsGoOncePerMissingAlignment) {
  KdrxDoc* doc = NewJob();
  // Puts an entry with a chosen alignment id straight into a numbered table. The ASSERT inside
  // leaves only the lambda, not the test.
  auto add = [&](int table, const std::u16string& name, const std::u16string& alignment) {
    kdx::UTableEntry entry;
    entry.name = name;
    entry.Set(u"AlignmentId", alignment);
    ASSERT_TRUE(doc->GetEntry(table)->Table().Add(entry));
  };
  add(5, u"E1", u"5");
  add(5, u"E2", u"5");
  add(5, u"E3", u"7");
  // Alignment 0 means none: it is not looked up, and the entry is kept.
  add(5, u"E4", u"0");
  add(7, u"A1", u"7");
  // Cleared so that the flag checked below can only have been raised by the removal itself.
  doc->GetSurveyDocument()->SetModified(false);
  Rec().Reset();
  Rec().Script("UDBAlignment::Load", 1);  // 5 loads
  Rec().Script("UDBAlignment::Load", 0);  // 7 does not (in table 5)
  Rec().Script("UDBAlignment::Load", 0);  // nor in table 7
  EXPECT_TRUE(doc->RemoveOrphanStationEquations());
  // E1 and E2 share alignment 5, which is loaded once for both. Alignment 7 is looked up twice
  // because each table is gone through separately.
  EXPECT_EQ(ArgsOf("UDBAlignment::Load", 1), (std::vector<std::u16string>{u"5", u"7", u"7"}));
  std::vector<std::u16string> left;
  for (const auto& entry : doc->GetEntry(5)->Table().Entries()) left.push_back(entry.name);
  EXPECT_EQ(left, (std::vector<std::u16string>{u"E1", u"E2", u"E4"}));
  EXPECT_EQ(doc->GetEntry(7)->Table().GetCount(), 0);
  EXPECT_TRUE(doc->GetSurveyDocument()->IsModified());
  // Nothing left to delete: false, and the survey data stays unmodified.
  doc->GetSurveyDocument()->SetModified(false);
  EXPECT_FALSE(doc->RemoveOrphanStationEquations());
  EXPECT_FALSE(doc->GetSurveyDocument()->IsModified());
}

TEST_F(JobServicesTest, SnapToleranceAndTextScaleComeFromTheSurveyData) {
  KdrxDoc* doc = NewJob();
  EXPECT_EQ(doc->GetSnapTolerance(), 5);
  EXPECT_DOUBLE_EQ(doc->GetTextScale(), doc->GetJobSettings().m_dTextScale) << "a new job draws at its settings' scale";
  doc->GetSurveyDocument()->SetSnapTolerance(12);
  // A third has no finite decimal form, so a scale written out as shortened text would come back
  // different and fail the check after reopening.
  doc->GetSurveyDocument()->SetTextScale(1.0 / 3.0);
  doc->SetModified(1);
  ASSERT_TRUE(doc->DoSave(Path("Scale.rvp").c_str(), true)) << Shown();
  KdrxDoc* back = Open(Path("Scale.rvp"));
  EXPECT_EQ(back->GetSnapTolerance(), 12);
  EXPECT_DOUBLE_EQ(back->GetTextScale(), 1.0 / 3.0) << "kept without loss";
}

// Two guards stand before the close, and each is stopped in turn: first the running command, then
// the user's Cancel at the save prompt. After both, the job must be neither marked as closing nor
// partly taken down.
TEST_F(JobServicesTest, CloseCommandWaitsForTheRunningCommandAndTheSaveAnswer) {
  KdrxDoc* doc = NewJob();
  doc->SetModified(1);
  kdxutils::UView view;
  doc->AddView(&view);
  // A nonzero id means that the view is in the middle of a command; 0, set further down, means it
  // is idle.
  view.SetCurrCmdID(32800);
  // Routed like the menu command.
  EXPECT_TRUE(doc->OnCmdMsg(platform::framework::ID_FILE_CLOSE, platform::framework::CN_COMMAND, nullptr, nullptr));
  ASSERT_FALSE(boxes_->Boxes().empty());
  EXPECT_EQ(boxes_->Boxes().back().text, u"End the option before closing the file.");
  EXPECT_FALSE(doc->IsClosing());
  EXPECT_TRUE(doc->IsModelCreated());

  view.SetCurrCmdID(0);
  boxes_->QueueAnswer(ui::kIdCancel);
  doc->OnFileCloseJob();
  EXPECT_FALSE(doc->IsClosing());
  EXPECT_TRUE(doc->IsModelCreated());
  // One refusal and one save prompt. The second attempt must not repeat the message about the
  // running option.
  EXPECT_EQ(boxes_->Boxes().size(), 2u);
  // The view is a local object and the document outlives it until TearDown, so it is taken off
  // before the document is left with a dangling pointer.
  doc->RemoveView(&view);
}

TEST_F(JobServicesTest, NewJobTakesTheProgramSetup) {
  kdx::UPSPrgSetup setup;
  setup.m_nLengthUnit = kdx::kUsSurveyFeet;
  setup.m_nAreaUnit = 3;
  setup.m_nVolumeUnit = 2;
  setup.m_dTextScale = 250.0;
  setup.m_nStationFormat = 4;
  setup.m_strCompany = u"Acme Survey";
  setup.m_strSurveyor = u"J. Doe";
  setup.m_strSurveyCodeLibName = u"Codes2024";
  // Stored before the job is created, because a new job takes over the setup while it is being
  // made; a later change would not reach it.
  setup.Store();

  KdrxDoc* doc = NewJob();
  const kdx::UJobSettings& settings = doc->GetJobSettings();
  EXPECT_EQ(settings.m_nLengthUnit, kdx::kUsSurveyFeet);
  EXPECT_EQ(settings.m_nAreaUnit, 3);
  EXPECT_EQ(settings.m_nVolumeUnit, 2);
  EXPECT_DOUBLE_EQ(settings.m_dTextScale, 250.0);
  EXPECT_DOUBLE_EQ(doc->GetSurveyDocument()->GetTextScale(), 250.0) << "the survey data draws at the job's text scale";
  EXPECT_EQ(settings.m_nStationFormat, 4);
  EXPECT_EQ(settings.m_bInitialised, 1);
  EXPECT_EQ(Rec().CallsOf("UGeodeticCalculationSettings::ReadProgramSettings").size(), 1u);
  EXPECT_EQ(Rec().CallsOf("UGeodeticCalculationSettings::WriteToJobSettings").size(), 1u);
  kdx::UJobDetailsData details;
  doc->GetJobDetails(details);
  // The company goes into detail record 1 and the surveyor into record 2.
  EXPECT_EQ(details.Get(1), u"Acme Survey");
  EXPECT_EQ(details.Get(2), u"J. Doe");
  EXPECT_EQ(doc->GetSurveyCodeLibName(), u"Codes2024");
  // Compared with freshly made settings and not with a number, so the check follows the default if
  // that changes. Only the product switch below replaces it, with 1.0.
  EXPECT_DOUBLE_EQ(settings.m_dScalableSymbolSize, kdx::UJobSettings().m_dScalableSymbolSize);

  kdx::SetQVSProduct(true);
  EXPECT_DOUBLE_EQ(NewJob()->GetJobSettings().m_dScalableSymbolSize, 1.0);
}

// One document is saved twice, in metres and in feet, with the same area and volume units.
// Metric.rvp is then opened under both products, which shows that the reset happens on loading and
// not in the file.
TEST_F(JobServicesTest, MakerBrandedProductResetsAreaAndVolumeOfMetricJobsOnLoad) {
  KdrxDoc* doc = NewJob();
  kdx::UJobSettings settings = doc->GetJobSettings();
  settings.m_nLengthUnit = kdx::kMetres;
  settings.m_nAreaUnit = 3;
  settings.m_nVolumeUnit = 2;
  settings.m_dScalableSymbolSize = 3.0;
  doc->UpdateJobSettings(settings);
  ASSERT_TRUE(doc->DoSave(Path("Metric.rvp").c_str(), true)) << Shown();
  settings.m_nLengthUnit = kdx::kInternationalFeet;
  doc->UpdateJobSettings(settings);
  ASSERT_TRUE(doc->DoSave(Path("Feet.rvp").c_str(), true)) << Shown();

  EXPECT_EQ(Open(Path("Metric.rvp"))->GetJobSettings().m_nAreaUnit, 3);  // the other product
  kdx::SetQVSProduct(true);
  const kdx::UJobSettings metric = Open(Path("Metric.rvp"))->GetJobSettings();
  EXPECT_EQ(metric.m_nAreaUnit, 0);
  EXPECT_EQ(metric.m_nVolumeUnit, 0);
  EXPECT_DOUBLE_EQ(metric.m_dScalableSymbolSize, 3.0);  // the stored value wins over the preset
  // The length unit is the only setting that differs from the metric file, so it alone decides
  // that area unit 3 is kept here.
  EXPECT_EQ(Open(Path("Feet.rvp"))->GetJobSettings().m_nAreaUnit, 3);

  // A failed load (a new job has no stored settings yet) still marks the settings initialised
  // and resets them.
  KdrxDoc* failed = NewJob();
  kdx::UJobSettings broken = failed->GetJobSettings();
  // Both fields are given values the failed load has to change, so neither check can pass by
  // leaving the settings as they were.
  broken.m_bInitialised = 0;
  broken.m_nAreaUnit = 5;
  failed->UpdateJobSettings(broken);
  EXPECT_FALSE(failed->LoadJobSettings());
  EXPECT_EQ(failed->GetJobSettings().m_bInitialised, 1);
  EXPECT_EQ(failed->GetJobSettings().m_nAreaUnit, 0);
}

TEST_F(JobServicesTest, PicturesFileTravelsWithTheJobAndChangesOnlyWithIt) {
  KdrxDoc* doc = NewJob();
  doc->GetImageContainer()->AddImage(u"site.jpg", "picture-one");
  doc->SetModified(1);
  const fs::path job = Dir() / "Pics.kdx11";
  // The pictures file lies beside the job and shares its name up to the extension.
  const fs::path pictures = Dir() / "Pics.kdxi";
  ASSERT_TRUE(doc->DoSave(U16(job.string()).c_str(), true)) << Shown();
  ASSERT_TRUE(fs::exists(pictures));
  // An outside reader sees the picture's stream in the pictures file.
  const auto ole = testsupport::RunTool(
      {"/usr/bin/python3", "-c", "import olefile,sys\nprint(olefile.OleFileIO(sys.argv[1]).listdir())", pictures.string()});
  ASSERT_EQ(ole.exit_code, 0) << ole.output;
  EXPECT_NE(ole.output.find("Image0"), std::string::npos) << ole.output;

  KdrxDoc* back = Open(U16(job.string()));
  std::string bytes;
  ASSERT_TRUE(back->GetImageContainer()->GetImage(u"site.jpg", bytes));
  EXPECT_EQ(bytes, "picture-one");
  Close(back);

  // A job file that someone holds is not replaced, and neither are its pictures.
  const std::string before = testsupport::ReadFile(pictures);
  // The same name as before, so this replaces the first picture; the archive check at the end
  // finds the new bytes under it.
  doc->GetImageContainer()->AddImage(u"site.jpg", "picture-two");
  doc->SetModified(1);
  {
    // Only the job file is held; the pictures file could be written. That it stays the same shows
    // that the save does not let the pictures run ahead of a job file it could not replace.
    platform::files::OpenResult held = platform::files::OpenFile(
        U16(job.string()), platform::files::kGenericRead, platform::files::kShareRead, platform::files::Disposition::kOpenExisting);
    ASSERT_TRUE(held);
    EXPECT_FALSE(doc->DoSave(U16(job.string()).c_str(), true));
  }
  EXPECT_EQ(testsupport::ReadFile(pictures), before);
  ASSERT_TRUE(doc->DoSave(U16(job.string()).c_str(), true)) << Shown();
  EXPECT_NE(testsupport::ReadFile(pictures), before);

  // In a job archive the pictures come back too.
  ASSERT_TRUE(doc->DoSave(Path("Pics.rvp").c_str(), true)) << Shown();
  std::string archived;
  ASSERT_TRUE(Open(Path("Pics.rvp"))->GetImageContainer()->GetImage(u"site.jpg", archived));
  EXPECT_EQ(archived, "picture-two");
}

// Begin and End may be nested. A depth of 0 after a save shows that they were balanced, and begun
// shows that the cursor appeared at all; without it, a save that never called Begin would pass
// too.
class CountingWaitCursor : public IQvsWaitCursorHook {
 public:
  void Begin(const char16_t*) override { ++depth, ++begun; }
  void End() override { --depth; }
  int depth = 0;
  int begun = 0;
};

TEST_F(JobServicesTest, SavingShowsTheWaitCursorUntilItEndsEvenOnFailure) {
  KdrxDoc* doc = NewJob();
  CountingWaitCursor cursor;
  SetQvsWaitCursorHook(&cursor);
  EXPECT_TRUE(doc->DoSave(Path("Busy.rvp").c_str(), true)) << Shown();
  EXPECT_GE(cursor.begun, 1);
  EXPECT_EQ(cursor.depth, 0);
  // Only the count starts again. The depth is left to run on, so an End missing from either save
  // would still show.
  cursor.begun = 0;
  EXPECT_FALSE(doc->DoSave(Path("no-such-folder/Busy.rvp").c_str(), true));
  EXPECT_GE(cursor.begun, 1);
  EXPECT_EQ(cursor.depth, 0);
  // The cursor is a local object, so the hook is taken out before it goes away.
  SetQvsWaitCursorHook(nullptr);
}

TEST_F(JobServicesTest, OpenDialogReadsPictureAndDescriptionWithoutOpeningTheJob) {
  KdrxDoc* doc = NewJob();
  kdx::UDBPoint point(doc->GetSurveyDocument());
  point.SetName(u"1");
  point.SetPosition(10, 20);
  ASSERT_TRUE(point.Save(1));
  kdx::UJobDetailsData details;
  details.SetDescription(u"Bridge deck \u00e9");
  doc->UpdateJobDetails(details);
  for (const char* name : {"Look.rvp", "Look.kdx11"}) {
    ASSERT_TRUE(doc->DoSave(Path(name).c_str(), true)) << Shown();
    // A new object for each format, so that nothing read from the archive can hide a failure with
    // the compound file.
    JobPreview preview;
    ASSERT_TRUE(ReadJobPreview(Path(name), preview)) << name;
    EXPECT_TRUE(preview.hasPicture);
    EXPECT_EQ(preview.picture.width, 320);
    EXPECT_EQ(preview.picture.height, 320);
    EXPECT_EQ(preview.description, u"Bridge deck \u00e9");
  }
  // Reading a job's preview must not leave an extracted preview file behind in the temporary
  // folder.
  EXPECT_EQ(LeftInTmp().find(".prv"), std::string::npos) << LeftInTmp();

  // The archive's preview entry is the root ".prv" entry; python's zipfile agrees on its name.
  const fs::path extracted = Dir() / "out.prv";
  ASSERT_TRUE(jobfile::ExtractArchivePreviewFile(Path("Look.rvp"), U16(extracted.string())));
  const auto zip = testsupport::RunTool(
      {"/usr/bin/python3", "-c",
       "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1])\n"
       "n=[i for i in z.namelist() if i.lower().endswith('.prv')][0]\n"
       "sys.exit(0 if z.read(n)==open(sys.argv[2],'rb').read() else 1)",
       (Dir() / "Look.rvp").string(), extracted.string()});
  EXPECT_EQ(zip.exit_code, 0) << zip.output;

  // Archives without a root preview, and files that are no job, give nothing.
  const auto make = testsupport::RunTool(
      {"/usr/bin/python3", "-c",
       "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\n"
       "z.writestr('sub/a.prv','x'); z.writestr('.prv','x'); z.writestr('Job.kdx11','x'); z.close()",
       (Dir() / "NoPreview.rvp").string()});
  ASSERT_EQ(make.exit_code, 0) << make.output;
  JobPreview none;
  EXPECT_FALSE(jobfile::ExtractArchivePreviewFile(Path("NoPreview.rvp"), Path("none.prv")));
  EXPECT_FALSE(ReadJobPreview(Path("NoPreview.rvp"), none));
  // The extension fits but the content does not, so the reader has to judge the file by what is in
  // it.
  testsupport::WriteFile(Dir() / "Text.kdx11", "not a job");
  EXPECT_FALSE(ReadJobPreview(Path("Text.kdx11"), none));
}

// A "Job Details" stream written by hand: its records and the job's version decide the text.
TEST_F(JobServicesTest, PreviewDescriptionIsTheFirstNonEmptyType9Record) {
  // Builds one record as type, byte length and data, with both numbers as four bytes, lowest
  // first. record(9, "Deck") is 09 00 00 00, 04 00 00 00 and four letters, 12 bytes in all.
  auto record = [](int type, const std::string& data) {
    std::string out;
    for (int v : {type, static_cast<int>(data.size())})
      for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out + data;
  };
  // Puts the record count and a second number, here 1, in front of the records, so a stream
  // without records is 8 bytes long.
  auto stream = [&](const std::vector<std::string>& records) {
    std::string out;
    for (int v : {static_cast<int>(records.size()), 1})
      for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    for (const std::string& r : records) out += r;
    return out;
  };
  // The size is given because the text contains zero bytes; without it the string would end after
  // the first letter.
  const std::string utf16 = std::string("D\0e\0c\0k\0", 8);
  const std::string longText(5000, 'x');
  // The first row skips a record of another type and an empty one of type 9. A text of 5000
  // letters is cut to 4095. The fourth stream is 8 + 8 + 2 = 18 bytes, cut to 17, so its record
  // claims one byte more than there is. The last one announces 0x7fffffff records and holds none,
  // which must end as a failed read.
  const struct {
    const char* name;
    std::string bytes;
    bool eightBit;
    bool ok;
    std::u16string description;
  } cases[] = {
      {"later type 9", stream({record(1, "abc"), record(9, ""), record(9, utf16)}), false, true, u"Deck"},
      {"8-bit", stream({record(9, "Deck")}), true, true, u"Deck"},
      {"cut at 4095", stream({record(9, longText)}), true, true, std::u16string(4095, u'x')},
      {"length past the end", stream({record(2, "ab")}).substr(0, 17), false, false, u""},
      {"huge count", stream({}).replace(0, 4, "\xff\xff\xff\x7f"), false, false, u""},
  };
  for (const auto& c : cases) {
    stg::StoragePtr root;
    // The distance from the start of the table is the row's index, which gives each row its own
    // file.
    const std::u16string file = Path(std::string("details-") + std::to_string(&c - cases) + ".stg");
    ASSERT_EQ(stg::StgCreateDocfile(file.c_str(), stg::STGM_CREATE | stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE, &root),
              stg::S_OK);
    stg::StreamPtr s;
    ASSERT_EQ(root->CreateStream(u"Job Details", stg::STGM_CREATE | stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE, &s),
              stg::S_OK);
    ASSERT_EQ(s->Write(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), nullptr), stg::S_OK);
    // The stream was created for exclusive use, so it is released before ReadDescription opens it
    // again from the same root.
    s.reset();
    std::u16string description = u"unchanged";
    EXPECT_EQ(kdx::UJobDetailsData::ReadDescription(*root, c.eightBit, description), c.ok) << c.name;
    // The text is compared only where the read should succeed; for the failing rows the result is
    // the return value alone.
    if (c.ok) {
      EXPECT_EQ(description, c.description) << c.name;
    }
  }
}

// The first free name carries no number and the next one carries 0. Each later step depends on
// which names are taken by then, so the order of the exports matters.
TEST_F(JobServicesTest, DataXmlGoesToTheUserTemporaryFolderUnderAFreeName) {
  KdrxDoc* doc = NewJob();
  std::u16string first;
  ASSERT_TRUE(doc->ExportDataXmlToTemp(true, false, first));
  EXPECT_EQ(fs::path(U8(first)).filename(), "HalcyraOfficeData.xml");
  ASSERT_TRUE(fs::exists(U8(first)));
  const auto calls = Rec().CallsOf("USurvey1Options::ExportHalcyraOfficeXML");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args.at(1), first);
  // A name that someone holds is passed over.
  platform::files::OpenResult held = platform::files::OpenFile(first, platform::files::kGenericRead, platform::files::kShareRead,
                                                               platform::files::Disposition::kOpenExisting);
  ASSERT_TRUE(held);
  std::u16string second;
  ASSERT_TRUE(doc->ExportDataXmlToTemp(false, true, second));
  EXPECT_EQ(fs::path(U8(second)).filename(), "HalcyraOfficeData0.xml");
  // Assigning an empty File closes the handle, which makes the first name usable again and lets
  // the file be deleted at the end.
  held.file = platform::files::File();
  // A failed export leaves no file behind.
  Rec().Script("USurvey1Options::ExportHalcyraOfficeXML", 0);
  std::u16string third;
  EXPECT_FALSE(doc->ExportDataXmlToTemp(true, true, third));
  EXPECT_TRUE(third.empty());
  // The files of successful exports stay until the caller removes them; the failed one has given
  // back an empty name, so there is no third file to delete.
  platform::files::DeleteFile(first);
  platform::files::DeleteFile(second);
}

}  // namespace
}  // namespace office::testing
