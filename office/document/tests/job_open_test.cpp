// Opening jobs of every form: version-6 jobs upgraded into an archive beside them, old archives
// through the upgraders, compound job files with their job database, archives with road files,
// the read-only probe, and the job services around the open.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <filesystem>
#include <string>

#include "db_objects.h"
#include "job_doc_util.h"
#include "fault_file_system.h"
#include "files.h"
#include "job_containers.h"
#include "job_database_stream.h"
#include "job_test_util.h"
#include "kdrx_doc.h"
#include "message_box.h"
#include "recorder.h"
#include "small_disk.h"
#include "storage.h"
#include "survey_doc.h"
#include "utf.h"

namespace office::testing {
namespace {

namespace fs = std::filesystem;
using platform::text::U16;
using platform::text::U8;
using testsupport::ReadFile;
using testsupport::RunTool;
using testsupport::WriteFile;

class JobOpenTest : public JobTestBase {
 protected:
  void SetUp() override {
    JobTestBase::SetUp();
    kdx::CallRecorder::Instance().Reset();
  }

  // A saved job at `path` holding the points `names` (x = their index).
  void SaveJob(const fs::path& path, std::initializer_list<const char16_t*> names) {
    auto* doc = new KdrxDoc;
    ASSERT_TRUE(doc->OnNewDocument());
    double x = 0;
    for (const char16_t* name : names) {
      kdx::UDBPoint p(doc->GetSurveyDocument());
      p.SetName(name);
      p.SetPosition(x++, 2);
      ASSERT_TRUE(p.Save(1));
    }
    ASSERT_TRUE(doc->DoSave(U16(path.string()).c_str(), true)) << Shown();
    doc->OnCloseDocument();
  }

  static bool HasPoint(KdrxDoc* doc, const char16_t* name) {
    return doc->GetSurveyDocument() && doc->GetSurveyDocument()->GetPoint(name) != 0;
  }

  static std::vector<kdx::RecordedCall> Upgrades() {
    std::vector<kdx::RecordedCall> calls;
    for (const auto& call : kdx::CallRecorder::Instance().Calls())
      if (call.function.find("UVersionUpgrader") == 0) calls.push_back(call);
    return calls;
  }

