// The save road of a job: the prompt and its checks, targets by extension, the automatic
// recovery save, the Save command and the close prompt, "Save As (minimized sized)", the
// preview picture and preview file, and the safe rewrite of a compound job file.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "db_objects.h"
#include "job_doc_util.h"
#include "db_sqlite.h"
#include "db_transaction.h"
#include "fault_file_system.h"
#include "file_dialog.h"
#include "file_system.h"
#include "files.h"
#include "job_host.h"
#include "job_test_util.h"
#include "kdrx_doc.h"
#include "kdx_settings.h"
#include "message_types.h"
#include "recorder.h"
#include "storage.h"
#include "survey_doc.h"
#include "utf.h"

namespace office::testing {
namespace {

namespace fs = std::filesystem;
namespace ui = platform::ui;
using platform::text::U16;
using platform::text::U8;
using testsupport::ReadFile;
using testsupport::RunTool;
using testsupport::WriteFile;

// Test double for the job's host. Timer calls, prompts and redline switches are logged in call
// order, and the two prompts give back preset answers. Tests set the answers before a save and
// read the logs after it; a log that is not cleared still holds the entries of earlier steps.
class RecordingHost : public JobHost {
 public:
  void SetTimer(unsigned id, std::uint32_t ms) override { set.push_back({id, ms}); }
  void KillTimer(unsigned id) override { killed.push_back(id); }
  bool IsClosing() const override { return false; }
  bool IsCompressing() const override { return false; }
  // The name carries the proposal in and the answer out, so it is logged before it is overwritten.
  // An empty answer returns 0 and leaves the name alone, which DoSave takes as a cancel. Otherwise
  // the returned number is the version the file is to be written in. The flag check runs in each
  // test that reaches this prompt.
  std::uint32_t PromptFileNameEx(std::u16string& name, std::uint32_t titleId, std::uint32_t flags) override {
    offered.push_back(name);
    titles.push_back(titleId);
    EXPECT_EQ(flags, 0x804u);
    if (answer.empty()) return 0;
    name = answer;
    return version;
  }
  int PromptSaveAsProject() override {
    ++projectPrompts;
    return projectAnswer;
  }
  void SetCloudRedlines(bool on) override { redlines.push_back(on); }

  std::vector<std::pair<unsigned, std::uint32_t>> set;
  std::vector<unsigned> killed;
  std::vector<std::u16string> offered;
  std::vector<std::uint32_t> titles;
  // Stays in force until a test changes it, so two prompts in a row get the same name. Empty at
  // first, so a prompt the test did not plan for ends as a cancel.
  std::u16string answer;
  std::uint32_t version = kCurrentVersion;
  int projectAnswer = ui::kIdNo;
  int projectPrompts = 0;
  std::vector<bool> redlines;
};

// Fixture that installs the recording host and fixed save settings for each test. Tests work with
// plain KdrxDoc pointers; docs_ holds the documents that are still open, and TearDown closes
// whatever a test left in it.
class JobSaveTest : public JobTestBase {
 protected:
  // The recorder is one shared instance and the settings are set through free functions, so both
  // are put into a known state here; otherwise the result of one test could depend on the one
  // before it.
  void SetUp() override {
    JobTestBase::SetUp();
    SetJobHost(&host_);
    kdx::CallRecorder::Instance().Reset();
    kdx::SetAutoSaveFlag(1);
    // Given in minutes, while the host's timer takes milliseconds: 10 * 60 * 1000 = 600000 is the
    // reminder period the tests expect.
    kdx::SetAutoSaveInterval(10);
    kdx::SetAutoActualSaveFlag(1);
    // The period of the automatic recovery save, also in minutes: 5 gives the 300000 ms seen on
    // kAutoSaveTimer.
    kdx::SetDefaultAutoActualSaveInterval(5);
    kdx::SetCopyBeforeSaveFlag(0);
  }
  // The documents are closed while the host is still installed. The host pointer is cleared next,
  // because host_ ends with the fixture. The loop calls OnCloseDocument directly and not Close,
  // which would erase from docs_ while it is being walked.
  void TearDown() override {
    for (KdrxDoc* doc : docs_) doc->OnCloseDocument();
    SetJobHost(nullptr);
    JobTestBase::TearDown();
  }

