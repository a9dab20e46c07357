// The other documents that open as jobs (imported drawings and field jobs, version-5 jobs and
// their archives), the common-data document, and new jobs seeded from the default job.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "common_data_doc.h"
#include "db_objects.h"
#include "job_doc_util.h"
#include "framework_ids.h"
#include "import_docs.h"
#include "job_file_forms.h"
#include "job_table_doc.h"
#include "job_test_util.h"
#include "job_containers.h"
#include "job_host.h"
#include "kdrx4_doc.h"
#include "kdrx5_doc.h"
#include "kdx_settings.h"
#include "recorder.h"
#include "survey_doc.h"
#include "utf.h"
#include "win_app.h"

namespace office::testing {
namespace {

namespace fs = std::filesystem;
namespace stg = platform::storage;
using platform::text::U16;
using platform::text::U8;
using testsupport::ReadFile;
using testsupport::RunTool;
using testsupport::WriteFile;

constexpr int kIdNo = 7;
constexpr int kIdCancel = 2;

// Notes what each save was asked to do: a path, or "<ask>" for a Save As.
template <typename Doc>
class Recording : public Doc {
 public:
  // Overrides the virtual save, so a File Save that ends up here is noted too. The request is
  // recorded before the real save runs, which means refused and cancelled saves are listed as
  // well.
  bool DoSave(const char16_t* path, bool replace = true) override {
    asked.push_back(path ? std::u16string(path) : u"<ask>");
    return Doc::DoSave(path, replace);
  }
  // Grows with every call, including direct ones from a test, so tests clear it before checking
  // what a later File Save asks for.
  std::vector<std::u16string> asked;
};

class JobDocumentsTest : public JobTestBase {
 protected:
  void SetUp() override {
    JobTestBase::SetUp();
    // The recorder is shared by the whole process. Without the reset, calls made by an earlier
    // test would be counted in this one.
    kdx::CallRecorder::Instance().Reset();
  }
  std::u16string P(const fs::path& path) const { return U16(path.string()); }