  static void RunPython(const std::string& script, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/usr/bin/python3", "-c", script};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto r = RunTool(argv);
    ASSERT_EQ(r.exit_code, 0) << r.output;
  }
};

TEST_F(JobOpenTest, CompoundJobFileCarriesItsSurveyDataAndOutsideReadersSeeIt) {
  const fs::path job = Dir() / "plain.kdx11";
  SaveJob(job, {u"101", u"102"});
  // Outside readers: the stream is a plain stream of the compound file, and a sound database.
  const fs::path db = Dir() / "from-stream.db";
  RunPython("import olefile,sys\n"
            "f=olefile.OleFileIO(sys.argv[1])\n"
            "assert f.exists('Version') and f.exists('Tables/SelectByString')\n"
            "open(sys.argv[2],'wb').write(f.openstream('$SQLITE$HXO.db').read())\n",
            {job.string(), db.string()});
  const auto check = RunTool({"sqlite3", db.string(), "PRAGMA integrity_check; SELECT count(*) FROM points;"});
  EXPECT_EQ(check.output, "ok\n2\n") << check.output;

  auto* back = new KdrxDoc;
  ASSERT_TRUE(back->OnOpenDocument(U16(job.string()))) << Shown();
  EXPECT_TRUE(HasPoint(back, u"101"));
  EXPECT_TRUE(HasPoint(back, u"102"));
  // The working copy no longer carries the stream: the working "HXO.db" is the one database.
  platform::storage::StreamPtr stream;
  EXPECT_NE(back->GetRootStorage()->OpenStream(kJobDatabaseStream, platform::storage::STGM_READ |
                                                                          platform::storage::STGM_SHARE_EXCLUSIVE,
                                               &stream),
            platform::storage::S_OK);
  // Saved again (in place) and as an archive, the data stay.
  kdx::UDBPoint extra(back->GetSurveyDocument());
  extra.SetName(u"103");
  ASSERT_TRUE(extra.Save(1));
  back->SetModified(1);
  ASSERT_TRUE(back->DoSave(U16(job.string()).c_str(), true)) << Shown();
  back->OnCloseDocument();
  auto* third = new KdrxDoc;
  ASSERT_TRUE(third->OnOpenDocument(U16(job.string()))) << Shown();
  EXPECT_TRUE(HasPoint(third, u"103"));
  third->OnCloseDocument();
  EXPECT_EQ(LeftInTmp(), "");
}

TEST_F(JobOpenTest, VersionSixJobIsUpgradedBesideItAndAnExistingUpgradeIsNeverRecreated) {
  const fs::path saved = Dir() / "road.kdx11";
  SaveJob(saved, {u"1"});
  const fs::path kdx6 = Dir() / "road.kdx6";
  fs::rename(saved, kdx6);
  const std::string original = ReadFile(kdx6);
  const fs::path upgraded = Dir() / "road.kdx6.rvp";

  auto* doc = new KdrxDoc;
  ASSERT_TRUE(doc->OnOpenDocument(U16(kdx6.string()))) << Shown();
  EXPECT_EQ(U8(doc->GetPathName()), upgraded.string());
  EXPECT_NE(Shown().find("The job is of obsolete format, upgraded as\n" + upgraded.string()), std::string::npos)
      << Shown();
  const auto calls = Upgrades();
  ASSERT_EQ(calls.size(), 2u);
  const std::u16string target = U16(upgraded.string());
  EXPECT_EQ(calls[0].args, (std::vector<std::u16string>{target, u"", u"SQLite.db", target, u"null"}));
  EXPECT_EQ(calls[1].args,
            (std::vector<std::u16string>{target, u"SQLite.db", u"HXO.db", u"HalcyraOfficeData.xml", u"", u"1", target}));
  EXPECT_TRUE(HasPoint(doc, u"1"));
  EXPECT_EQ(ReadFile(kdx6), original) << "the version-6 file stays as it was";
  const auto test = RunTool({"unzip", "-t", upgraded.string()});
  EXPECT_EQ(test.exit_code, 0) << test.output;

  // Work done in the upgraded job is saved there ...
  kdx::UDBPoint later(doc->GetSurveyDocument());
  later.SetName(u"2");
  ASSERT_TRUE(later.Save(1));
  doc->SetModified(1);
  ASSERT_TRUE(doc->DoSave(target.c_str(), true)) << Shown();
  doc->OnCloseDocument();

  // ... and opening the version-6 job again opens that archive instead of recreating it.
  kdx::CallRecorder::Instance().Reset();
  auto* again = new KdrxDoc;
  ASSERT_TRUE(again->OnOpenDocument(U16(kdx6.string()))) << Shown();
  EXPECT_TRUE(Upgrades().empty());
  EXPECT_TRUE(HasPoint(again, u"2")) << "the earlier upgrade's later work is kept";
  EXPECT_EQ(U8(again->GetPathName()), upgraded.string());
  again->OnCloseDocument();
}

TEST_F(JobOpenTest, FailedUpgradeLeavesNoHalfUpgradedArchive) {
  const fs::path saved = Dir() / "bad.kdx11";
  SaveJob(saved, {u"1"});
  const fs::path kdx6 = Dir() / "bad.kdx6";
  fs::rename(saved, kdx6);
  kdx::CallRecorder::Instance().Script("UVersionUpgrader_V3_1_V4::UpgradeVersion31Job", 0);
  auto* doc = new KdrxDoc;
  EXPECT_FALSE(doc->OnOpenDocument(U16(kdx6.string())));
  EXPECT_NE(Shown().find("Unable to Open File"), std::string::npos);
  EXPECT_FALSE(fs::exists(Dir() / "bad.kdx6.rvp"));
  EXPECT_TRUE(fs::exists(kdx6));
  doc->OnCloseDocument();
  // The next try upgrades afresh.
  auto* retry = new KdrxDoc;
  ASSERT_TRUE(retry->OnOpenDocument(U16(kdx6.string()))) << Shown();
  EXPECT_TRUE(HasPoint(retry, u"1"));
  retry->OnCloseDocument();
}

TEST_F(JobOpenTest, OldArchivesGoThroughTheUpgradersTheirVersionCallsFor) {
  const fs::path saved = Dir() / "old.rvp";
  SaveJob(saved, {u"7"});
  const std::string pristine = ReadFile(saved);
  const struct {
    const char* name;
    const char* version;  // the "Version" stream, little-endian hex
    int upgrades;         // 0: refused
    const char* fromVersion2;
    const char* message;
  } cases[] = {
      {"version 2", "00000200", 2, "1", nullptr},
      {"version 3.1", "01000300", 1, "0", nullptr},
      {"version 3", "02000300", 1, "0", nullptr},
      {"version 3.0", "00000300", 0, nullptr, "Job is an obsolete v3.0 job file."},
      {"newer program", "00000900", 0, nullptr, "Job is created by a newer version and can not be opened."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kdx::CallRecorder::Instance().Reset();
    WriteFile(saved, pristine);
    RunPython("import zipfile,sys,olefile,shutil\n"
              "src=sys.argv[1]; out=src+'.tmp'\n"
              "zin=zipfile.ZipFile(src); zout=zipfile.ZipFile(out,'w',zipfile.ZIP_DEFLATED)\n"
              "for i in zin.infolist():\n"
              "  data=zin.read(i.filename)\n"
              "  if i.filename.endswith('.kdx11'):\n"
              "    open(out+'.cf','wb').write(data)\n"
              "    f=olefile.OleFileIO(out+'.cf',write_mode=True); f.write_stream('Version',bytes.fromhex(sys.argv[2])); f.close()\n"
              "    data=open(out+'.cf','rb').read()\n"
              "  zout.writestr(i,data)\n"
              "zout.close(); shutil.move(out,src)\n",
              {saved.string(), c.version});
    const size_t shown = boxes_->Boxes().size();
    auto* doc = new KdrxDoc;
    const bool opened = doc->OnOpenDocument(U16(saved.string()));
    const auto calls = Upgrades();
    EXPECT_EQ(calls.size(), static_cast<size_t>(c.upgrades));
    if (c.upgrades) {
      ASSERT_TRUE(opened) << Shown();
      EXPECT_EQ(calls.back().args[5], U16(c.fromVersion2));
      EXPECT_TRUE(HasPoint(doc, u"7"));
    } else {
      EXPECT_FALSE(opened);
      ASSERT_GE(boxes_->Boxes().size(), shown + 2);
      EXPECT_EQ(U8(boxes_->Boxes()[shown].text), c.message);
      EXPECT_EQ(U8(boxes_->Boxes()[shown + 1].text), "Unable to Open File") << "the caller's message follows";
    }
    doc->OnCloseDocument();
  }
  EXPECT_EQ(LeftInTmp(), "");
}

TEST_F(JobOpenTest, JobOfANewerProgramOpensAfterAWarning) {
  constexpr const char* kNewer = "This file was created with newer version of the program\nIt may not be possible to modify all data";
  const fs::path compound = Dir() / "newer.kdx11";
  const fs::path archive = Dir() / "newer.rvp";
  SaveJob(compound, {u"5"});
  SaveJob(archive, {u"6"});
  const std::string compoundPristine = ReadFile(compound), archivePristine = ReadFile(archive);
  // The "Version" stream rewritten in the compound file, or in the archive's job entry.
  const std::string setVersion =
      "import zipfile,sys,olefile,shutil\n"
      "src=sys.argv[1]; v=bytes.fromhex(sys.argv[2])\n"
      "def patch(cf):\n"
      "  f=olefile.OleFileIO(cf,write_mode=True); f.write_stream('Version',v); f.close()\n"
      "if not zipfile.is_zipfile(src):\n"
      "  patch(src); sys.exit(0)\n"
      "out=src+'.tmp'; zin=zipfile.ZipFile(src); zout=zipfile.ZipFile(out,'w',zipfile.ZIP_DEFLATED)\n"
      "for i in zin.infolist():\n"
      "  data=zin.read(i.filename)\n"
      "  if i.filename.endswith('.kdx11'):\n"
      "    open(out+'.cf','wb').write(data); patch(out+'.cf'); data=open(out+'.cf','rb').read()\n"
      "  zout.writestr(i,data)\n"
      "zout.close(); shutil.move(out,src)\n";
  const struct {
    const char* name;
    fs::path job;
    const std::string& pristine;
    const char* version;  // little-endian hex
    std::uint32_t expected;
    bool warned;
    const char16_t* point;
  } cases[] = {
      {"compound, a later major version", compound, compoundPristine, "00000900", 0x90000, true, u"5"},
      {"archive, a later minor version", archive, archivePristine, "03000800", 0x80003, true, u"6"},
      {"compound, the current version", compound, compoundPristine, "02000800", 0x80002, false, u"5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(c.job, c.pristine);
    RunPython(setVersion, {c.job.string(), c.version});
    const size_t shown = boxes_->Boxes().size();
    auto* doc = new KdrxDoc;
    ASSERT_TRUE(doc->OnOpenDocument(U16(c.job.string()))) << Shown();
    EXPECT_EQ(doc->GetVersion(), c.expected);
    EXPECT_TRUE(HasPoint(doc, c.point));
    std::vector<std::string> texts;
    for (size_t i = shown; i < boxes_->Boxes().size(); ++i) texts.push_back(U8(boxes_->Boxes()[i].text));
    EXPECT_EQ(texts, c.warned ? std::vector<std::string>{kNewer} : std::vector<std::string>{});
    doc->OnCloseDocument();
  }
  // Older than the oldest version this program opens: still refused.
  WriteFile(compound, compoundPristine);
  RunPython(setVersion, {compound.string(), "00000500"});
  auto* old = new KdrxDoc;
  EXPECT_FALSE(old->OnOpenDocument(U16(compound.string())));
  old->OnCloseDocument();
  EXPECT_EQ(LeftInTmp(), "");
}

TEST_F(JobOpenTest, JobFileHeldForWritingOpensReadOnly) {
  const fs::path job = Dir() / "held.rvp";
  SaveJob(job, {u"1"});
  auto held = platform::files::OpenFile(job.string(), platform::files::kGenericRead | platform::files::kGenericWrite,
                                        platform::files::kShareRead | platform::files::kShareWrite,
                                        platform::files::Disposition::kOpenExisting);
  ASSERT_TRUE(held);
  // Writing is shared, so the job opens; but our probe shares only reading, so it cannot hold the
  // file for writing against another writer.
  auto* doc = new KdrxDoc;
  ASSERT_TRUE(doc->OnOpenDocument(U16(job.string()))) << Shown();
  EXPECT_TRUE(doc->IsReadOnly());
  EXPECT_NE(Shown().find("File is open Read-Only and cannot be modified:\n" + job.string()), std::string::npos);
  doc->OnCloseDocument();
  held.file.Close();

  auto* free = new KdrxDoc;
  ASSERT_TRUE(free->OnOpenDocument(U16(job.string())));
  EXPECT_FALSE(free->IsReadOnly());
  free->OnCloseDocument();
}

TEST_F(JobOpenTest, ArchiveRoadFilesAreExtractedAndAMissingOneRefusesTheOpen) {
  const fs::path job = Dir() / "roads.rvp";
  SaveJob(job, {u"1"});
  kdx::CallRecorder::Instance().Reset();
  const std::string base = ReadFile(job);
  RunPython("import zipfile,sys\n"
            "z=zipfile.ZipFile(sys.argv[1],'a')\n"
            "z.writestr('$HXO3RD$1-Main St.rd','road one')\n"
            "z.writestr('$CSVYCODES$1-codes.mdb','old codes')\n"
            "z.writestr('roads.mdb','old survey database')\n",
            {job.string()});
  auto* doc = new KdrxDoc;
  ASSERT_TRUE(doc->OnOpenDocument(U16(job.string()))) << Shown();
  ASSERT_EQ(doc->GetRoadFileList().size(), 1u);
  const auto& road = doc->GetRoadFileList()[0];
  EXPECT_EQ(road.entry_name, u"$HXO3RD$1-Main St.rd");
  EXPECT_EQ(ReadFile(U8(road.file_path)), "road one");
  const fs::path folder = U8(doc->GetArchiveDirectory());
  EXPECT_EQ(fs::path(U8(road.file_path)).parent_path(), folder.parent_path());
  // Older ".mdb" databases are converted beside themselves.
  EXPECT_EQ(ReadFile(folder / "SurveyCodes.mdb"), "old codes");
  EXPECT_EQ(kdx::CallRecorder::Instance().CallsOf("CMdbDatabase::ConvertToSQLite").size(), 2u);
  EXPECT_TRUE(fs::exists(folder / "SurveyCodes.db"));
  const fs::path workingDb = fs::path(U8(doc->GetTempFileNameW())).replace_extension(".db");
  const auto converted = RunTool({"sqlite3", workingDb.string(), "SELECT count(*) FROM converted;"});
  EXPECT_EQ(converted.output, "1\n") << converted.output;
  EXPECT_EQ(ReadFile(folder / "ProjectName.txt"), job.string());
  EXPECT_TRUE(doc->GetKdrxAttachments()->empty()) << "road files and survey codes are no attachments";
  doc->OnCloseDocument();

  // A road entry whose name cannot be a file inside the working folder is not extracted, and
  // the job does not open without it.
  WriteFile(job, base);
  RunPython("import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'a')\nz.writestr('$HXO3RD$1-..','x')\n",
            {job.string()});
  auto* bad = new KdrxDoc;
  EXPECT_FALSE(bad->OnOpenDocument(U16(job.string())));
  EXPECT_NE(Shown().find("Unable to open the project. Please try again."), std::string::npos);
  bad->OnCloseDocument();
  EXPECT_EQ(LeftInTmp(), "");
}

// The private copy a job is opened from is never forced to the disk (a crash loses nothing the
// user's file does not hold), while saving still makes the user's file durable.
TEST_F(JobOpenTest, OpeningSyncsNoScratchCopyAndSavingStillSyncsTheJob) {
  for (const char* name : {"synced.rvp", "synced.kdx11"}) {
    SCOPED_TRACE(name);
    const fs::path job = Dir() / name;
    SaveJob(job, {u"1", u"2"});
    testsupport::FaultFileSystem logged;
    auto* doc = new KdrxDoc;
    {
      platform::files::ScopedFileSystem seam(logged);
      ASSERT_TRUE(doc->OnOpenDocument(U16(job.string()))) << Shown();
    }
    EXPECT_TRUE(HasPoint(doc, u"2"));
    const std::string stem = fs::path(name).stem().string();
    for (const std::string& line : logged.Log()) {
      EXPECT_FALSE(line.rfind("sync ", 0) == 0 && line.find(stem + "_tmp") != std::string::npos) << line;
      EXPECT_FALSE(line.rfind("write ", 0) == 0 && line.find(name) != std::string::npos) << "the user's file: " << line;
    }

    const fs::path saved = Dir() / (std::string("saved-") + name);
    logged.ClearLog();
    {
      platform::files::ScopedFileSystem seam(logged);
      ASSERT_TRUE(doc->SaveJobFile(U16(saved.string()), false)) << Shown();
    }
    const std::vector<std::string> log = logged.Log();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& line) {
      return line.rfind("sync ", 0) == 0 && line.find("saved-") != std::string::npos;
    })) << "the saved job is synced";
    doc->OnCloseDocument();
  }
}

// A pipe, a device, a folder or a file that is no job is refused before anything of it is
// copied or waited on: the open answers at once and leaves no working copy.
TEST_F(JobOpenTest, OnlyARegularFileThatBeginsAsAJobIsCopied) {
  const fs::path fifo = Dir() / "pipe.kdx11";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path archiveFifo = Dir() / "pipe.rvp";
  ASSERT_EQ(::mkfifo(archiveFifo.c_str(), 0600), 0);
  const fs::path folder = Dir() / "folder.kdx11";
  fs::create_directories(folder);
  const fs::path notes = Dir() / "notes.kdx11";
  WriteFile(notes, std::string(4096, 'n'));
  for (const fs::path& path : {fifo, archiveFifo, folder, notes, fs::path("/dev/zero")}) {
    SCOPED_TRACE(path.string());
    auto* doc = new KdrxDoc;
    EXPECT_FALSE(doc->OnOpenDocument(U16(path.string())));
    EXPECT_NE(Shown().find("Unable to Open File"), std::string::npos);
    doc->OnCloseDocument();
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(WorkTmp(), ec))
      EXPECT_FALSE(entry.is_regular_file()) << "copied: " << entry.path();
  }
}

