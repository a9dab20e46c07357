/*
 * Checks which document template takes a given path, what the open, save and compact prompts
 * offer, how jobs without views are swept, and how a project file is compacted. The template tests
 * build an application and register its templates first, since own templates are then fetched by
 * order 1 to 8 and library templates follow them in the same registration list. Prompts are
 * answered by a scripted dialog service that records each request, so a test queues its answers,
 * runs the command and then inspects what was asked. Installing that service hands back the
 * previous one, which has to be put back afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "file_dialog.h"
#include "kdrx_doc.h"
#include "kestrad_app.h"
#include "main_doc_template.h"
#include "files.h"
#include "message_box.h"
#include "storage.h"
#include "testsupport.h"
#include "utf.h"
#include "view.h"

namespace office {
namespace {

namespace fw = platform::framework;

// The order (1 to 8) of the own template that opens `path`: the best confidence, the first
// template among equals, as the framework's document manager chooses.
int RoutedOrder(CKestradApp& app, std::u16string_view path) {
  // Stays 0 when no template rises above noAttempt, so 0 can't be confused with an order. The
  // strict comparison below is what keeps the earliest template on a tie: if orders 1 and 5 report
  // the same confidence, 5 does not replace 1.
  int best = 0;
  fw::CDocTemplate::Confidence bestConfidence = fw::CDocTemplate::noAttempt;
  for (int order = 1; order <= 8; ++order) {
    fw::CDocument* match = nullptr;
    const auto confidence = app.GetOwnTemplate(order)->MatchDocType(path, match);
    if (confidence > bestConfidence) {
      bestConfidence = confidence;
      best = order;
    }
  }
  return best;
}

// The expected orders show that letter case is ignored and that an unknown extension still lands
// on a template: "notes.txt" gives 1, not 0. Matching on a mere prefix would send "site.kdx" to 2,
// and searching the whole path for a dot would send "/jobs.dwg/site" to 7.
TEST(Templates, FilesRouteByWholeExtension) {
  CKestradApp app;
  app.RegisterTemplates();
  const struct {
    const char16_t* path;
    int order;
  } cases[] = {
      {u"/jobs/site.rvp", 1},       {u"/jobs/SITE.RVP", 1},    {u"/jobs/site.kdxx", 2},  {u"/jobs/SITE.KDXX", 2},
      {u"/jobs/site.kdx6", 4},      {u"/jobs/old.cfg", 5},     {u"/jobs/road.rkj", 6},   {u"/jobs/road.RKLS", 6},
      {u"/jobs/plan.dwg", 7},       {u"/jobs/plan.DXF", 7},    {u"/jobs/old.z00", 8},    {u"/jobs/notes.txt", 1},
      {u"/jobs/site.kdx", 1},       // part of ".kdxx" is no extension of it
      {u"/jobs.dwg/site", 1},       // a dot in a folder is no extension
      {u"/jobs/rvp", 1},            {u"/jobs/site.rvp.bak", 1},
  };
  // The path is printed on failure because all rows share this one line.
  for (const auto& c : cases) EXPECT_EQ(RoutedOrder(app, c.path), c.order) << platform::text::U8(c.path);
}

TEST(Templates, OnlyTheJobArchiveHasAFileNewName) {
  CKestradApp app;
  app.RegisterTemplates();
  for (int order = 1; order <= 8; ++order) {
    std::u16string name;
    // The returned flag is compared with order == 1, so orders 2 to 8 must answer false as well as
    // order 1 answering true. A second template with such a name would give File New a choice to
    // make.
    EXPECT_EQ(app.GetOwnTemplate(order)->GetDocString(name, fw::CDocTemplate::fileNewName), order == 1) << order;
  }
  std::u16string title;
  app.GetOwnTemplate(4)->GetDocString(title, fw::CDocTemplate::windowTitle);
  EXPECT_EQ(title, u"Test");
}

// Flattens a request's filter into one string, with a bar after each name and each pattern, the
// last included. Entries are joined in list order, so one comparison checks names, patterns and
// their sequence together.
std::u16string Filters(const fw::FileDialogRequest& request) {
  std::u16string text;
  for (const auto& [name, pattern] : fw::SplitFilter(request.filter)) text += name + u"|" + pattern + u"|";
  return text;
}

TEST(Templates, FileOpenListsTheJobArchiveFirst) {
  CKestradApp app;
  app.RegisterTemplates();
  auto dialogs = std::make_shared<fw::ScriptedFileDialogService>();
  auto previous = fw::SetFileDialogService(dialogs);
  app.OnFileOpen();  // cancelled: nothing opens
  // Restored before the first ASSERT, because a failing ASSERT leaves the test at once and the
  // scripted service would stay installed for later tests.
  fw::SetFileDialogService(previous);
  ASSERT_EQ(dialogs->Requests().size(), 1u);
  const fw::FileDialogRequest request = dialogs->Requests()[0];
  EXPECT_EQ(Filters(request),
            u"Halcyra office file (*.rvp)|*.rvp|Project Files (*.kdxx;*.kdx6)|*.kdxx;*.kdx6|"
            u"kestrad v5 Files (*.cfg)|*.cfg|Tervik Files (*.rkj;*.rkls)|*.rkj;*.rkls|"
            u"Autocad Drawing Files (*.dwg, *.dxf)|*.dwg;*.dxf|kestrad v5 Files (*.Z00)|*.Z00|"
            u"3D View Files (*.w3d)|*.w3d|All Files (*.*)|*.*|");
  // The index counts from 1, so this preselects the *.rvp entry, in line with the default
  // extension checked next.
  EXPECT_EQ(request.filterIndex, 1u);
  EXPECT_EQ(request.defExt, u"rvp");
  EXPECT_TRUE(request.extraPanel);  // the job preview beside the file list
  EXPECT_EQ(app.m_pDocManager->GetDocumentCount(), 0u);
}

// The position in this array is the contract: the checks below pair library[i] with views[i] and
// with registered[8 + i], and the kept templates are named by index too. Inserting a view in the
// middle therefore shifts the indexes used further down.
TEST(Templates, LibraryTemplatesFollowTheOwnOnesInTheirOrder) {
  CKestradApp app;
  app.RegisterTemplates();
  const char* const views[] = {
      "USurveyView", "USurveySplitterView", "UDrawingView", "URssView", "UPreviewView", "USymbolView", "URoadView",
      "UPavementView", "UDrainView", "UDrainSurfaceView", "USewerView", "UTrenchView", "USymbolLibView",
      "ULineStyleLibView", "UReportView", "UNReportView", "UNeditView", "UKerbView", "UTempKerbView",
      "UIntersectionView", "UManualEntryView", "UManualPointEntryView", "UManualDeedEntryView",
      "UManualRoadEntryView", "UManualTraverseEntryView", "UCutFillView", "USurvey3DView",
      "UTempKerbQuickProfileView"};
  const auto& library = app.GetLibraryTemplates();
  // Must stop the test on a mismatch, since the loop below runs to library.size() and would read
  // past the end of views if the library were longer.
  ASSERT_EQ(library.size(), std::size(views));
  std::vector<fw::CDocTemplate*> registered;
  // GetNextDocTemplate moves pos on to the next entry and sets it to null after the last, which
  // ends the loop.
  for (fw::POSITION pos = app.GetFirstDocTemplatePosition(); pos;) registered.push_back(app.GetNextDocTemplate(pos));
  ASSERT_EQ(registered.size(), 8 + library.size());
  for (std::size_t i = 0; i < library.size(); ++i) {
    SCOPED_TRACE(views[i]);
    EXPECT_EQ(registered[8 + i], library[i]);
    EXPECT_STREQ(library[i]->m_pViewClass->m_lpszClassName, views[i]);
    // No file type and no file-new name: File New and the file matching never pick them.
    std::u16string text;
    EXPECT_FALSE(library[i]->GetDocString(text, fw::CDocTemplate::fileNewName));
    EXPECT_FALSE(library[i]->GetDocString(text, fw::CDocTemplate::filterExt));
    fw::CDocument* match = nullptr;
    // Only a native match is ruled out; a weaker confidence is allowed here, and the own templates
    // win such a tie by being registered earlier.
    EXPECT_NE(library[i]->MatchDocType(u"/jobs/site.rvp", match), fw::CDocTemplate::yesAttemptNative);
    // Index 15 is UNReportView, the one library template expected to carry a creator name; the
    // others must return an empty one.
    EXPECT_EQ(library[i]->GetCreatorName(), i == 15 ? u"NREPORTDOCTEMPLATE" : u"");
  }
  EXPECT_EQ(app.GetSurveyTemplate(), library[0]);
  EXPECT_EQ(app.GetRssTemplate(), library[3]);
  // The jobs' template queries are answered with the templates the application keeps.
  const struct {
    EngineeringTemplate kind;
    std::size_t index;
  } kept[] = {{EngineeringTemplate::kDrawing, 2}, {EngineeringTemplate::kPreview, 4},
              {EngineeringTemplate::kSymbol, 5},  {EngineeringTemplate::kRoad, 6},
              {EngineeringTemplate::kResurface, 7}, {EngineeringTemplate::kDrain, 8},
              {EngineeringTemplate::kDrainSurface, 9}, {EngineeringTemplate::kSewer, 10},
              {EngineeringTemplate::kTrench, 11}};
  for (const auto& k : kept) EXPECT_EQ(app.GetEngineeringTemplates().Get(k.kind), library[k.index]) << k.index;
  // File New still makes a job archive without asking for a type.
  fw::CDocument* doc = app.m_pDocManager->OnFileNew();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->GetDocTemplate(), app.GetOwnTemplate(1));
  doc->OnCloseDocument();
}

TEST(Templates, SavePromptAnswersTheJobVersionOfTheFilter) {
  CKestradApp app;
  app.RegisterTemplates();
  auto dialogs = std::make_shared<fw::ScriptedFileDialogService>();
  auto previous = fw::SetFileDialogService(dialogs);
  // Each row gives the filter entry chosen, whether the prompt was accepted, and the version
  // expected back. Entry 1 yields 0x80002, entry 2 yields 0x80001 and entry 3 yields 0. The last
  // row cancels on entry 2: the call returns false and the path is kept, yet the version is still
  // set to 0x80001, so callers must look at the result first.
  const struct {
    std::uint32_t index;
    bool ok;
    std::uint32_t version;
  } cases[] = {{1, true, 0x80002}, {2, true, 0x80001}, {3, true, 0}, {2, false, 0x80001}};
  for (const auto& c : cases) {
    dialogs->QueueAnswer(fw::FileDialogAnswer{c.ok, u"/jobs/new.rvp", c.index});
    std::u16string path = u"/jobs/site.rvp";
    // Starts at 7, which no row expects, so a call that left the version untouched would fail,
    // even in the row that expects 0.
    std::uint32_t version = 7;
    EXPECT_EQ(app.DoPromptFileNameEx(path, fw::AFX_IDS_SAVEFILE, 0, false, nullptr, version), c.ok);
    EXPECT_EQ(version, c.version);
    EXPECT_EQ(path, c.ok ? u"/jobs/new.rvp" : u"/jobs/site.rvp");
  }
  const fw::FileDialogRequest request = dialogs->Requests().back();
  fw::SetFileDialogService(previous);
  EXPECT_EQ(request.fileName, u"/jobs/site");  // the name without its extension
  // Project files, old jobs and import-only kinds are left out of the save prompt.
  EXPECT_EQ(Filters(request),
            u"Halcyra office file (*.rvp)|*.rvp|Autocad Drawing Files (*.dwg, *.dxf)|*.dwg;*.dxf|All Files (*.*)|*.*|");
  // Masking first means that all the bits of 0x80006 must be set while other flags are free to
  // vary.
  EXPECT_EQ(request.flags & 0x80006u, 0x80006u);
}

TEST(Templates, SweepDeletesOnlyJobsWithoutViews) {
  auto boxes = std::make_shared<platform::ui::ScriptedMessageBoxService>();
  // Declared before the application, so it is destroyed after it and message boxes stay scripted
  // while the application shuts down.
  platform::ui::ScopedMessageBoxService scoped(boxes);
  CKestradApp app;
  app.RegisterTemplates();
  fw::CDocTemplate* archive = app.GetOwnTemplate(1);
  auto* kept = dynamic_cast<KdrxDoc*>(archive->OpenDocumentFile(nullptr));
  auto* swept = dynamic_cast<KdrxDoc*>(archive->OpenDocumentFile(nullptr));
  ASSERT_TRUE(kept && swept);
  // Both folder paths are copied now because the sweep closes the second job, after which its
  // pointer must not be used.
  const std::filesystem::path keptFolder = platform::text::U8(kept->GetArchiveDirectory());
  const std::filesystem::path sweptFolder = platform::text::U8(swept->GetArchiveDirectory());
  ASSERT_TRUE(std::filesystem::is_directory(sweptFolder));
  fw::CView view;
  kept->AddView(&view);
  // The message is handed straight to PreTranslateMessage with no window and no message loop, so
  // the sweep has finished when the call returns true.
  platform::framework::MSG sweep{platform::ui::WindowHandle::kNull, kSweepDocumentsMessage, 0, 0};
  EXPECT_TRUE(app.PreTranslateMessage(sweep));
  EXPECT_FALSE(std::filesystem::exists(sweptFolder));
  EXPECT_TRUE(std::filesystem::is_directory(keptFolder));
  fw::POSITION pos = archive->GetFirstDocPosition();
  // One document must remain in the template's list: GetNextDoc returns the kept job and leaves
  // pos null, which proves that the swept one was taken out of the list.
  ASSERT_NE(pos, nullptr);
  EXPECT_EQ(archive->GetNextDoc(pos), kept);
  EXPECT_EQ(pos, nullptr);
  // Its last view gone, the job asks for the sweep, which closes it.
  kept->RemoveView(&view);
  // Removing the last view does not close the job by itself; its folder survives until the next
  // sweep message is handled.
  EXPECT_TRUE(std::filesystem::is_directory(keptFolder));
  EXPECT_TRUE(app.PreTranslateMessage(sweep));
  EXPECT_FALSE(std::filesystem::exists(keptFolder));
  EXPECT_EQ(archive->GetFirstDocPosition(), nullptr);
}


// Runs the command twice on one file: first with the project free, then while another handle holds
// it. The message box count is cumulative, so none after the first run and one after the second
// means that only the failure spoke up.
TEST(Templates, CompactProjectRewritesTheChosenProjectOrSaysWhyNot) {
  testsupport::TempDir dir;
  const std::filesystem::path project = dir / "site.kdxx";
  {
    platform::storage::StoragePtr root;
    ASSERT_EQ(platform::storage::StgCreateDocfile(platform::text::U16(project.string()).c_str(),
                                                  platform::storage::STGM_CREATE | platform::storage::STGM_READWRITE |
                                                      platform::storage::STGM_SHARE_EXCLUSIVE,
                                                  &root),
              platform::storage::S_OK);
    platform::storage::StreamPtr stream;
    ASSERT_EQ(root->CreateStream(u"Data", platform::storage::STGM_CREATE | platform::storage::STGM_READWRITE |
                                              platform::storage::STGM_SHARE_EXCLUSIVE,
                                 &stream),
              platform::storage::S_OK);
    ASSERT_EQ(stream->Write("survey data", 11, nullptr), platform::storage::S_OK);
    // The stream is released before the commit, and the closing brace then releases the root. The
    // storage was opened for exclusive sharing, so it has to be let go before the command opens
    // the same file.
    stream.reset();
    ASSERT_EQ(root->Commit(platform::storage::STGC_DEFAULT), platform::storage::S_OK);
  }
  auto boxes = std::make_shared<platform::ui::ScriptedMessageBoxService>();
  platform::ui::ScopedMessageBoxService scoped(boxes);
  auto dialogs = std::make_shared<fw::ScriptedFileDialogService>();
  auto previous = fw::SetFileDialogService(dialogs);
  CKestradApp app;
  dialogs->QueueAnswer(fw::FileDialogAnswer{true, platform::text::U16(project.string()), 1});
  app.OnCompactProjectFile();
  ASSERT_EQ(dialogs->Requests().size(), 1u);
  EXPECT_EQ(Filters(dialogs->Requests()[0]), u"Project Files (*.kdxx)|*.kdxx|");
  EXPECT_TRUE(boxes->Boxes().empty());
  // Neither a .bak nor a .$$$ file may remain beside the project after a successful run.
  EXPECT_FALSE(std::filesystem::exists(dir / "site.bak"));
  EXPECT_FALSE(std::filesystem::exists(dir / "site.$$$"));
  // Reads the stream back with python's olefile rather than the storage code under test, so the
  // result must be a valid compound file for another reader. Print shows the 11 bytes as b'survey
  // data' and adds the newline.
  const auto ole = testsupport::RunTool(
      {"/usr/bin/python3", "-c", "import olefile,sys; print(olefile.OleFileIO(sys.argv[1]).openstream('Data').read())",
       project.string()});
  EXPECT_EQ(ole.output, "b'survey data'\n");

  // A project held by someone who does not share deletion stays as it is, and the user is told.
  const std::string before = testsupport::ReadFile(project);
  {
    // The handle shares reading only, and it stays open until the end of this block, so it is
    // still held while the command runs.
    platform::files::OpenResult held = platform::files::OpenFile(
        platform::text::U16(project.string()), platform::files::kGenericRead, platform::files::kShareRead,
        platform::files::Disposition::kOpenExisting);
    ASSERT_TRUE(held);
    dialogs->QueueAnswer(fw::FileDialogAnswer{true, platform::text::U16(project.string()), 1});
    app.OnCompactProjectFile();
  }
  fw::SetFileDialogService(previous);
  ASSERT_EQ(boxes->Boxes().size(), 1u);
  EXPECT_NE(boxes->Boxes()[0].text.find(u"could not be compacted"), std::u16string::npos);
  // Comparing the full bytes with those read before the attempt shows that a failed run leaves the
  // project untouched, not merely readable.
  EXPECT_EQ(testsupport::ReadFile(project), before);
  EXPECT_FALSE(std::filesystem::exists(dir / "site.$$$"));
}

}  // namespace
}  // namespace office