  // A ".Z00" archive of the named files (name, content).
  void MakeZ00(const fs::path& archive, const std::vector<std::pair<std::string, std::string>>& files) {
    // Archives of the same name can be placed in different folders, so the parent folder is made
    // here on demand.
    fs::create_directories(archive.parent_path());
    std::vector<std::string> argv = {"/usr/bin/python3", "-c",
                                     "import zipfile,sys\n"
                                     "z=zipfile.ZipFile(sys.argv[1],'w')\n"
                                     "a=sys.argv[2:]\n"
                                     "for i in range(0,len(a),2): z.writestr(a[i],a[i+1])\n",
                                     archive.string()};
    // Names and contents travel as command-line arguments in pairs, so content must be short text
    // without zero bytes.
    for (const auto& [name, content] : files) {
      argv.push_back(name);
      argv.push_back(content);
    }
    const auto r = RunTool(argv);
    // A fatal failure here leaves just this helper; the calling test carries on and then fails at
    // its open.
    ASSERT_EQ(r.exit_code, 0) << r.output;
  }
};

// A job's own extension is neither a field job nor a drawing, and a null extension gets the answer
// no from both functions.
TEST_F(JobDocumentsTest, SourceExtensionsAreRecognisedWithoutCase) {
  const struct {
    const char16_t* ext;
    bool field;
    bool drawing;
  } cases[] = {{u".RKJ", true, false}, {u".rkls", true, false}, {u".DxF", false, true},
               {u".dwg", false, true}, {u".rvp", false, false}, {nullptr, false, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(jobfile::IsFieldJobExtension(c.ext), c.field) << (c.ext ? U8(c.ext) : "null");
    EXPECT_EQ(jobfile::IsDrawingExtension(c.ext), c.drawing) << (c.ext ? U8(c.ext) : "null");
  }
}

TEST_F(JobDocumentsTest, ImportedDrawingNeverOverwritesAnUnrelatedJobOfTheSameName) {
  const fs::path unrelated = Dir() / "SITE.rvp";
  WriteFile(unrelated, "someone else's job");
  // The import takes the drawing's name with the job extension, which here is the path of the file
  // written above. The test is about that path being a suggestion and not leave to write.
  auto* doc = new Recording<UAutoCADDoc>;
  ASSERT_TRUE(doc->OnOpenDocument(P(Dir() / "SITE.DXF")));
  const auto imports = kdx::CallRecorder::Instance().CallsOf("ImportAutoCAD");
  ASSERT_EQ(imports.size(), 1u);
  EXPECT_EQ(imports[0].args[0], u"DXF");
  EXPECT_EQ(imports[0].args[1], u"CL2");
  EXPECT_EQ(imports[0].args[4], P(Dir() / "SITE.DXF"));
  EXPECT_EQ(doc->GetPathName(), P(unrelated));

  // File Save asks for a name (no application here, so nothing is chosen) and writes nothing.
  doc->SetModified(1);
  EXPECT_FALSE(doc->DoFileSave());
  EXPECT_EQ(doc->asked, std::vector<std::u16string>{u"<ask>"});
  EXPECT_EQ(ReadFile(unrelated), "someone else's job");

  // Once the user chose a name, File Save writes there in place.
  const fs::path chosen = Dir() / "SITE-job.rvp";
  ASSERT_TRUE(doc->DoSave(P(chosen).c_str(), true)) << Shown();
  // The direct save above was noted too. It is cleared so that the list shows what File Save alone
  // asks for.
  doc->asked.clear();
  ASSERT_TRUE(doc->DoFileSave()) << Shown();
  EXPECT_EQ(doc->asked, std::vector<std::u16string>{P(chosen)});
  EXPECT_EQ(ReadFile(unrelated), "someone else's job");

  // The save question: No goes on, Cancel stops.
  doc->SetModified(1);
  // Answers are queued before the question is asked, since the box takes its reply from the queue
  // when it is shown.
  boxes_->QueueAnswer(kIdNo);
  EXPECT_TRUE(doc->SaveModified());
  boxes_->QueueAnswer(kIdCancel);
  EXPECT_FALSE(doc->SaveModified());
  EXPECT_EQ(U8(boxes_->Boxes().back().text), "Save File?");
  doc->OnCloseDocument();
  EXPECT_EQ(LeftInTmp(), "");
}

TEST_F(JobDocumentsTest, ImportedFieldJobHasNoPathUntilSaved) {
  auto* doc = new Recording<UTervikDoc>;
  // The path names a file that was not created; what is checked is the call to the importer and
  // the state of the document afterwards.
  ASSERT_TRUE(doc->OnOpenDocument(P(Dir() / "survey.rkj")));
  const auto imports = kdx::CallRecorder::Instance().CallsOf("ImportTervikJob");
  ASSERT_EQ(imports.size(), 1u);
  EXPECT_EQ(imports[0].args[0], P(Dir() / "survey.rkj"));
  EXPECT_TRUE(doc->GetPathName().empty());
  // An empty path leaves File Save nothing to write to, so it turns into a Save As, which fails
  // here because no name can be chosen.
  EXPECT_FALSE(doc->DoFileSave());
  EXPECT_EQ(doc->asked, std::vector<std::u16string>{u"<ask>"});
  doc->OnCloseDocument();
}

TEST_F(JobDocumentsTest, VersionFiveJobAsksForANewNameAndThenSavesInPlace) {
  const fs::path cfg = Dir() / "Jobs.old" / "SITE.CFG";
  fs::create_directories(cfg.parent_path());
  WriteFile(cfg, "v5 configuration");
  auto* doc = new Recording<Kdrx5Doc>;
  ASSERT_TRUE(doc->OnOpenDocument(P(cfg))) << Shown();
  // The document keeps the old version number and the configuration's path after opening. File
  // Save depends on this state to refuse writing in place.
  EXPECT_EQ(doc->GetVersion(), kJobVersion5);
  EXPECT_EQ(doc->GetPathName(), P(cfg));
  EXPECT_EQ(kdx::CallRecorder::Instance().CallsOf("USurveyDoc::Load(PBX)").size(), 1u);

  // Three things follow from one File Save: the notice is shown, a name is asked for, and the old
  // configuration stays as it was.
  EXPECT_FALSE(doc->DoFileSave());
  EXPECT_EQ(doc->asked, std::vector<std::u16string>{u"<ask>"});
  EXPECT_EQ(U8(boxes_->Boxes().back().text), "Unable to Update Version 5 File - Save As Version 6 File");
  EXPECT_EQ(ReadFile(cfg), "v5 configuration");

  const fs::path current = Dir() / "SITE.rvp";
  ASSERT_TRUE(doc->DoSave(P(current).c_str(), true)) << Shown();
  // The save to a new path raises the version, and from then on File Save writes to that path
  // without asking.
  EXPECT_EQ(doc->GetVersion(), kCurrentVersion);
  // Boxes collect over the whole test, so the count is kept here and compared after the next save
  // to show that no further notice came up.
  const size_t shown = boxes_->Boxes().size();
  doc->asked.clear();
  ASSERT_TRUE(doc->DoFileSave()) << Shown();
  EXPECT_EQ(doc->asked, std::vector<std::u16string>{P(current)});
  EXPECT_EQ(boxes_->Boxes().size(), shown) << "no notice once the job is a current one";
  doc->OnCloseDocument();

  // A configuration that does not open is refused.
  auto* missing = new Kdrx5Doc;
  EXPECT_FALSE(missing->OnOpenDocument(P(Dir() / "none.cfg")));
  EXPECT_EQ(U8(boxes_->Boxes().back().text), "Unable to Open File");
  missing->OnCloseDocument();
  EXPECT_EQ(LeftInTmp(), "");
}

// Answers the plain file prompt with a chosen name (empty: cancelled) and notes what it offered.
class PromptingHost : public JobHost {
 public:
  // The timer calls do nothing and the state queries answer no, so the prompt is the one part of
  // the host that affects a save.
  void SetTimer(unsigned, std::uint32_t) override {}
  void KillTimer(unsigned) override {}
  bool IsClosing() const override { return false; }
  bool IsCompressing() const override { return false; }
  // The name goes in as the suggestion and comes out as the choice. On a cancel it is left as it
  // was and false is returned.
  bool PromptFileName(std::u16string& name, std::uint32_t titleId, std::uint32_t flags) override {
    offered.push_back(name);
    titles.push_back(titleId);
    // Compares the whole flag value, so a prompt opened with an additional or missing flag fails
    // here.
    EXPECT_EQ(flags, 0x804u);
    if (answer.empty()) return false;
    name = answer;
    return true;
  }
  std::vector<std::u16string> offered;
  std::vector<std::uint32_t> titles;
  // Read at the time of the prompt, so a test can change it between two saves.
  std::u16string answer;
};

TEST_F(JobDocumentsTest, VersionFiveJobAsksTheJobHostForItsNewName) {
  const fs::path cfg = Dir() / "SITE.CFG";
  WriteFile(cfg, "v5 configuration");
  PromptingHost host;
  // The host is a local object that is registered by address, so it must be unregistered before
  // the test returns.
  SetJobHost(&host);
  auto* doc = new Kdrx5Doc;
  ASSERT_TRUE(doc->OnOpenDocument(P(cfg))) << Shown();
  // Cancelled: nothing is written and the job keeps its path.
  EXPECT_FALSE(doc->DoSave(nullptr, true));
  // Chosen: the job is saved there as a current job and takes that path; a copy keeps the path.
  const fs::path chosen = Dir() / "Chosen.rvp";
  host.answer = P(chosen);
  // With replace set to false the job is written as a copy: the file appears, but the document
  // goes on under the configuration's path.
  ASSERT_TRUE(doc->DoSave(nullptr, false)) << Shown();
  EXPECT_TRUE(fs::exists(chosen));
  EXPECT_EQ(doc->GetPathName(), P(cfg));
  // Removes the copy, so the file opened at the end of the test must come from the save that
  // follows.
  fs::remove(chosen);
  ASSERT_TRUE(doc->DoSave(nullptr, true)) << Shown();
  EXPECT_EQ(doc->GetPathName(), P(chosen));
  // Three prompts, three times the same suggestion: the configuration's name with the job
  // extension. The third shows that saving a copy did not change what is offered.
  EXPECT_EQ(host.offered, (std::vector<std::u16string>{P(Dir() / "SITE.rvp"), P(Dir() / "SITE.rvp"),
                                                       P(Dir() / "SITE.rvp")}));
  // The second title differs because that call saved a copy. The title follows the replace
  // argument.
  EXPECT_EQ(host.titles, (std::vector<std::uint32_t>{platform::framework::AFX_IDS_SAVEFILE,
                                                     platform::framework::AFX_IDS_SAVEFILECOPY,
                                                     platform::framework::AFX_IDS_SAVEFILE}));
  EXPECT_EQ(ReadFile(cfg), "v5 configuration");
  // Done after the last save that prompts and while the host still exists.
  SetJobHost(nullptr);
  doc->OnCloseDocument();
  // Opening the result with the ordinary job class shows that a current job was written, not just
  // a file with the right name.
  auto* back = new KdrxDoc;
  EXPECT_TRUE(back->OnOpenDocument(P(chosen))) << Shown();
  back->OnCloseDocument();
}

TEST_F(JobDocumentsTest, VersionFivePlotWindowsBecomeDrawingsAndItsDataFilesLoad) {
  auto& rec = kdx::CallRecorder::Instance();
  const fs::path cfg = Dir() / "v5" / "JOB.cfg";
  fs::create_directories(Dir() / "tb");
  fs::create_directories(cfg.parent_path());
  WriteFile(cfg, "v5 configuration");
  // Tab-separated rows: name, title block, value, rotation, and the X and Y position. The third
  // row names a title block for which no file is written, so it must yield no drawing.
  WriteFile(Dir() / "v5" / "JOB.win",
            "Sheet 1\tA3\t2.5\t30\t100\t200\nSheet 2\tA1\t1\t0\t5\t6\nLost\tNone\t0\t0\t0\t0\n");
  // A3 has both kinds of title block file and A1 has just the .tbk. The checks below expect .BTK
  // to win where both exist and .tbk to serve otherwise.
  WriteFile(Dir() / "tb" / "A3.BTK", "title block");
  WriteFile(Dir() / "tb" / "A3.tbk", "older title block");
  WriteFile(Dir() / "tb" / "A1.tbk", "title block");
  // Scripts the configuration's answer for the title block folder. It ends in a slash, and the
  // expected title block paths are this folder plus the file name.
  rec.ScriptText("PBX::GetConfigData", P(Dir() / "tb") + u"/");
  auto* doc = new Kdrx5Doc;
  ASSERT_TRUE(doc->OnOpenDocument(P(cfg))) << Shown();
  // The cast gives null if the entry is of another type, so the next check covers both a missing
  // and a wrong container.
  auto* drawings = dynamic_cast<UDrawingContainer*>(doc->GetEntry(43));
  ASSERT_NE(drawings, nullptr);
  ASSERT_NE(drawings->GetDrawingDoc(u"Sheet 1"), nullptr);
  EXPECT_EQ(drawings->GetDrawingDoc(u"Sheet 1")->GetTitleBlock(), P(Dir() / "tb" / "A3.BTK"));
  ASSERT_NE(drawings->GetDrawingDoc(u"Sheet 2"), nullptr);
  EXPECT_EQ(drawings->GetDrawingDoc(u"Sheet 2")->GetTitleBlock(), P(Dir() / "tb" / "A1.tbk"));
  EXPECT_EQ(drawings->GetDrawingDoc(u"Lost"), nullptr);  // neither title block reads
  kdx::UTableEntry view;
  // The view is stored in the drawing's own table under the drawing's name.
  ASSERT_TRUE(drawings->GetDrawingDoc(u"Sheet 1")->Table().Load(view, u"Sheet 1"));
  EXPECT_DOUBLE_EQ(view.GetDouble(u"X"), 100);
  EXPECT_DOUBLE_EQ(view.GetDouble(u"Y"), 200);
  // The angle is turned from counter-clockwise from east to clockwise from north: 90 - 30 = 60.
  EXPECT_DOUBLE_EQ(view.GetDouble(u"Rotation"), 60);  // 30 from east is a bearing of 60
  EXPECT_DOUBLE_EQ(view.GetDouble(u"Value"), 2.5);
  // Two drawings, two calls: the row without a title block is not initialised either.
  EXPECT_EQ(rec.CallsOf("UDrawingDoc::InitializeFromJobSettings").size(), 2u);
  EXPECT_EQ(rec.CallsOf("USurveyDoc::UpdatePropertyBar").at(0).args.at(1), u"2");
  EXPECT_EQ(rec.CallsOf("V5RoadFile::Open").at(0).args.at(1), u"16");
  for (const char* load : {"URoadDataContainer::Load", "UDrainDataContainer::Load", "USewerDataContainer::Load"})
    EXPECT_EQ(rec.CallsOf(load).size(), 1u) << load;

  // The drawings are the job's own: they come back from a saved job.
  ASSERT_TRUE(doc->DoSave(P(Dir() / "JOB.rvp").c_str(), true)) << Shown();
  doc->OnCloseDocument();
  // A fresh document has no access to the .win file's rows through the old one, so drawings found
  // here were stored in the job.
  auto* back = new KdrxDoc;
  ASSERT_TRUE(back->OnOpenDocument(P(Dir() / "JOB.rvp"))) << Shown();
  auto* saved = dynamic_cast<UDrawingContainer*>(back->GetEntry(43));
  ASSERT_NE(saved, nullptr);
  ASSERT_NE(saved->GetDrawingDoc(u"Sheet 2"), nullptr);
  EXPECT_EQ(saved->GetDrawingDoc(u"Sheet 2")->GetTitleBlock(), P(Dir() / "tb" / "A1.tbk"));
  back->OnCloseDocument();

  // A path the ANSI code page cannot hold finds no road file; drainage and sewers still load.
  rec.Reset();
  // The recorder was just reset, so the counts below belong to this second job alone and not to
  // the first, which did load its roads.
  const fs::path greek = Dir() / "\xce\xa9" / "JOB.cfg";
  fs::create_directories(greek.parent_path());
  WriteFile(greek, "v5 configuration");
  auto* other = new Kdrx5Doc;
  ASSERT_TRUE(other->OnOpenDocument(P(greek))) << Shown();
  EXPECT_TRUE(rec.CallsOf("URoadDataContainer::Load").empty());
  EXPECT_EQ(rec.CallsOf("UDrainDataContainer::Load").size(), 1u);
  EXPECT_EQ(rec.CallsOf("USewerDataContainer::Load").size(), 1u);
  auto* none = dynamic_cast<UDrawingContainer*>(other->GetEntry(43));
  ASSERT_NE(none, nullptr);
  // The container exists even when there is nothing to put in it, so callers get an empty table
  // and not a null pointer.
  EXPECT_EQ(none->Table().GetCount(), 0);  // no ".win": no drawings
  other->OnCloseDocument();
}

TEST_F(JobDocumentsTest, VersionFourJobOpensIntoANewJobAndSavesAsOne) {
  auto& rec = kdx::CallRecorder::Instance();
  const fs::path old = Dir() / "OLD.CRZ";
  // The content is a placeholder. Loading is a recorded call whose result can be scripted, as the
  // failing case further down does.
  WriteFile(old, "v4 job");
  auto* doc = new Recording<Kdrx4Doc>;
  ASSERT_TRUE(doc->OnOpenDocument(P(old))) << Shown();
  // The document keeps the old file's path, yet File Save must not use it, as the next checks
  // show.
  EXPECT_EQ(doc->GetPathName(), P(old));
  EXPECT_EQ(rec.CallsOf("USurveyDoc::Load(V4File)").size(), 1u);
  EXPECT_EQ(rec.CallsOf("USurveyDoc::UpdatePropertyBar").size(), 1u);
  // A ".CRZ" file is never written in place: the prompt asks (and, headless, cancels).
  EXPECT_FALSE(doc->DoFileSave());
  EXPECT_EQ(doc->asked, std::vector<std::u16string>{u"<ask>"});
  EXPECT_EQ(ReadFile(old), "v4 job");
  // Saving goes through the job's save.
  ASSERT_TRUE(doc->OnSaveDocument(P(Dir() / "NEW.rvp"))) << Shown();
  EXPECT_TRUE(fs::exists(Dir() / "NEW.rvp"));
  doc->OnCloseDocument();
  // Counted after the document is closed, so the old file was neither left open nor closed twice.
  EXPECT_EQ(rec.CallsOf("V4File::Close").size(), 1u);

  // A file that does not load fails without a message.
  const size_t shown = boxes_->Boxes().size();
  // The scripted 0 makes the load fail for a file that exists, while the second path has no file
  // at all. Both have to fail in the same quiet way.
  rec.Script("USurveyDoc::Load(V4File)", 0);
  for (const fs::path& path : {old, Dir() / "missing.v4"}) {
    auto* bad = new Kdrx4Doc;
    EXPECT_FALSE(bad->OnOpenDocument(P(path)));
    bad->OnCloseDocument();
  }
  // The count was taken before the loop, so a box from either failure would show up here.
  EXPECT_EQ(boxes_->Boxes().size(), shown);
  EXPECT_EQ(LeftInTmp(), "");
}

TEST_F(JobDocumentsTest, EachZ00ArchiveGetsItsOwnFolderAndClosingOneKeepsTheOther) {
  // Both archives and both configurations share their names. A folder named after the archive
  // alone would mix the two jobs, and each archive carries one extra file that would give this
  // away.
  MakeZ00(Dir() / "a" / "JOB.Z00", {{"JOB.CFG", "first"}, {"only-a.pts", "a"}});
  MakeZ00(Dir() / "b" / "JOB.Z00", {{"JOB.CFG", "second"}, {"only-b.pts", "b"}});
  auto* first = new Kdrx5Z00Doc;
  ASSERT_TRUE(first->OnOpenDocument(P(Dir() / "a" / "JOB.Z00"))) << Shown();
  auto* second = new Kdrx5Z00Doc;
  ASSERT_TRUE(second->OnOpenDocument(P(Dir() / "b" / "JOB.Z00"))) << Shown();
  const fs::path a = U8(first->GetExtractFolder());
  const fs::path b = U8(second->GetExtractFolder());
  // Fatal, because the checks on separate content mean nothing if both jobs use the same folder.
  ASSERT_NE(a, b);
  // Extracted into the user's own folder, never the shared one.
  EXPECT_EQ(a.string().rfind(U8(PrivateTempFolder()) + "/Z00ZIP", 0), 0u) << a;
  EXPECT_EQ(ReadFile(U8(first->GetPathName())), "first");
  EXPECT_EQ(ReadFile(U8(second->GetPathName())), "second");
  EXPECT_FALSE(fs::exists(a / "only-b.pts")) << "a folder of its own, empty before extraction";

  // Only a ".kdxx" target is written.
  const fs::path other = Dir() / "JOB.rvp";
  // Refused by its extension: the target is not written and the user gets the version 5 notice.
  EXPECT_FALSE(second->OnSaveDocument(P(other)));
  EXPECT_FALSE(fs::exists(other));
  EXPECT_EQ(U8(boxes_->Boxes().back().text), "Unable to Update Version 5 File - Save As Version 6 File");

  // The second job is closed while the first is still open, and the first one's files are looked
  // at right after.
  second->OnCloseDocument();
  EXPECT_FALSE(fs::exists(b));
  EXPECT_EQ(ReadFile(a / "only-a.pts"), "a") << "closing one archive's job keeps the other's files";
  // Written in capitals, so this also shows that the extension is matched without regard to case.
  const fs::path kdxx = Dir() / "JOB.KDXX";
  ASSERT_TRUE(first->DoSave(P(kdxx).c_str(), true)) << Shown();
  EXPECT_TRUE(fs::exists(kdxx));
  // The folder is already gone before the document is closed, so nothing can be read from it after
  // this save.
  EXPECT_FALSE(fs::exists(a)) << "the extraction folder goes once the job is saved";
  first->OnCloseDocument();

  // Without a configuration at the top level the archive does not open.
  MakeZ00(Dir() / "c" / "NOCFG.Z00", {{"sub/JOB.CFG", "deep"}, {"readme.txt", "x"}});
  auto* none = new Kdrx5Z00Doc;
  EXPECT_FALSE(none->OnOpenDocument(P(Dir() / "c" / "NOCFG.Z00")));
  EXPECT_EQ(U8(boxes_->Boxes().back().text), "File open failed, No CFG File found....");
  // The path is copied out first, since the document cannot be asked once it is deleted.
  const fs::path left = U8(none->GetExtractFolder());
  // Deleted directly and not through a close, so the destructor by itself has to remove the folder
  // of a failed open.
  delete none;
  EXPECT_FALSE(fs::exists(left));
}

TEST_F(JobDocumentsTest, CommonDataBlockIsCopiedFromItsParent) {
  stg::StoragePtr storage;
  const std::u16string parentFile = P(Dir() / "parent.stg");
  // Stands in for the parent job's storage. It begins without streams, so the same parent serves
  // first for the failing copy and then for the working one.
  ASSERT_EQ(stg::StgCreateDocfile(parentFile.c_str(), stg::STGM_CREATE | stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE,
                                  &storage),
            stg::S_OK);
  JobTableDoc parent;
  parent.AttachStorage(storage);

  {
    // A block nobody has filled has no data file, so callers must be ready for null.
    UCommonDataContainer empty;
    EXPECT_EQ(empty.GetBlockDataFile(), nullptr);
  }
  {
    // A separate block for the failure keeps a half-finished attempt from influencing the later
    // copy.
    UCommonDataContainer block;
    EXPECT_FALSE(block.CreateCommonDataFromParent(&parent)) << "the parent has no \"Data\" stream";
  }
  kdxutils::UStreamFile data;
  ASSERT_TRUE(data.CreateStream(u"Data", storage.get()));
  // 70000 bytes is more than 65536, so a copy that stopped after one buffer of 64 KiB would come
  // out short.
  const std::string bytes(70000, 'q');
  ASSERT_TRUE(data.Write(bytes.data(), static_cast<uint32_t>(bytes.size())));
  // The stream is closed before the block copies it, so the data is complete and the stream is
  // free to be opened again.
  data.Close();
  {
    UCommonDataContainer block;
    ASSERT_TRUE(block.CreateCommonDataFromParent(&parent));
    ASSERT_NE(block.GetBlockDataFile(), nullptr);
    // Reads the copy back through the block's own storage, which proves the bytes are there and
    // not just reachable through the parent.
    kdxutils::UStreamFile copy;
    ASSERT_TRUE(copy.OpenStream(u"Data", block.GetStorage()));
    EXPECT_EQ(copy.ReadAll(), bytes);
  }
  // The blocks above were destroyed at the ends of their scopes, so their temporary files should
  // be gone by the time the folder is searched.
  parent.DetachStorage();
  // The temporary compound files are gone with their documents.
  for (const auto& entry : fs::recursive_directory_iterator(WorkTmp()))
    EXPECT_FALSE(entry.is_regular_file()) << entry.path();
}

TEST_F(JobDocumentsTest, NewJobStartsFromTheDefaultJobWhenAskedTo) {
  const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
  // Copied into a string because changing the environment may invalidate the pointer. Afterwards
  // the pointer is used just to tell whether the variable was set.
  const std::string saved = oldConfig ? oldConfig : "";
  ::setenv("XDG_CONFIG_HOME", (Dir() / "config").c_str(), 1);
  // Made after the configuration folder has been redirected into the test's own folder, so the
  // profile settings written below are meant to land there.
  platform::framework::CWinApp app(u"JobDocumentsTest");
  // The process id keeps test runs going on at the same time from sharing a settings key.
  app.SetRegistryKey(U16("HalcyraJobTest" + std::to_string(::getpid())));

  // A default job with a text style, settings and survey data.
  auto* source = new KdrxDoc;
  ASSERT_TRUE(source->OnNewDocument());
  kdx::UTableEntry style;
  style.name = u"Heading";
  ASSERT_TRUE(source->GetTextTable()->Table().Add(style));
  // Works on a copy of the settings, which takes effect in the job when it is handed back below.
  kdx::UJobSettings settings = source->GetJobSettings();
  settings.m_nLengthUnit = 2;
  source->UpdateJobSettings(settings);
  kdx::UDBPoint p(source->GetSurveyDocument());
  p.SetName(u"900");
  ASSERT_TRUE(p.Save(1));
  const fs::path defaultJob = Dir() / "default.rvp";
  ASSERT_TRUE(source->DoSave(P(defaultJob).c_str(), true)) << Shown();
  source->OnCloseDocument();
  // Kept byte for byte, because creating jobs from the default must leave its file alone.
  const std::string before = ReadFile(defaultJob);

  // Three ways to get a plain new job and one to get a seeded one. The padded value shows that
  // blanks around the path are ignored, and the value of blanks alone that nothing is left to open
  // then.
  const struct {
    const char* name;
    int flag;
    std::u16string value;
    bool seeded;
  } cases[] = {
      {"flag off", 0, P(defaultJob), false},
      {"blanks only", 1, u"   ", false},
      {"a text file", 1, P(Dir() / "notes.txt"), false},
      {"a job archive, padded", 1, u"  " + P(defaultJob) + u" ", true},
  };
  // The file has to exist, so that the case is turned down for not being a job and not for being
  // missing.
  WriteFile(Dir() / "notes.txt", "not a job");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Flag and path are both set before the new document is made, because they are consulted while
    // it starts.
    kdx::SetNewJobWithTemplateFlag(c.flag);
    ASSERT_TRUE(app.WriteProfileString(u"", u"DefaultJobName", c.value.c_str()));
    auto* doc = new KdrxDoc;
    ASSERT_TRUE(doc->OnNewDocument()) << Shown();
    kdx::UTableEntry loaded;
    // Style, length unit and point come from different parts of the job, so seeding has to bring
    // over all three or none. The unit check relies on 2 not being the unit of a plain new job.
    EXPECT_EQ(doc->GetTextTable()->Table().Load(loaded, u"Heading"), c.seeded);
    EXPECT_EQ(doc->GetJobSettings().m_nLengthUnit == 2, c.seeded);
    EXPECT_EQ(doc->GetSurveyDocument()->GetPoint(u"900") != 0, c.seeded);
    // A seeded job counts as untouched, so closing it right away raises no question about saving.
    EXPECT_FALSE(doc->IsModified());
    doc->OnCloseDocument();
  }
  EXPECT_EQ(ReadFile(defaultJob), before) << "the default job is only read";
  // The flag outlives this test, so it is cleared to keep later new jobs plain.
  kdx::SetNewJobWithTemplateFlag(0);
  // A null value deletes the setting instead of storing an empty one.
  app.WriteProfileString(u"", u"DefaultJobName", nullptr);
  // A variable that was not set before is removed again below, which is not the same as leaving it
  // empty.
  if (oldConfig) ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(LeftInTmp(), "");
}

}  // namespace
}  // namespace office::testing