TEST_F(JobOpenTest, DeleteJobTempFoldersRemovesOnlyWorkingFolders) {
  const fs::path outer = WorkTmp() / "$HXOjob_1";
  const fs::path inner = outer / "$HXOsub";
  fs::create_directories(inner);
  WriteFile(inner / "job_tmp1.kdx11", "x");
  WriteFile(outer / "HXO.db", "y");
  WriteFile(WorkTmp() / "other.txt", "keep");
  DeleteJobTempFolders(U16((inner / "job_tmp1.kdx11").string()));
  EXPECT_FALSE(fs::exists(outer));
  EXPECT_TRUE(fs::exists(WorkTmp() / "other.txt"));

  // A working file directly in the temporary folder, or in a folder of the user's, removes nothing.
  const fs::path user = WorkTmp() / "mine";
  fs::create_directories(user);
  WriteFile(user / "a.kdx11", "z");
  DeleteJobTempFolders(U16((user / "a.kdx11").string()));
  DeleteJobTempFolders(U16((WorkTmp() / "other.txt").string()));
  EXPECT_TRUE(fs::exists(user / "a.kdx11"));
  EXPECT_TRUE(fs::exists(WorkTmp() / "other.txt"));
  EXPECT_EQ(GetJobDatabasePath(u"/jobs/site/Road.rvp"), u"/jobs/site/HXO.db");
}

