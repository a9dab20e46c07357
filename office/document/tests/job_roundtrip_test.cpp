// A job made, filled with survey data, details, settings and an attachment, saved as a job
// archive, closed, opened again and compared; the archive checked with outside readers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "db_objects.h"
#include "db_sqlite.h"
#include "files.h"
#include "job_test_util.h"
#include "kdrx_doc.h"
#include "kdx_settings.h"
#include "survey_doc.h"
#include "utf.h"

namespace office::testing {
namespace {

namespace fs = std::filesystem;
using platform::text::U16;
using testsupport::ReadFile;
using testsupport::RunTool;
using testsupport::WriteFile;

class JobRoundTripTest : public JobTestBase {
 protected:
  // A new job with a layer, three points, a line, a polygon, details, settings and attachments.
  KdrxDoc* MakeFilledJob() {
    auto* doc = new KdrxDoc;
    EXPECT_TRUE(doc->OnNewDocument());
    kdx::USurveyDoc* survey = doc->GetSurveyDocument();
    EXPECT_NE(survey, nullptr);
    const kdx::ObjectId layer = survey->AddLayer(u"BOUNDARY");
    kdx::ObjectId points[3];
    const double xy[3][2] = {{0, 0}, {40, 0}, {40, 30}};
    for (int i = 0; i < 3; ++i) {
      kdx::UDBPoint p(survey);
      p.SetName(U16(std::to_string(101 + i)));
      p.SetPosition(xy[i][0], xy[i][1]);
      p.SetLayer(layer);
      EXPECT_TRUE(p.Save(1));
      points[i] = p.GetId();
    }
    kdx::UDBLine line(survey);
    line.SetStartPoint(points[0]);
    line.SetEndPoint(points[1]);
    line.SetLayer(layer);
    EXPECT_TRUE(line.Save(1));
    kdx::UDBPolygon lot(survey);
    for (kdx::ObjectId p : points) lot.Add(p, 0.0);
    lot.SetLayer(layer);
    EXPECT_TRUE(lot.Save(1));

    kdx::UJobDetailsData details;
    details.SetDescription(u"Lot 7 boundary \u00e9");
    doc->UpdateJobDetails(details);
    kdx::UJobSettings settings = doc->GetJobSettings();
    settings.m_nLengthUnit = 1;
    doc->UpdateJobSettings(settings);
    kdx::UTableEntry style;
    style.name = u"Heading";
    style.Set(u"font", u"Sans");
    EXPECT_TRUE(doc->GetTextTable()->Table().Add(style));

    WriteFile(Dir() / "notes.txt", "field notes\n");
    WriteFile(Dir() / "HXO.db", "not the job database");
    doc->GetKdrxAttachments()->push_back({U16((Dir() / "notes.txt").string()), u"notes.txt"});
    doc->GetKdrxAttachments()->push_back({U16((Dir() / "HXO.db").string()), u"HXO.db"});
    return doc;
  }