  // A new job with two points (100 apart east, 40 north) and a description.
  KdrxDoc* NewJob() {
    auto* doc = new KdrxDoc;
    EXPECT_TRUE(doc->OnNewDocument());
    docs_.push_back(doc);
    AddPoint(doc, u"1", 0, 0);
    // The extent of 100 by 40 is what the preview picture test derives its pixels from. The name
    // "3" stays free for tests that add a point after the first save.
    AddPoint(doc, u"2", 100, 40);
    kdx::UJobDetailsData details;
    // The last letter lies outside ASCII, so a wrong conversion on the way to a file and back
    // shows up: it is one unit in UTF-16 but the two bytes c3 a9 in UTF-8.
    details.SetDescription(u"North lot \u00e9");
    doc->UpdateJobDetails(details);
    return doc;
  }
  // Stores the point in the job's survey data and then marks the document modified by hand. The
  // tests that look at IsModified after adding a point build on that second step.
  static void AddPoint(KdrxDoc* doc, const std::u16string& name, double x, double y) {
    kdx::UDBPoint p(doc->GetSurveyDocument());
    p.SetName(name);
    p.SetPosition(x, y);
    EXPECT_TRUE(p.Save(1));
    doc->SetModified(1);
  }
  // EXPECT_TRUE does not leave the function, so a document that failed to open is still registered
  // and returned, and TearDown closes it like the others.
  KdrxDoc* Open(const fs::path& path) {
    auto* doc = new KdrxDoc;
    EXPECT_TRUE(doc->OnOpenDocument(U16(path.string()))) << Shown();
    docs_.push_back(doc);
    return doc;
  }
  // The document leaves docs_ first, so that TearDown does not close it a second time. The pointer
  // must not be used after this call.
  void Close(KdrxDoc* doc) {
    std::erase(docs_, doc);
    doc->OnCloseDocument();
  }
  std::u16string Path(const std::string& name) const { return U16((Dir() / name).string()); }
  // Gives an empty string when no box has been shown, so that a comparison fails in the ordinary
  // way and back() is not called on an empty list.
  std::string LastBox() const {
    const auto boxes = boxes_->Boxes();
    return boxes.empty() ? "" : U8(boxes.back().text);
  }