TEST_F(JobOpenTest, FixUpsRunOncePerJobAndTitleReachesSubDocuments) {
  const fs::path job = Dir() / "fix.rvp";
  SaveJob(job, {u"1"});
  auto countOf = [](const char* function) { return kdx::CallRecorder::Instance().CallsOf(function).size(); };
  kdx::CallRecorder::Instance().Reset();
  auto* first = new KdrxDoc;
  ASSERT_TRUE(first->OnOpenDocument(U16(job.string())));
  // The first open of a job runs them; the job keeps that they ran.
  EXPECT_EQ(countOf("USurveyDoc::UpdatePolylinesBreaklineFlag"), 1u);
  EXPECT_EQ(countOf("USurveyDoc::UpdateAttributesDisplayProperty"), 1u);
  first->SetModified(1);
  ASSERT_TRUE(first->DoSave(U16(job.string()).c_str(), true));
  first->OnCloseDocument();
  kdx::CallRecorder::Instance().Reset();
  auto* second = new KdrxDoc;
  ASSERT_TRUE(second->OnOpenDocument(U16(job.string())));
  EXPECT_EQ(countOf("USurveyDoc::UpdatePolylinesBreaklineFlag"), 0u);
  EXPECT_EQ(countOf("USurveyDoc::UpdateAttributesDisplayProperty"), 0u);

  const std::u16string title = second->GetTitle();
  second->SetTitle(u"");
  EXPECT_EQ(second->GetTitle(), title) << "an empty title leaves the job's own";
  second->SetTitle(u"Renamed");
  EXPECT_EQ(second->GetTitle(), u"Renamed");
  ASSERT_NE(second->GetDocList(), nullptr);
  for (auto* sub : second->GetDocList()->Docs()) EXPECT_EQ(sub->GetTitle(), u"Renamed");
  second->OnCloseDocument();
}