  static std::string ExtractEntry(const fs::path& archive, const std::string& entry, const fs::path& to) {
    const auto r = RunTool({"unzip", "-o", "-j", archive.string(), entry, "-d", to.string()});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    return (to / entry).string();
  }
};

TEST_F(JobRoundTripTest, SavedArchiveReopensEqualAndOutsideReadersAcceptIt) {
  KdrxDoc* doc = MakeFilledJob();
  const fs::path job = Dir() / "Site 7.rvp";
  const std::u16string jobPath = U16(job.string());
  ASSERT_TRUE(doc->DoSave(jobPath.c_str(), true)) << Shown();
  EXPECT_FALSE(doc->IsModified());
  const fs::path firstWorking = platform::text::U8(doc->GetArchiveDirectory());
  ASSERT_FALSE(firstWorking.empty());
  doc->OnCloseDocument();
  EXPECT_FALSE(fs::exists(firstWorking)) << "closing removes the working folder";

  // Outside readers: the archive, its entry order and header fields.
  const auto test = RunTool({"unzip", "-t", job.string()});
  EXPECT_EQ(test.exit_code, 0) << test.output;
  const auto listing = RunTool(
      {"python3", "-c",
       "import zipfile,sys\n"
       "for i in zipfile.ZipFile(sys.argv[1]).infolist(): print(i.filename, i.create_version, i.flag_bits & 0x800)",
       job.string()});
  ASSERT_EQ(listing.exit_code, 0) << listing.output;
  EXPECT_EQ(listing.output,
            "Site 7.kdx11 63 2048\nSite 7.prv 63 2048\nnotes.txt 63 2048\nHXO (1).db 63 2048\nHXO.db 63 2048\n");

  const fs::path out = Dir() / "out";
  fs::create_directory(out);
  const std::string storage = ExtractEntry(job, "Site 7.kdx11", out);
  const auto ole = RunTool({"/usr/bin/python3", "-c",
                            "import olefile,sys; f=olefile.OleFileIO(sys.argv[1]);"
                            "print(f.openstream('Version').read().hex(), f.exists('Tables/SelectByString'),"
                            " f.exists('Tables/SelectByPolyline'), f.exists('MiscellaneousData/TempKerbData'))",
                            storage});
  EXPECT_EQ(ole.exit_code, 0) << ole.output;
  EXPECT_EQ(ole.output, "02000800 True True True\n");
  // The preview entry: a compound file holding the miscellaneous storage, for both outside readers.
  const std::string preview = ExtractEntry(job, "Site 7.prv", out);
  const auto prv = RunTool({"/usr/bin/python3", "-c",
                            "import olefile,sys; f=olefile.OleFileIO(sys.argv[1]);"
                            "print(f.exists('MiscellaneousData/Job Details'), f.exists('MiscellaneousData/Preview Thumbnails'))",
                            preview});
  EXPECT_EQ(prv.output, "True True\n") << prv.output;
  for (const std::string& file : {storage, preview}) {
    const auto gsf = RunTool({"gsf", "list", file});
    EXPECT_EQ(gsf.exit_code, 0) << gsf.output;
    EXPECT_NE(gsf.output.find("MiscellaneousData/"), std::string::npos) << gsf.output;
  }
  const std::string db = ExtractEntry(job, "HXO.db", out);
  const auto integrity = RunTool({"sqlite3", db, "PRAGMA integrity_check; SELECT count(*) FROM points;"});
  EXPECT_EQ(integrity.exit_code, 0) << integrity.output;
  EXPECT_EQ(integrity.output.substr(0, 3), "ok\n") << integrity.output;
  testsupport::SaveNamedArtifact(job, "job-sample.rvp");

  // Open again into a fresh working folder and compare.
  auto* back = new KdrxDoc;
  ASSERT_TRUE(back->OnOpenDocument(jobPath)) << Shown();
  EXPECT_NE(fs::path(platform::text::U8(back->GetArchiveDirectory())), firstWorking);
  kdx::USurveyDoc* survey = back->GetSurveyDocument();
  ASSERT_NE(survey, nullptr);
  const kdx::ObjectId layer = survey->GetLayerId(u"BOUNDARY");
  EXPECT_NE(layer, 0u);
  kdx::UDBPoint p(survey);
  ASSERT_TRUE(p.Load(survey->GetPoint(u"103")));
  EXPECT_EQ(p.GetPosition().x, 40);
  EXPECT_EQ(p.GetLayer(), layer);
  kdx::UJobDetailsData details;
  back->GetJobDetails(details);
  EXPECT_EQ(details.GetDescription(), u"Lot 7 boundary \u00e9");
  EXPECT_EQ(back->GetJobSettings().m_nLengthUnit, 1);
  kdx::UTableEntry style;
  EXPECT_TRUE(back->GetTextTable()->Table().Load(style, u"Heading"));
  EXPECT_EQ(style.Get(u"font"), u"Sans");
  EXPECT_EQ(back->GetContainer(0), back->GetTextTable());
  EXPECT_EQ(back->GetContainer(16), nullptr);
  EXPECT_EQ(back->GetContainer(37), back);
  ASSERT_EQ(back->GetKdrxAttachments()->size(), 2u);
  const auto& notes = back->GetKdrxAttachments()->at(0);
  EXPECT_EQ(notes.entry_name, u"notes.txt");
  EXPECT_EQ(ReadFile(platform::text::U8(notes.file_path)), "field notes\n");
  EXPECT_EQ(ReadFile(platform::text::U8(back->GetKdrxAttachments()->at(1).file_path)), "not the job database");

  // Saved again in place: the backup holds the previous version.
  kdx::SetCopyBeforeSaveFlag(1);
  const std::string before = ReadFile(job);
  kdx::UDBPoint extra(survey);
  extra.SetName(u"104");
  extra.SetPosition(5, 5);
  ASSERT_TRUE(extra.Save(1));
  back->SetModified(1);
  ASSERT_TRUE(back->DoSave(jobPath.c_str(), true)) << Shown();
  EXPECT_EQ(ReadFile(Dir() / "BACKUP" / "Site 7.rvp.bak"), before);
  EXPECT_NE(ReadFile(job), before);
  back->OnCloseDocument();

  auto* third = new KdrxDoc;
  ASSERT_TRUE(third->OnOpenDocument(jobPath));
  EXPECT_NE(third->GetSurveyDocument()->GetPoint(u"104"), 0u);
  EXPECT_EQ(third->GetKdrxAttachments()->size(), 2u);
  third->OnCloseDocument();
  EXPECT_EQ(LeftInTmp(), "") << "every working folder is gone";
}

TEST_F(JobRoundTripTest, TwoOpenJobsKeepSeparateWorkingFoldersAndDatabases) {
  auto* a = new KdrxDoc;
  auto* b = new KdrxDoc;
  ASSERT_TRUE(a->OnNewDocument());
  ASSERT_TRUE(b->OnNewDocument());
  EXPECT_NE(a->GetArchiveDirectory(), b->GetArchiveDirectory());
  EXPECT_NE(a->GetSQLiteDatabaseFromJob()->path(), b->GetSQLiteDatabaseFromJob()->path());
  const fs::path bFolder = platform::text::U8(b->GetArchiveDirectory());
  a->OnCloseDocument();
  EXPECT_TRUE(fs::exists(bFolder / "HXO.db"));
  b->OnCloseDocument();
  EXPECT_FALSE(fs::exists(bFolder));
}

TEST_F(JobRoundTripTest, DamagedArchivesAreRefusedAndTheUserTold) {
  KdrxDoc* doc = MakeFilledJob();
  const fs::path job = Dir() / "good.rvp";
  ASSERT_TRUE(doc->DoSave(U16(job.string()).c_str(), true)) << Shown();
  doc->OnCloseDocument();
  const std::string bytes = ReadFile(job);
  const struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"truncated", bytes.substr(0, bytes.size() / 2)},
      {"not a job", "PK\x05\x06" + std::string(18, '\0')},
      {"garbage", std::string(300, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path bad = Dir() / "bad.rvp";
    WriteFile(bad, c.content);
    const size_t shown = boxes_->Boxes().size();
    auto* open = new KdrxDoc;
    EXPECT_FALSE(open->OnOpenDocument(U16(bad.string())));
    EXPECT_GT(boxes_->Boxes().size(), shown);
    open->OnCloseDocument();
  }
  EXPECT_EQ(LeftInTmp(), "");
}

TEST_F(JobRoundTripTest, ALockedJobFileIsNotReplacedAndTheSaveFails) {
  KdrxDoc* doc = MakeFilledJob();
  const fs::path job = Dir() / "locked.rvp";
  const std::u16string jobPath = U16(job.string());
  ASSERT_TRUE(doc->DoSave(jobPath.c_str(), true)) << Shown();
  const std::string before = ReadFile(job);
  {
    // Another holder lets us read the file but not replace it.
    auto held = platform::files::OpenFile(job.string(), platform::files::kGenericRead, platform::files::kShareRead,
                                          platform::files::Disposition::kOpenExisting);
    ASSERT_TRUE(held);
    doc->SetModified(1);
    EXPECT_FALSE(doc->DoSave(jobPath.c_str(), true));
    EXPECT_NE(Shown().find("Failed to write"), std::string::npos) << Shown();
    EXPECT_TRUE(doc->IsModified());
    doc->SetPromptFileName(false);
    EXPECT_FALSE(doc->SaveModified()) << "a failed save without the prompt is not reported as saved";
    doc->SetPromptFileName(true);
    EXPECT_EQ(ReadFile(job), before);
  }
  EXPECT_TRUE(doc->DoSave(jobPath.c_str(), true)) << Shown();
  doc->OnCloseDocument();
}

TEST_F(JobRoundTripTest, EntryNamesThatClimbOutStayInsideTheWorkingFolder) {
  KdrxDoc* doc = MakeFilledJob();
  const fs::path job = Dir() / "hostile.rvp";
  ASSERT_TRUE(doc->DoSave(U16(job.string()).c_str(), true)) << Shown();
  doc->OnCloseDocument();
  const auto add = RunTool({"python3", "-c",
                            "import zipfile,sys\n"
                            "z=zipfile.ZipFile(sys.argv[1],'a')\n"
                            "z.writestr('../../escape.txt','x')\n"
                            "z.writestr('/abs/escape2.txt','y')\n",
                            job.string()});
  ASSERT_EQ(add.exit_code, 0) << add.output;
  auto* open = new KdrxDoc;
  ASSERT_TRUE(open->OnOpenDocument(U16(job.string()))) << Shown();
  const fs::path working = platform::text::U8(open->GetArchiveDirectory());
  for (const auto& item : *open->GetKdrxAttachments()) {
    const fs::path on_disk = platform::text::U8(item.file_path);
    EXPECT_EQ(on_disk.parent_path(), working.parent_path()) << on_disk;
  }
  EXPECT_EQ(open->GetKdrxAttachments()->size(), 4u);
  EXPECT_FALSE(fs::exists(Dir() / "escape.txt"));
  EXPECT_FALSE(fs::exists(WorkTmp() / "escape.txt"));
  EXPECT_FALSE(fs::exists("/abs/escape2.txt"));
  open->OnCloseDocument();
}

TEST_F(JobRoundTripTest, CompoundJobFileSavesAndReopens) {
  KdrxDoc* doc = MakeFilledJob();
  doc->GetKdrxAttachments()->clear();
  const fs::path job = Dir() / "plain.kdx11";
  ASSERT_TRUE(doc->DoSave(U16(job.string()).c_str(), true)) << Shown();
  doc->OnCloseDocument();
  auto* back = new KdrxDoc;
  ASSERT_TRUE(back->OnOpenDocument(U16(job.string()))) << Shown();
  kdx::UTableEntry style;
  EXPECT_TRUE(back->GetTextTable()->Table().Load(style, u"Heading"));
  EXPECT_EQ(back->GetJobSettings().m_nLengthUnit, 1);
  back->OnCloseDocument();
  EXPECT_EQ(LeftInTmp(), "");
}

}  // namespace
}  // namespace office::testing