  RecordingHost host_;
  std::vector<KdrxDoc*> docs_;
};

// A null name sends DoSave to the host's prompt, and the second argument says whether the document
// takes over the new name. The steps build on each other: the copy at the end must leave the name
// Chosen.rvp that the middle step gave.
TEST_F(JobSaveTest, SaveAsAsksForTheNameAndKeepsTheChosenVersion) {
  KdrxDoc* doc = NewJob();
  // Cancelled: nothing written.
  EXPECT_FALSE(doc->DoSave(nullptr, true));
  ASSERT_EQ(host_.titles.size(), 1u);
  EXPECT_EQ(host_.titles[0], platform::framework::AFX_IDS_SAVEFILE);

  // The second file type writes the earlier version. The redlines layer (current) goes first.
  kdx::USurveyDoc* survey = doc->GetSurveyDocument();
  const kdx::ObjectId redlines = survey->AddLayer(u"$$$Redlines");
  // Making the layer current forces the save to pick another current layer before it can remove
  // this one. Afterwards the name looks up as 0, meaning no such layer, and layer 1 is current.
  ASSERT_TRUE(survey->SetCurrentLayerId(redlines));
  host_.answer = Path("Chosen.rvp");
  host_.version = 0x80001;
  ASSERT_TRUE(doc->DoSave(nullptr, true)) << Shown();
  EXPECT_EQ(survey->GetLayerId(u"$$$Redlines"), 0u);
  EXPECT_EQ(survey->GetCurrentLayerId(), 1u);
  EXPECT_EQ(host_.redlines, std::vector<bool>{false});
  EXPECT_EQ(doc->GetPathName(), host_.answer);
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(doc->GetJobSettings().m_nVersion, 0x80001u);
  // The reminder stopped for the save and started again after it.
  EXPECT_EQ(host_.killed, std::vector<unsigned>{kSaveReminderTimer});
  ASSERT_FALSE(host_.set.empty());
  EXPECT_EQ(host_.set.back(), (std::pair<unsigned, std::uint32_t>{kSaveReminderTimer, 600000u}));
  // Reading the file back shows that the version went into the file and not just into the settings
  // in memory.
  EXPECT_EQ(Open(Dir() / "Chosen.rvp")->GetVersion(), 0x80001u);

  // A copy (no replace) asks with the copy title and leaves the document's name.
  host_.answer = Path("Copy.rvp");
  ASSERT_TRUE(doc->DoSave(nullptr, false));
  EXPECT_EQ(host_.titles.back(), platform::framework::AFX_IDS_SAVEFILECOPY);
  EXPECT_EQ(doc->GetPathName(), Path("Chosen.rvp"));
  EXPECT_TRUE(fs::exists(Dir() / "Copy.rvp"));
}

// All rows run on one document, which is saved first so that it has a name to keep. The calls pass
// true for replace, so the name check has force: an export must not take over the job's name even
// when asked to.
TEST_F(JobSaveTest, TargetsAreSavedExportedOrRefusedByExtension) {
  KdrxDoc* doc = NewJob();
  ASSERT_TRUE(doc->DoSave(Path("Base.rvp").c_str(), true));
  auto& recorder = kdx::CallRecorder::Instance();
  struct Case {
    std::string name;
    bool saved;
    const char* message;   // the last message, or null for none
    const char* exporter;  // the outside export called, or null
  };
  // Mixed upper and lower case shows that the extension is matched without regard to case. The
  // last row is built to a full path of exactly 258 characters: with a folder of 20 it gets 258 -
  // 25 = 233 letters, and 20 + 1 + 233 + 4 = 258. The subtraction is unsigned, so the test
  // folder's path must stay shorter than that.
  const Case cases[] = {
      {"report.REP", false, "Cannot Save Job as a Report", nullptr},
      {"report.rep", false, "Cannot Save Job as a Report", nullptr},
      {"drawing.DWG", true, nullptr, "USurveyDoc::ExportAcad"},
      {"drawing.dxf", true, nullptr, "USurveyDoc::ExportAcad"},
      {"field.rkj", true, nullptr, "ExportTervikJob"},
      {"field.RKLS", true, nullptr, "ExportTervikJob"},
      {std::string(258 - (Dir().string().size() + 1 + 4), 'n') + ".rvp", false,
       "File path and name exceeds the maximum length.", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each row, because two rows call the same export and each expects exactly one
    // call.
    recorder.Reset();
    // Counted before the save: LastBox alone would still show the message of an earlier row when
    // this one says nothing.
    const size_t boxes = boxes_->Boxes().size();
    EXPECT_EQ(doc->DoSave(Path(c.name).c_str(), true), c.saved);
    EXPECT_EQ(doc->GetPathName(), Path("Base.rvp")) << "exports and refusals keep the job's name";
    if (c.message) {
      EXPECT_EQ(LastBox(), c.message);
    } else {
      EXPECT_EQ(boxes_->Boxes().size(), boxes) << Shown();
    }
    if (c.exporter) {
      ASSERT_EQ(recorder.CallsOf(c.exporter).size(), 1u);
      EXPECT_EQ(recorder.CallsOf(c.exporter)[0].args[0], Path(c.name));
      if (std::string(c.exporter) == "USurveyDoc::ExportAcad") {
        EXPECT_EQ(recorder.CallsOf(c.exporter)[0].args[2], u"7");
      }
    }
    if (!c.saved) {
      EXPECT_FALSE(fs::exists(Dir() / c.name)) << "a refused target is not left behind";
    }
  }
  // A ".cfg" target is a version-5 export; a failed one puts the version back.
  ASSERT_TRUE(doc->DoSave(Path("old.cfg").c_str(), false));
  EXPECT_EQ(doc->GetVersion(), kJobVersion5);
  EXPECT_EQ(recorder.CallsOf("USurveyDoc::ExportV5").size(), 1u);
  // Makes the next export return 0. SaveJobFile is called directly, without the checks of DoSave.
  // The version expected after the failure is kCurrentVersion, not the kJobVersion5 that the
  // successful export has just left behind.
  recorder.Script("USurveyDoc::ExportV5", 0);
  EXPECT_FALSE(doc->SaveJobFile(Path("again.cfg"), false));
  EXPECT_EQ(doc->GetVersion(), kCurrentVersion);
}

// Each answer is queued before the call that shows its box. The parts share one document, whose
// name moves from Own.rvp to Plain.kdx11 to Elsewhere.rvp as the accepted saves take effect.
TEST_F(JobSaveTest, ReadOnlyJobsAndDroppedAttachmentsAreAskedAbout) {
  KdrxDoc* doc = NewJob();
  ASSERT_TRUE(doc->DoSave(Path("Own.rvp").c_str(), true));
  WriteFile(Dir() / "photo.jpg", "jpeg");
  // Put straight into the list after the job was saved, so the question has to come from the
  // attachments in memory; the file Own.rvp knows nothing of this one.
  doc->GetKdrxAttachments()->push_back({U16((Dir() / "photo.jpg").string()), u"photo.jpg"});

  // A compound target drops the attachments: No keeps the job unsaved.
  boxes_->QueueAnswer(ui::kIdNo);
  EXPECT_FALSE(doc->DoSave(Path("Plain.kdx11").c_str(), true));
  EXPECT_EQ(LastBox(), "The project file contains attachments that will not be copied. Continue?");
  EXPECT_FALSE(fs::exists(Dir() / "Plain.kdx11"));
  boxes_->QueueAnswer(ui::kIdYes);
  EXPECT_TRUE(doc->DoSave(Path("Plain.kdx11").c_str(), true)) << Shown();
  EXPECT_TRUE(doc->GetKdrxAttachments()->empty()) << "a compound job holds no attachments";

  // Read-only: even a named save asks for a name, and the job's own name is refused.
  doc->SetReadOnly(true);
  // The accepted save above has made Plain.kdx11 the job's name. The host answers with that same
  // name, so the prompt is passed but the target is still refused; the later call differs only in
  // the host's answer and succeeds.
  host_.answer = doc->GetPathName();
  EXPECT_FALSE(doc->DoSave(doc->GetPathName().c_str(), true));
  EXPECT_EQ(host_.offered.back(), Path("Plain.kdx11"));
  EXPECT_EQ(LastBox(), "File is open Read-Only and cannot be modified:\n" + U8(Path("Plain.kdx11")));
  host_.answer = Path("Elsewhere.rvp");
  EXPECT_TRUE(doc->DoSave(doc->GetPathName().c_str(), true));
  EXPECT_EQ(doc->GetPathName(), Path("Elsewhere.rvp"));
}

// DoSaveEx with true as its third argument is the automatic save. It reports success both when it
// writes a recovery copy and when there is nothing to write, so the test tells the two apart by
// the AutoSave folder, the timers and the flags.
TEST_F(JobSaveTest, AutomaticSaveWritesTheRecoveryCopyAndNeverTheJobFile) {
  KdrxDoc* doc = NewJob();
  const std::u16string job = Path("Auto.rvp");
  ASSERT_TRUE(doc->DoSave(job.c_str(), true));
  const std::string saved = ReadFile(Dir() / "Auto.rvp");
  host_.set.clear();

  // Nothing changed since: only the timer starts again.
  doc->SetAutoSaveRecoveryModifiedFlag(false);
  EXPECT_TRUE(doc->DoSaveEx(job.c_str(), false, true));
  // One entry in the whole list also shows that the reminder timer is left alone by an automatic
  // save.
  EXPECT_EQ(host_.set, (std::vector<std::pair<unsigned, std::uint32_t>>{{kAutoSaveTimer, 300000u}}));
  EXPECT_FALSE(fs::exists(Dir() / "AutoSave"));

  // Adding a point raises the recovery flag again. Without that the next call would only restart
  // the timer, as it did above.
  AddPoint(doc, u"3", 7, 7);
  host_.set.clear();
  host_.killed.clear();
  ASSERT_TRUE(doc->DoSaveEx(job.c_str(), false, true)) << Shown();
  EXPECT_EQ(ReadFile(Dir() / "Auto.rvp"), saved) << "the job file is never touched";
  EXPECT_TRUE(doc->IsModified()) << "the job still needs saving";
  // Two separate flags are at work. The recovery copy settles this one, while the modified flag
  // above goes on describing the job file, so the user's changes still count as unsaved.
  EXPECT_FALSE(doc->GetAutoSaveRecoveryModifiedFlag());
  EXPECT_TRUE(host_.killed.empty());
  EXPECT_EQ(host_.set, (std::vector<std::pair<unsigned, std::uint32_t>>{{kAutoSaveTimer, 300000u}}));
  // The marker names the job itself and not the recovery copy. It holds the bare path in UTF-8;
  // the comparison is exact, so even a line break at the end would fail.
  const fs::path marker = fs::path(U8(doc->GetArchiveDirectory())) / "ProjectName.txt";
  EXPECT_EQ(ReadFile(marker), U8(job));
  // The recovery copy is a whole job archive holding the new point.
  const fs::path recovery = Dir() / "AutoSave" / "Auto.rvp";
  // testzip reads each entry and checks its CRC, giving None when all agree. The names are printed
  // in archive order, so the expected text fixes the order of the entries as well as their number.
  const auto listing = RunTool({"/usr/bin/python3", "-c",
                                "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1])\nassert z.testzip() is None\n"
                                "print(' '.join(z.namelist()))",
                                recovery.string()});
  ASSERT_EQ(listing.exit_code, 0) << listing.output;
  EXPECT_EQ(listing.output, "Auto.kdx11 Auto.prv HXO.db\n");
  KdrxDoc* back = Open(recovery);
  EXPECT_NE(back->GetSurveyDocument()->GetPoint(u"3"), 0u);
  EXPECT_EQ(doc->GetPathName(), job);
}

// One document is led through the untitled, pre-named, old-format and read-only states. The order
// matters, since each part starts from the name and the modified state the part before it left.
TEST_F(JobSaveTest, SaveCommandAndClosePromptFollowTheFileAndTheAnswers) {
  KdrxDoc* doc = NewJob();
  // An untitled job is offered as "<title> Project File".
  boxes_->QueueAnswer(ui::kIdCancel);
  // SaveModified answers whether closing may go on: false after Cancel, but true after No although
  // nothing was saved.
  EXPECT_FALSE(doc->SaveModified());
  const std::string asked = LastBox();
  EXPECT_NE(asked.find(" Project File"), std::string::npos) << asked;
  boxes_->QueueAnswer(ui::kIdNo);
  EXPECT_TRUE(doc->SaveModified());

  // Without the save prompt the job is saved at once and the result passed on.
  doc->SetPromptFileName(false);
  // The folder does not exist, so this save fails, and false keeps the close from going on. The
  // job has to stay modified, or the next SaveModified would have nothing to save.
  doc->SetPreSelectedFileName(Path("missing-folder/x.rvp"));
  EXPECT_FALSE(doc->SaveModified());
  doc->SetPreSelectedFileName(Path("Pre.rvp"));
  EXPECT_TRUE(doc->SaveModified()) << Shown();
  EXPECT_EQ(doc->GetPathName(), Path("Pre.rvp"));
  doc->SetPromptFileName(true);

  // A ".kdx6" job asks whether to become a project until the answer is No.
  ASSERT_TRUE(doc->DoSave(Path("Old.kdx6").c_str(), true));
  host_.projectAnswer = ui::kIdCancel;
  EXPECT_FALSE(doc->DoFileSave());
  host_.projectAnswer = ui::kIdNo;
  EXPECT_TRUE(doc->DoFileSave());
  EXPECT_TRUE(doc->DoFileSave());
  // Three saves but two prompts: Cancel leaves the question open for the next save, while No
  // settles it and lets the save go through.
  EXPECT_EQ(host_.projectPrompts, 2);

  // A read-only file is saved under a new name, after telling the user.
  ::chmod((Dir() / "Old.kdx6").c_str(), 0444);
  host_.answer = Path("Writable.rvp");
  EXPECT_TRUE(doc->DoFileSave());
  // rfind with position 0 tests for a prefix, so the rest of the message may vary.
  EXPECT_EQ(boxes_->Boxes().back().text.rfind(u"The program can not save or create this file.", 0), 0u);
  EXPECT_EQ(doc->GetPathName(), Path("Writable.rvp"));
}

TEST_F(JobSaveTest, SaveAsMinimizedSavesWhereTheDialogSaysUnlessTheFileIsHeld) {
  KdrxDoc* doc = NewJob();
  auto dialogs = std::make_shared<platform::framework::ScriptedFileDialogService>();
  // The service is shared, so the earlier one is kept and put back at the end. With no answer
  // queued, the scripted dialog reports a cancel.
  auto previous = platform::framework::SetFileDialogService(dialogs);
  EXPECT_FALSE(doc->SaveAsMinimized());  // cancelled
  ASSERT_EQ(dialogs->Requests().size(), 1u);
  EXPECT_EQ(dialogs->Requests()[0].title, u"Save As (minimized sized)");
  EXPECT_EQ(dialogs->Requests()[0].flags, 0x806u);

  WriteFile(Dir() / "held.kdx6", "someone's");
  {
    // The handle shares reading only, so nobody else can open the file for writing while it lives,
    // yet ReadFile below still can read it. The braces end its life before the next save.
    platform::files::OpenResult held = platform::files::OpenFile(U16((Dir() / "held.kdx6").string()),
                                                                 platform::files::kGenericRead, platform::files::kShareRead,
                                                                 platform::files::Disposition::kOpenExisting);
    ASSERT_TRUE(held);
    dialogs->QueueAnswer({true, U16((Dir() / "held.kdx6").string()), 1});
    EXPECT_FALSE(doc->SaveAsMinimized());
    EXPECT_EQ(LastBox(), "File " + (Dir() / "held.kdx6").string() +
                             " is not allowed to be modified. If it is open, close it first.");
    EXPECT_EQ(ReadFile(Dir() / "held.kdx6"), "someone's");
  }
  // The two leading spaces are part of the dialog's answer. They must be trimmed before the path
  // is used, as the name checked below has none.
  dialogs->QueueAnswer({true, U16("  " + (Dir() / "small.kdx6").string()), 1});
  EXPECT_TRUE(doc->SaveAsMinimized()) << Shown();
  EXPECT_EQ(doc->GetPathName(), Path("small.kdx6"));
  EXPECT_EQ(doc->GetSurveyDocument()->m_nSaveMinimised, 1u);
  // S_OK means that the file is a compound file, not a zip archive like an ".rvp" job.
  EXPECT_EQ(platform::storage::StgIsStorageFile(Path("small.kdx6").c_str()), platform::storage::S_OK);
  // Compared as a prefix, so it does not matter whether the remembered folder ends in a separator.
  EXPECT_EQ(kdx::GetInitialOpenSaveJobDir().rfind(U16(Dir().string()), 0), 0u);
  platform::framework::SetFileDialogService(previous);
}

TEST_F(JobSaveTest, PreviewPictureSquaresTheSurveyAroundItsCentre) {
  // Built by hand, because NewJob would add two points. It still goes into docs_, so that TearDown
  // closes it.
  auto* empty = new KdrxDoc;
  ASSERT_TRUE(empty->OnNewDocument());
  docs_.push_back(empty);
  std::unique_ptr<kdx::UBitmap> black = empty->MakePreviewBitmap();
  ASSERT_NE(black, nullptr);
  EXPECT_EQ(black->width, 320);
  EXPECT_EQ(black->height, 320);
  EXPECT_EQ(std::count(black->pixels.begin(), black->pixels.end(), 0xFF000000u), 320 * 320);

  // 100 wide and 40 high: a window of 100 x 100 around (50, 20), north up.
  std::unique_ptr<kdx::UBitmap> picture = NewJob()->MakePreviewBitmap();
  ASSERT_NE(picture, nullptr);
  // Pixels are stored row by row, 320 to a row, with row 0 at the top.
  auto at = [&](int x, int y) { return picture->pixels[static_cast<size_t>(y) * 320 + static_cast<size_t>(x)]; };
  // The window covers 0 to 100 east and -30 to 70 north. With 319 steps over 100 units, a unit is
  // 3.19 pixels. Point 1 lies 70 below the top edge, 223.3, so row 223 at the left edge; point 2
  // lies 30 below it, 95.7, so row 95 at the right edge.
  EXPECT_EQ(at(0, 223), 0xFFFFFFFFu);
  EXPECT_EQ(at(319, 95), 0xFFFFFFFFu);
  // Exactly two white pixels: each point is a single dot, with no symbol or label in white around
  // it.
  EXPECT_EQ(std::count(picture->pixels.begin(), picture->pixels.end(), 0xFFFFFFFFu), 2);
}

TEST_F(JobSaveTest, PreviewFileCarriesDetailsDiaryAndPictureForOutsideReaders) {
  KdrxDoc* doc = NewJob();
  ASSERT_TRUE(doc->DoSave(Path("Pic.rvp").c_str(), true));  // stores the picture
  std::u16string preview;
  ASSERT_TRUE(doc->MakePreviewFile(preview));
  // In the user's own folder, where no other user reads or replaces it.
  const fs::path privateTmp = U8(PrivateTempFolder());
  EXPECT_EQ(fs::path(U8(preview)), privateTmp / "preview0.prv");
  EXPECT_EQ(privateTmp.parent_path(), WorkTmp());
  EXPECT_EQ(fs::status(privateTmp).permissions(), fs::perms::owner_all);
  // olefile reads the streams; the description is the first type-9 record, in UTF-16.
  const auto ole = RunTool(
      {"/usr/bin/python3", "-c",
       "import olefile,struct,sys\n"
       "f=olefile.OleFileIO(sys.argv[1])\n"
       "print(sorted('/'.join(e) for e in f.listdir()))\n"
       "d=f.openstream('MiscellaneousData/Job Details').read()\n"
       "n,v=struct.unpack_from('<ii',d,0); o=8\n"
       "for i in range(n):\n"
       "    t,l=struct.unpack_from('<ii',d,o); o+=8\n"
       "    if t==9 and l>0: print(d[o:o+l].decode('utf-16-le').encode('utf-8').hex()); break\n"
       "    o+=l\n"
       "b=f.openstream('MiscellaneousData/Preview Thumbnails').read(); print(b[:2])\n",
       U8(preview)});
  ASSERT_EQ(ole.exit_code, 0) << ole.output;
  for (const char* stream : {"'MiscellaneousData/Diary Records'", "'MiscellaneousData/Job Details'",
                             "'MiscellaneousData/Preview Thumbnails'"})
    EXPECT_NE(ole.output.find(stream), std::string::npos) << ole.output;
  // "North lot \u00e9" in UTF-8, then the picture's bitmap-file signature.
  EXPECT_NE(ole.output.find("4e6f727468206c6f7420c3a9\nb'BM'\n"), std::string::npos) << ole.output;
  // A second, independent reader, used only on machines that have the tool; the checks above do
  // not depend on it.
  if (testsupport::HaveTool("gsf")) {
    const auto gsf = RunTool({"gsf", "list", U8(preview)});
    EXPECT_EQ(gsf.exit_code, 0) << gsf.output;
    EXPECT_NE(gsf.output.find("MiscellaneousData/"), std::string::npos) << gsf.output;
  }
  // A preview file someone holds is passed over.
  {
    platform::files::OpenResult held = platform::files::OpenFile(preview, platform::files::kGenericRead,
                                                                 platform::files::kShareRead,
                                                                 platform::files::Disposition::kOpenExisting);
    ASSERT_TRUE(held);
    std::u16string next;
    ASSERT_TRUE(doc->MakePreviewFile(next));
    EXPECT_EQ(fs::path(U8(next)), privateTmp / "preview1.prv");
    platform::files::DeleteFile(next);
  }
  // MakePreviewFile leaves its file to the caller, so the test removes both. This one can go only
  // now that the handle on it is closed.
  platform::files::DeleteFile(preview);
}

// A compound file with one stream, written with our storage.
void MakeCompound(const fs::path& path, const std::string& content) {
  platform::storage::StoragePtr root;
  // ASSERT_EQ may be used here because the function returns void. A failure leaves this helper but
  // not the test that called it.
  ASSERT_EQ(platform::storage::StgCreateDocfile(U16(path.string()).c_str(),
                                                platform::storage::STGM_CREATE | platform::storage::STGM_READWRITE |
                                                    platform::storage::STGM_SHARE_EXCLUSIVE,
                                                &root),
            platform::storage::S_OK);
  platform::storage::StreamPtr stream;
  ASSERT_EQ(root->CreateStream(u"Data", platform::storage::STGM_CREATE | platform::storage::STGM_READWRITE |
                                            platform::storage::STGM_SHARE_EXCLUSIVE,
                               &stream),
            platform::storage::S_OK);
  ASSERT_EQ(stream->Write(content.data(), static_cast<uint32_t>(content.size()), nullptr), platform::storage::S_OK);
  // The stream is let go before the root is committed. The root closes when the function returns,
  // so the finished file is free for the compaction that follows.
  stream.reset();
  ASSERT_EQ(root->Commit(platform::storage::STGC_DEFAULT), platform::storage::S_OK);
}

TEST_F(JobSaveTest, CompactingRewritesThroughSiblingsBesideTheProject) {
  // The dot in the folder's name catches a search for the extension over the whole path: cutting
  // at the first dot would put the sibling "my.$$$" into the parent folder.
  const fs::path dotted = Dir() / "my.jobs";
  fs::create_directories(dotted);
  // Grown in steps of 17 characters, since a single folder name of this length would be too long
  // for common file systems. From a folder of 20 characters, 15 steps give 275.
  std::string longFolder = Dir().string();
  while (longFolder.size() < 270) longFolder += "/deep-folder-name";
  fs::create_directories(longFolder);
  struct Case {
    fs::path project;
    std::string junk;  // content of a file that is no compound file, or empty
    bool compacted;
  };
  const Case cases[] = {
      {dotted / "site.kdxx", "", true},        // siblings beside it, not "my.$$$" in the parent
      {Dir() / "noext", "", true},             // siblings appended
      {Dir() / "garbage.kdxx", "not a compound file", false},
      {fs::path(longFolder) / "x.kdxx", "", false},  // siblings too long: nothing touched
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.project.string());
    if (c.junk.empty()) MakeCompound(c.project, "survey data");
    else WriteFile(c.project, c.junk);
    const fs::path stem = c.project.parent_path() / c.project.stem();
    // A leftover backup under the very name the compaction needs. What becomes of it tells how far
    // the rewrite got.
    WriteFile(stem.string() + ".bak", "stale");
    const std::string before = ReadFile(c.project);
    // A bare document, neither new nor opened, is enough: the function is static and is given the
    // project by its path.
    KdrxDoc carrier;
    EXPECT_EQ(KdrxDoc::CompactProjectFile(carrier, U16(c.project.string())), c.compacted);
    EXPECT_FALSE(fs::exists(stem.string() + ".$$$"));
    EXPECT_FALSE(fs::exists(Dir() / "my.$$$"));
    if (c.compacted) {
      EXPECT_FALSE(fs::exists(stem.string() + ".bak")) << "the stale backup is replaced and removed";
      const auto ole = RunTool({"/usr/bin/python3", "-c",
                                "import olefile,sys; print(olefile.OleFileIO(sys.argv[1]).openstream('Data').read())",
                                c.project.string()});
      EXPECT_EQ(ole.output, "b'survey data'\n");
    } else {
      EXPECT_EQ(ReadFile(c.project), before);
      // The old backup survives a refusal, so both failing rows must stop before any file is
      // swapped.
      EXPECT_EQ(ReadFile(stem.string() + ".bak"), "stale");
    }
  }
}

// A save that runs out of disk space says that the disk is full and how much room the job needs,
// keeps the job file as it was, and goes through once there is room again.
TEST_F(JobSaveTest, AFullDiskDuringASaveSaysSoAndKeepsTheJobFile) {
  // Runs the same steps for the archive and for the compound format, each with its own new
  // document.
  for (const char* name : {"Full.rvp", "Full.kdx11"}) {
    SCOPED_TRACE(name);
    KdrxDoc* doc = NewJob();
    const fs::path job = Dir() / name;
    const std::u16string path = U16(job.string());
    ASSERT_TRUE(doc->DoSave(path.c_str(), true)) << Shown();
    const std::string before = ReadFile(job);
    AddPoint(doc, u"3", 7, 7);
    const size_t shown = boxes_->Boxes().size();
    {
      testsupport::FaultFileSystem faults;
      faults.SetDiskRoom(0);
      // Declared after the fault file system and therefore destroyed before it, so the seam never
      // outlives the object it refers to. Room on the disk returns at the closing brace.
      const platform::files::ScopedFileSystem seam(faults);
      EXPECT_FALSE(doc->DoSave(path.c_str(), true));
    }
    ASSERT_GT(boxes_->Boxes().size(), shown);
    const std::string told = LastBox();
    // The text is checked in two pieces that leave out what follows the slash, because the name of
    // the disk's mount point depends on the machine.
    EXPECT_NE(told.find("The disk is full: 1 Mbytes are needed on /"), std::string::npos) << told;
    EXPECT_NE(told.find(", 0 Mbytes are free."), std::string::npos) << told;
    EXPECT_EQ(ReadFile(job), before);
    EXPECT_TRUE(doc->IsModified());
    ASSERT_TRUE(doc->DoSave(path.c_str(), true)) << Shown();
    EXPECT_EQ(LastBox(), told) << "nothing more was said";
    // Closed before the file is opened again, so the third point has to come from the file.
    Close(doc);
    KdrxDoc* back = Open(job);
    EXPECT_NE(back->GetSurveyDocument()->GetPoint(u"3"), 0u);
    Close(back);
  }
}

TEST_F(JobSaveTest, SafeStorageSaveReplacesTheJobFileOrKeepsTheWorkingCopyAsRoot) {
  KdrxDoc* doc = NewJob();
  const fs::path job = Dir() / "Safe.kdx11";
  ASSERT_TRUE(doc->DoSave(U16(job.string()).c_str(), true));
  const std::u16string working = doc->GetTempFileNameW();
  {
    // One transaction around the thousand inserts spares SQLite a commit for each. It ends with
    // the block, before any save begins.
    kdx::UDBSQLiteTransaction transaction(doc->GetSurveyDocument());
    // P999 gets x = 999 * 0.5 = 499.5 and y = 1; the x value is checked after the job is reopened.
    for (int i = 0; i < 1000; ++i) AddPoint(doc, u"P" + U16(std::to_string(i)), i * 0.5, 1000 - i);
  }

  // The job file is held without share-delete: the swap fails, the working copy is root again.
  {
    platform::files::OpenResult held = platform::files::OpenFile(U16(job.string()), platform::files::kGenericRead,
                                                                 platform::files::kShareRead,
                                                                 platform::files::Disposition::kOpenExisting);
    ASSERT_TRUE(held);
    const std::string before = ReadFile(job);
    EXPECT_FALSE(doc->SaveStorageSafely());
    EXPECT_EQ(ReadFile(job), before);
    EXPECT_EQ(doc->GetTempFileNameW(), working);
    EXPECT_NE(doc->GetRootStorage(), nullptr);
    EXPECT_FALSE(fs::exists(Dir() / "Safe.$$$"));
  }
  ASSERT_TRUE(doc->SaveStorageSafely()) << Shown();
  EXPECT_FALSE(doc->IsModified());
  EXPECT_FALSE(fs::exists(Dir() / "Safe.$$$"));
  EXPECT_FALSE(fs::exists(Dir() / "Safe.bak"));
  // After the swap the document works in the job file itself, so this name now gives the job's
  // path. After the failed attempt above it still gave the working copy.
  EXPECT_EQ(doc->GetTempFileNameW(), U16(job.string()));
  ASSERT_NE(doc->GetRootStorage(), nullptr);
  const auto ole = RunTool({"/usr/bin/python3", "-c",
                            "import olefile,sys; f=olefile.OleFileIO(sys.argv[1]);"
                            "print(f.openstream('Version').read().hex(), f.exists('MiscellaneousData/Job Details'),"
                            " f.exists('MiscellaneousData/Preview Thumbnails'))",
                            job.string()});
  // The four version bytes 02 00 08 00 read as the little-endian number 0x80002.
  EXPECT_EQ(ole.output, "02000800 True True\n") << ole.output;

  // The whole job comes back: every row of the job database (a consistent copy of the open one,
  // dumped by the outside tool), and its details.
  const auto dump = [this](KdrxDoc* of, const char* name) {
    const std::string copy = (Dir() / name).string();
    sqlite3* target = nullptr;
    EXPECT_EQ(sqlite3_open(copy.c_str(), &target), SQLITE_OK);
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", of->GetSQLiteDatabaseFromJob()->handle(), "main");
    EXPECT_NE(backup, nullptr);
    // A page count of -1 copies the whole database in a single step, which then reports
    // SQLITE_DONE. The copy is read through the document's own open connection, so the job need
    // not be closed first.
    EXPECT_EQ(sqlite3_backup_step(backup, -1), SQLITE_DONE);
    // Must come before the target is closed: SQLite refuses to close a connection that still has
    // an unfinished backup.
    sqlite3_backup_finish(backup);
    sqlite3_close(target);
    const auto r = RunTool({"sqlite3", copy, ".dump"});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    return r.output;
  };
  const std::string before = dump(doc, "before.db");
  // Guards the comparison below, which two equally empty dumps would also pass.
  EXPECT_NE(before.find("'P999'"), std::string::npos) << before.substr(0, 2000);
  Close(doc);
  KdrxDoc* back = Open(job);
  // SQL text is compared and not the database files, so the pages may be laid out differently
  // while the rows must agree.
  EXPECT_EQ(dump(back, "after.db"), before);
  kdx::UDBPoint p(back->GetSurveyDocument());
  ASSERT_TRUE(p.Load(back->GetSurveyDocument()->GetPoint(u"P999")));
  EXPECT_EQ(p.GetPosition().x, 499.5);
  kdx::UJobDetailsData details;
  back->GetJobDetails(details);
  EXPECT_EQ(details.GetDescription(), u"North lot \u00e9");
}

}  // namespace
}  // namespace office::testing