TEST_F(JobOpenTest, SurveyDataOfAnotherJobIsReadFromACopy) {
  const fs::path job = Dir() / "other.rvp";
  SaveJob(job, {u"55"});
  const std::string before = ReadFile(job);
  auto* doc = new KdrxDoc;
  std::vector<std::u16string> temp;
  ASSERT_TRUE(OpenJobSurveyData(doc, U16(job.string()), temp)) << Shown();
  EXPECT_TRUE(HasPoint(doc, u"55"));
  ASSERT_EQ(temp.size(), 1u);
  EXPECT_NE(temp[0], U16(job.string()));
  // The copy stays in the user's own folder, never in the shared one.
  EXPECT_EQ(fs::path(U8(temp[0])).parent_path(), fs::path(U8(PrivateTempFolder())));
  EXPECT_EQ(fs::status(U8(PrivateTempFolder())).permissions(), fs::perms::owner_all);
  doc->OnCloseDocument();
  for (const auto& file : temp) fs::remove(U8(file));
  EXPECT_EQ(ReadFile(job), before);
  EXPECT_EQ(LeftInTmp(), "");
}

TEST_F(JobOpenTest, ClosingTheLastFrameAsksAndACancelKeepsTheJob) {
  auto* doc = new KdrxDoc;
  ASSERT_TRUE(doc->OnNewDocument());
  doc->SetModified(1);
  boxes_->QueueAnswer(2);  // Cancel
  EXPECT_FALSE(doc->CanCloseFrame(nullptr));
  EXPECT_FALSE(doc->IsCloseConfirmed());
  boxes_->QueueAnswer(7);  // No
  EXPECT_TRUE(doc->CanCloseFrame(nullptr));
  EXPECT_TRUE(doc->IsCloseConfirmed());
  doc->OnCloseDocument();
}

// Rewrites the job storage inside a job archive with python's zipfile and olefile: the stream
// "Version" becomes `version`; with `damage`, the first bytes of the stream at that path too.
void RewriteJobStorage(const fs::path& archive, std::uint32_t version, const std::string& damage = {}) {
  const auto run = RunTool({"/usr/bin/python3", "-c", R"py(
import io, olefile, struct, sys, zipfile
path, version, damage = sys.argv[1], int(sys.argv[2]), sys.argv[3]
with zipfile.ZipFile(path) as z:
    items = [(i, z.read(i.filename)) for i in z.infolist()]
with zipfile.ZipFile(path, 'w') as out:
    for info, data in items:
        if info.filename.endswith('.kdx11'):
            b = io.BytesIO(data)
            f = olefile.OleFileIO(b, write_mode=True)
            f.write_stream('Version', struct.pack('<I', version))
            if damage:
                old = f.openstream(damage).read()
                f.write_stream(damage, b'XXXX' + old[4:])
            data = b.getvalue()
        out.writestr(info, data)
)py", archive.string(), std::to_string(version), damage});
  ASSERT_EQ(run.exit_code, 0) << run.output;
}

// Runs the SQL statements on the job database inside a job archive with python's sqlite3 and
// puts the database back into the archive.
void EditArchiveDatabase(const fs::path& archive, const std::vector<std::string>& statements) {
  std::vector<std::string> argv = {"/usr/bin/python3", "-c", R"py(
import os, sqlite3, sys, tempfile, zipfile
path = sys.argv[1]
with zipfile.ZipFile(path) as z:
    items = [(i, z.read(i.filename)) for i in z.infolist()]
with tempfile.TemporaryDirectory() as d:
    db = os.path.join(d, 'HXO.db')
    open(db, 'wb').write(dict((i.filename, b) for i, b in items)['HXO.db'])
    c = sqlite3.connect(db)
    for statement in sys.argv[2:]:
        c.execute(statement)
    c.commit()
    c.close()
    data = open(db, 'rb').read()
with zipfile.ZipFile(path, 'w') as out:
    for info, b in items:
        out.writestr(info, data if info.filename == 'HXO.db' else b)
)py", archive.string()};
  argv.insert(argv.end(), statements.begin(), statements.end());
  const auto run = RunTool(argv);
  ASSERT_EQ(run.exit_code, 0) << run.output;
}

// What python's zipfile and olefile read of a job archive's storage: per storage path, the names
// of the records of its "Contents" ("-" when the storage has none).
std::string StoredNames(const fs::path& archive, const std::vector<std::string>& storages) {
  std::vector<std::string> argv = {"/usr/bin/python3", "-c", R"py(
import io, olefile, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
f = olefile.OleFileIO(io.BytesIO(z.read([n for n in z.namelist() if n.endswith('.kdx11')][0])))
for s in sys.argv[2:]:
    if not f.exists(s + '/Contents'):
        print('%s:-' % s)
        continue
    text = f.openstream(s + '/Contents').read().decode('utf-8')
    print('%s:%s' % (s, ','.join(l[1:-1] for l in text.splitlines() if l.startswith('['))))
)py", archive.string()};
  argv.insert(argv.end(), storages.begin(), storages.end());
  const auto run = RunTool(argv);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  return run.output;
}

// A job stored before 0x60001 opens with its road, kerb, intersection, pavement, cut/fill,
// temporary-kerb, drainage, sewer and trench data made new and keeps everything else; from
// 0x60001 on everything stays. The load shows its steps from 20 to 60.
TEST_F(JobOpenTest, JobsBeforeTheRoadFamilyVersionGetItNewAndKeepTheRest) {
  const std::vector<std::string> storages = {"RoadData", "KerbData", "IntersectionData", "RoadPavementData",
                                             "CutFillData", "MiscellaneousData/TempKerbData", "DrainageData",
                                             "SewerData", "TrenchData", "Drawings", "Tables/Text"};
  for (const std::uint32_t version : {0x60000u, 0x60001u}) {
    const fs::path job = Dir() / ("roads-" + std::to_string(version) + ".rvp");
    {
      auto* doc = new KdrxDoc;
      ASSERT_TRUE(doc->OnNewDocument());
      ASSERT_TRUE(doc->GetRoadDataContainer()->AddRoad(u"Main Road"));
      ASSERT_TRUE(doc->GetKerbDataContainer()->AddKerb(u"Kerb 1", 3));
      for (int entry : {48, 49, 50, 51}) ASSERT_TRUE(doc->GetEntry(entry)->Table().Add({u"Item", 0, {}}));
      ASSERT_NE(doc->GetDrainDataContainer()->AddDrain(u"Drain 1"), nullptr);
      ASSERT_NE(doc->GetSewerDataContainer()->AddSewer(u"Sewer 1"), nullptr);
      ASSERT_NE(doc->GetTrenchDataContainer()->AddDocument(u"Trench 1"), nullptr);
      ASSERT_NE(doc->GetDrawingContainer()->CreateDrawingDoc(u"Sheet 1"), nullptr);
      ASSERT_TRUE(doc->GetTextTable()->Table().Add({u"Kept Style", 0, {}}));
      kdx::UDBPoint p(doc->GetSurveyDocument());
      p.SetName(u"101");
      ASSERT_TRUE(p.Save(1));
      doc->SetModified(1);
      ASSERT_TRUE(doc->DoSave(U16(job.string()).c_str(), true)) << Shown();
      doc->OnCloseDocument();
    }
    RewriteJobStorage(job, version);
    kdx::CallRecorder::Instance().Reset();
    auto* doc = new KdrxDoc;
    ASSERT_TRUE(doc->OnOpenDocument(U16(job.string()))) << Shown();
    const bool kept = version >= kFirstRoadFamilyVersion;
    EXPECT_EQ(doc->FindRoad(u"Main Road"), kept) << version;
    EXPECT_EQ(doc->FindKerb(u"Kerb 1"), kept);
    for (int entry : {48, 49, 50, 51}) EXPECT_EQ(doc->GetEntry(entry)->Table().GetCount(), kept ? 1 : 0) << entry;
    EXPECT_EQ(doc->FindDrain(u"Drain 1"), kept);
    EXPECT_EQ(doc->FindSewer(u"Sewer 1"), kept);
    EXPECT_EQ(doc->FindTrench(u"Trench 1"), kept);
    EXPECT_NE(doc->GetDrawingContainer()->GetDrawingDoc(u"Sheet 1"), nullptr);
    EXPECT_NE(doc->GetTextTable()->Table().Find(u"Kept Style"), 0);
    EXPECT_TRUE(HasPoint(doc, u"101"));
    std::string steps;
    for (const auto& call : kdx::CallRecorder::Instance().CallsOf("UAppUIMgr::SetTextProgBar"))
      steps += U8(call.args[0]) + " " + U8(call.args[1]) + "\n";
    EXPECT_EQ(steps,
              "5 Opening Project\n10 null\n20 Opening Survey\n30 Opening Roads\n40 Opening Drains\n"
              "50 Opening Sewer\n60 Opening Drawings\n100 null\n");
    // Saved again, the job holds what it opened with.
    doc->SetModified(1);
    ASSERT_TRUE(doc->DoSave(U16(job.string()).c_str(), true)) << Shown();
    doc->OnCloseDocument();
    const std::string item = kept ? "Item" : "";
    EXPECT_EQ(StoredNames(job, storages),
              "RoadData:" + std::string(kept ? "Main Road" : "") + "\nKerbData:" + (kept ? "Kerb 1" : "") +
                  "\nIntersectionData:" + item + "\nRoadPavementData:" + item + "\nCutFillData:" + item +
                  "\nMiscellaneousData/TempKerbData:" + item + "\nDrainageData:" + (kept ? "Drain 1" : "") +
                  "\nSewerData:" + (kept ? "Sewer 1" : "") + "\nTrenchData:" + (kept ? "Trench 1" : "") +
                  "\nDrawings:Sheet 1\nTables/Text:$$DEFAULT,Annotation,Point Label,Kept Style\n")
        << version;
  }
}

// An outside writer (python's sqlite3) leaves the redline layer as the current layer and a vertex
// of no polyline in a job's database: the open removes the layer, makes layer 1 current and
// purges the stray row.
TEST_F(JobOpenTest, RedlinesAndStrayRowsAreGoneAfterTheOpen) {
  const fs::path job = Dir() / "redlines.rvp";
  SaveJob(job, {u"7"});
  EditArchiveDatabase(job, {"INSERT INTO layers(name, colour, flags, thickness, line_style, symbol, point_mark) "
                            "VALUES('$$$Redlines', 1, 0, 0, 0, 0, 0)",
                            "INSERT OR REPLACE INTO settings(name, value) SELECT 'CurrentLayer', id FROM layers "
                            "WHERE name = '$$$Redlines'",
                            "INSERT INTO vertices VALUES(987654, 0, 0, 1, 2, 3, 0)"});
  kdx::CallRecorder::Instance().Reset();
  auto* doc = new KdrxDoc;
  ASSERT_TRUE(doc->OnOpenDocument(U16(job.string()))) << Shown();
  kdx::USurveyDoc* survey = doc->GetSurveyDocument();
  EXPECT_EQ(survey->GetLayerId(u"$$$Redlines"), 0u);
  EXPECT_EQ(survey->GetCurrentLayerId(), 1u);
  EXPECT_TRUE(HasPoint(doc, u"7"));
  EXPECT_EQ(kdx::CallRecorder::Instance().CallsOf("USurveyDoc::ConvertCutFilltoSurfaceModel").size(), 1u);
  EXPECT_EQ(kdx::CallRecorder::Instance().CallsOf("USymbolContainer::OpenView").size(), 1u);
  EXPECT_EQ(kdx::CallRecorder::Instance().CallsOf("ULineStyleContainer::OpenView").size(), 1u);
  doc->SetModified(1);
  ASSERT_TRUE(doc->DoSave(U16(job.string()).c_str(), true)) << Shown();
  doc->OnCloseDocument();
  const fs::path out = Dir() / "redlines-db";
  ASSERT_EQ(RunTool({"unzip", "-o", "-j", job.string(), "HXO.db", "-d", out.string()}).exit_code, 0);
  const auto rows = RunTool({"sqlite3", (out / "HXO.db").string(),
                             "SELECT count(*) FROM layers WHERE name = '$$$Redlines'; SELECT count(*) FROM vertices "
                             "WHERE owner = 987654; SELECT value FROM settings WHERE name = 'CurrentLayer';"});
  EXPECT_EQ(rows.output, "0\n0\n1\n");
}

// The details and the diary are read in the form of the job's version: before 0x60002 from the
// one older stream, from then on from "Job Details" and "Diary Records".
TEST_F(JobOpenTest, DetailsAreReadInTheFormOfTheJobsVersion) {
  const fs::path job = Dir() / "details.kdx11";
  {
    auto* doc = new KdrxDoc;
    ASSERT_TRUE(doc->OnNewDocument());
    kdx::UJobDetailsData details;
    details.SetDescription(u"In two streams");
    doc->UpdateJobDetails(details);
    ASSERT_TRUE(doc->DoSave(U16(job.string()).c_str(), true)) << Shown();
    doc->OnCloseDocument();
  }
  // The older stream: one description record, then one diary entry.
  std::string older;
  const auto put = [&older](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) older += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  const auto text = [&older, &put](std::u16string_view t, bool bytes) {
    put(static_cast<std::uint32_t>(bytes ? t.size() * 2 : t.size()));
    for (char16_t c : t) older += static_cast<char>(c & 0xFF), older += static_cast<char>(c >> 8);
  };
  put(1), put(1), put(kdx::UJobDetailsData::kDescription), text(u"In one stream", true);
  put(1), text(u"2009-04-01", false), text(u"Set out", false);
  for (const std::uint32_t version : {0x60001u, 0x60002u}) {
    {
      namespace stg = platform::storage;
      stg::StoragePtr root, misc;
      stg::StreamPtr stream;
      ASSERT_EQ(stg::StgOpenStorage(U16(job.string()).c_str(), stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE, &root),
                stg::S_OK);
      ASSERT_EQ(root->OpenStorage(u"MiscellaneousData", stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE, &misc), stg::S_OK);
      ASSERT_EQ(misc->CreateStream(kdx::UJobDetailsData::kOlderDetailsStream,
                                   stg::STGM_CREATE | stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE, &stream),
                stg::S_OK);
      ASSERT_EQ(stream->Write(older.data(), static_cast<std::uint32_t>(older.size()), nullptr), stg::S_OK);
      stream.reset();
      misc.reset();
      const unsigned char bytes[4] = {static_cast<unsigned char>(version), static_cast<unsigned char>(version >> 8),
                                      static_cast<unsigned char>(version >> 16), 0};
      ASSERT_EQ(root->CreateStream(u"Version", stg::STGM_CREATE | stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE, &stream),
                stg::S_OK);
      ASSERT_EQ(stream->Write(bytes, 4, nullptr), stg::S_OK);
      stream.reset();
      ASSERT_EQ(root->Commit(stg::STGC_DEFAULT), stg::S_OK);
    }
    auto* doc = new KdrxDoc;
    ASSERT_TRUE(doc->OnOpenDocument(U16(job.string()))) << Shown();
    kdx::UJobDetailsData details;
    doc->GetJobDetails(details);
    EXPECT_EQ(U8(details.GetDescription()), version < 0x60002 ? "In one stream" : "In two streams");
    EXPECT_EQ(details.m_Diary.size(), version < 0x60002 ? 1u : 0u);
    doc->OnCloseDocument();
  }
}

// The job's own sub-documents decide too: when the survey data's container cannot read what it
// holds, the job is refused and nothing of it is written over.
// A part that is stored but cannot be read is never made new over what is stored: the open is
// refused, names the part and leaves the job file as it was, whichever kind of part it is.
TEST_F(JobOpenTest, AJobWhosePartsCannotBeReadIsRefusedAndLeftAsItIs) {
  const struct {
    const char* stream;  // damaged at its start
    const char* part;    // as the message names it
  } cases[] = {
      {"SurveyData/LayerTransLookUpTable", "SurveyData"},
      {"Tables/AngleAnnotation/Contents", "AngleAnnotation"},
      {"Tables/Colours", "Tables/Colours"},
      {"Settings", "Settings"},
      {"MiscellaneousData/Job Details", "MiscellaneousData/Job Details"},
      {"MiscellaneousData/Diary Records", "MiscellaneousData/Diary Records"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stream);
    boxes_ = std::make_shared<platform::ui::ScriptedMessageBoxService>();
    const platform::ui::ScopedMessageBoxService scoped(boxes_);
    const fs::path job = Dir() / "damaged.rvp";
    SaveJob(job, {u"1"});
    RewriteJobStorage(job, kCurrentVersion, c.stream);
    const std::string before = ReadFile(job);
    auto* doc = new KdrxDoc;
    EXPECT_FALSE(doc->OnOpenDocument(U16(job.string())));
    delete doc;
    EXPECT_EQ(Shown(), std::string("The job was not opened: these parts of it cannot be read, and a save would lose "
                                   "them:\n") + c.part + "\nThe job file is unchanged.\n");
    EXPECT_EQ(ReadFile(job), before);
    EXPECT_EQ(LeftInTmp(), "");
  }
}

// The stored version and the job database's version refuse a job with the messages of each case.
TEST_F(JobOpenTest, VersionsThisProgramCannotTakeAreRefusedWithTheirMessages) {
  const fs::path job = Dir() / "versions.rvp";
  SaveJob(job, {u"1"});
  RewriteJobStorage(job, 0x5FFFF);
  auto* doc = new KdrxDoc;
  EXPECT_FALSE(doc->OnOpenDocument(U16(job.string())));
  delete doc;
  EXPECT_EQ(Shown(), "Obsolete File Format\n");
  RewriteJobStorage(job, 0x80003);
  doc = new KdrxDoc;
  EXPECT_TRUE(doc->OnOpenDocument(U16(job.string()))) << Shown();
  doc->OnCloseDocument();
  EXPECT_EQ(Shown(), "Obsolete File Format\nThis file was created with newer version of the program\nIt may not be possible "
                     "to modify all data\n");
  // The job database's own version, set by an outside writer.
  const struct {
    int userVersion;
    const char* message;
  } databases[] = {{1, "This file is an obsolete interim file format. It cannot be opened.\n"},
                   {99, "This file was created by a newer version of v4. It cannot open it. Please try to open it with a "
                        "newer version.\n"}};
  for (const auto& d : databases) {
    SaveJob(job, {u"1"});
    EditArchiveDatabase(job, {"PRAGMA user_version = " + std::to_string(d.userVersion)});
    boxes_ = std::make_shared<platform::ui::ScriptedMessageBoxService>();
    const platform::ui::ScopedMessageBoxService scoped(boxes_);
    doc = new KdrxDoc;
    EXPECT_FALSE(doc->OnOpenDocument(U16(job.string())));
    delete doc;
    EXPECT_EQ(Shown(), d.message);
  }
  EXPECT_EQ(LeftInTmp(), "");
}

// Answers the free-space question: makes room first, then presses `answer`; every other box is
// answered OK.
class RoomMaker : public platform::ui::MessageBoxService {
 public:
  RoomMaker(std::function<void()> makeRoom, int answer) : makeRoom_(std::move(makeRoom)), answer_(answer) {}
  platform::ui::MessageBoxAnswer Show(const platform::ui::MessageBoxRequest& request) override {
    asked.push_back(U8(request.text));
    if ((request.style & platform::ui::kMbTypeMask) != platform::ui::kMbRetryCancel) return {platform::ui::kIdOk};
    makeRoom_();
    return {answer_};
  }
  std::optional<std::u16string> Prompt(const platform::ui::PromptRequest&) override { return std::nullopt; }
  std::vector<std::string> asked;

 private:
  std::function<void()> makeRoom_;
  int answer_;
};

// Opening a job while the temporary folder's disk has less room than the job takes asks the user
// to make room: Retry after room was made opens the job, Cancel gives the open up. On a small
// file system of its own where mounting is allowed, else on the file layer's fault seam.
TEST_F(JobOpenTest, AFullTemporaryDiskAsksForRoomAndRetryGoesOn) {
  const fs::path job = Dir() / "room.rvp";
  SaveJob(job, {u"1", u"2", u"3"});
  const std::size_t size = fs::file_size(job);
  const fs::path disk = Dir() / "small";
  fs::create_directories(disk);
  const bool mounted = testsupport::MountSmallDisk(disk, 4 << 20);
  testsupport::FaultFileSystem faults;
  std::unique_ptr<platform::files::ScopedFileSystem> seam;
  const fs::path filler = disk / "filler";
  const auto fill = [&] {
    if (!mounted) {
      faults.SetDiskRoom(size / 2);
      return;
    }
    platform::files::FreeSpace space;
    ASSERT_EQ(platform::files::GetFreeSpace(disk.string(), &space), platform::kErrorSuccess);
    WriteFile(filler, std::string(space.available - size / 2, 'f'));
  };
  const auto makeRoom = [&] {
    if (mounted) fs::remove(filler);
    else faults.Clear();
  };
  if (!mounted) seam = std::make_unique<platform::files::ScopedFileSystem>(faults);
  ::setenv("TMPDIR", disk.c_str(), 1);
  for (const int answer : {platform::ui::kIdRetry, platform::ui::kIdCancel}) {
    fill();
    auto room = std::make_shared<RoomMaker>(makeRoom, answer);
    const platform::ui::ScopedMessageBoxService scoped(room);
    auto* doc = new KdrxDoc;
    const bool opened = doc->OnOpenDocument(U16(job.string()));
    EXPECT_EQ(opened, answer == platform::ui::kIdRetry) << "mounted " << mounted;
    ASSERT_FALSE(room->asked.empty());
    const std::string& question = room->asked[0];
    EXPECT_EQ(question.rfind("There is not enough space on " + disk.string() + "/$HXOroom_", 0), 0u) << question;
    EXPECT_NE(question.find(" to run the program. 1 Mbytes are required. \nPlease make more space available on " +
                            (mounted ? disk.string() : std::string("/")) +
                            " and click Retry.\nYou may also change the temporary directory in Program Settings."),
              std::string::npos)
        << question;
    if (opened) {
      EXPECT_TRUE(HasPoint(doc, u"3"));
      EXPECT_EQ(room->asked.size(), 1u);
      doc->OnCloseDocument();
    } else {
      delete doc;
      // The open step says it could not make its copy, and the open that it failed.
      EXPECT_EQ(room->asked, (std::vector<std::string>{question, "Unable to Open File", "Unable to Open File"}));
    }
    makeRoom();
  }
  std::size_t left = 0;
  for (const auto& entry : fs::directory_iterator(disk)) left += entry.path().filename().string().rfind("hal-", 0) != 0;
  EXPECT_EQ(left, 0u) << "no working folder stays behind";
  if (mounted) testsupport::UnmountSmallDisk(disk);
}

}  // namespace
}  // namespace office::testing
