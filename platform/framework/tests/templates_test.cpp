// Document templates: matching a path to a template, File New, File Open, discarding failed
// documents and the file prompt's filters.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "doc_template.h"
#include "document.h"
#include "test_app.h"

namespace platform::framework {
namespace {

using testing::ScriptedServices;

class RecordingDoc : public CDocument {
  DECLARE_DYNCREATE(RecordingDoc)

 public:
  RecordingDoc() { ++alive; }
  ~RecordingDoc() override { --alive; }
  bool OnNewDocument() override { return succeed && CDocument::OnNewDocument(); }
  bool OnOpenDocument(std::u16string_view path) override {
    opened = path;
    return succeed;
  }

  std::u16string opened;
  static inline int alive = 0;
  static inline bool succeed = true;
};
IMPLEMENT_DYNCREATE(RecordingDoc, CDocument)

// Four templates as a program registers them: only the first has a file-new name; two share an
// extension; one lists two extensions.
class TemplatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RecordingDoc::alive = 0;
    RecordingDoc::succeed = true;
    Add(u"\nuntitled\nOffice file\nOffice file (*.rvp)\n.rvp\nOFFICE\nOffice file");
    Add(u"\nproject\n\nProject (*.kdxx)\n.kdxx\nPROJECT\nProject file");
    Add(u"\nproject\n\nOld project (*.kdxx)\n.kdxx\nPROJECT\nOld project file");
    Add(u"\ndrawing\n\nDrawings (*.dwg;*.dxf)\n.dwg;*.dxf\nDRAWING\nDrawing");
  }
  void TearDown() override { app.CloseAllDocuments(false); }

  void Add(std::u16string_view strings) {
    auto* tmpl = new CMultiDocTemplate(0, RUNTIME_CLASS(RecordingDoc), nullptr, nullptr);
    tmpl->SetDocStrings(strings);
    app.AddDocTemplate(tmpl);
    templates.push_back(tmpl);
  }
  int IndexOf(const CDocTemplate* tmpl) const {
    for (std::size_t i = 0; i < templates.size(); ++i)
      if (templates[i] == tmpl) return static_cast<int>(i);
    return -1;
  }
  std::size_t DocCount(int index) const {
    std::size_t n = 0;
    for (POSITION pos = templates[index]->GetFirstDocPosition(); pos; ++n) templates[index]->GetNextDoc(pos);
    return n;
  }

  CWinApp app{u"TemplatesTest"};
  std::vector<CDocTemplate*> templates;
};

TEST_F(TemplatesTest, FileOpenPicksTheBestMatchAndTheFirstAmongEquals) {
  struct Case {
    const char16_t* path;
    int expected;
  } cases[] = {
      {u"/jobs/site.rvp", 0},
      {u"/jobs/site.RVP", 0},
      {u"/jobs/site.kdxx", 1},      // two templates claim it: the first wins
      {u"/jobs/SITE.KDXX", 1},
      {u"/jobs/plan.dwg", 3},       // the first of two listed extensions
      {u"/jobs/plan.DXF", 3},       // the second, in another case
      {u"/jobs/notes.txt", 0},      // nobody claims it: the first template tries
      {u"/jobs/no-extension", 0},
      {u"/jobs/a.kdxx/inside", 0},  // a dot in a folder name is no extension
      {u"\\jobs\\win.kdxx", 1},     // either separator
      {u"/jobs/site.kdx", 0},       // a prefix of an extension is not the extension
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(text::U8(c.path));
    CDocument* doc = app.OpenDocumentFile(c.path);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(IndexOf(doc->GetDocTemplate()), c.expected);
    EXPECT_EQ(static_cast<RecordingDoc*>(doc)->opened, c.path);
    EXPECT_EQ(doc->GetPathName(), c.path);
  }
}

TEST_F(TemplatesTest, MatchDocTypeConfidences) {
  CDocument* match = nullptr;
  EXPECT_EQ(templates[1]->MatchDocType(u"/a/b.kdxx", match), CDocTemplate::yesAttemptNative);
  EXPECT_EQ(templates[1]->MatchDocType(u"/a/b.rvp", match), CDocTemplate::yesAttemptForeign);
  EXPECT_EQ(match, nullptr);
  CDocument* doc = app.OpenDocumentFile(u"/a/b.kdxx");
  EXPECT_EQ(templates[1]->MatchDocType(u"/a/./x/../b.kdxx", match), CDocTemplate::yesAlreadyOpen);
  EXPECT_EQ(match, doc);
  // Another template does not hold it.
  EXPECT_EQ(templates[2]->MatchDocType(u"/a/b.kdxx", match), CDocTemplate::yesAttemptNative);
}

TEST_F(TemplatesTest, ARelativeNameIsOpenedUnderTheCurrentFolder) {
  CDocument* doc = app.OpenDocumentFile(u"relative.rvp");
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->GetPathName(), text::U16(std::filesystem::current_path().string()) + u"/relative.rvp");
  EXPECT_EQ(app.OpenDocumentFile(u"./relative.rvp"), doc);
}

TEST_F(TemplatesTest, AnOpenDocumentIsAnsweredAgainNotReopened) {
  CDocument* first = app.OpenDocumentFile(u"/jobs/site.rvp");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(app.OpenDocumentFile(u"/jobs/../jobs/site.rvp"), first);
  EXPECT_EQ(RecordingDoc::alive, 1);
  EXPECT_EQ(DocCount(0), 1u);
}

TEST_F(TemplatesTest, AFailedOpenDiscardsTheDocument) {
  RecordingDoc::succeed = false;
  EXPECT_EQ(app.OpenDocumentFile(u"/jobs/broken.kdxx"), nullptr);
  EXPECT_EQ(RecordingDoc::alive, 0);
  EXPECT_EQ(DocCount(1), 0u);
  // Nor does a failed open reach the recent-file list.
  app.LoadStdProfileSettings(8);
  RecordingDoc::succeed = false;
  app.OpenDocumentFile(u"/jobs/broken.kdxx");
  EXPECT_EQ(app.m_pRecentFileList->Find(u"/jobs/broken.kdxx"), -1);
  app.m_pRecentFileList.reset();
}

TEST_F(TemplatesTest, FileNewUsesTheTemplateWithAFileNewName) {
  // Put a template without a file-new name first: File New must still take the office one.
  CWinApp other(u"Other");
  auto* plain = new CMultiDocTemplate(0, RUNTIME_CLASS(RecordingDoc), nullptr, nullptr);
  plain->SetDocStrings(u"\nplain\n\nPlain (*.p)\n.p\n\n");
  auto* office = new CMultiDocTemplate(0, RUNTIME_CLASS(RecordingDoc), nullptr, nullptr);
  office->SetDocStrings(u"\nuntitled\nOffice file\nOffice file (*.rvp)\n.rvp\n\n");
  other.AddDocTemplate(plain);
  other.AddDocTemplate(office);
  other.OnFileNew();
  other.OnFileNew();
  std::vector<std::u16string> titles;
  for (POSITION pos = office->GetFirstDocPosition(); pos;) titles.push_back(office->GetNextDoc(pos)->GetTitle());
  EXPECT_EQ(titles, (std::vector<std::u16string>{u"untitled1", u"untitled2"}));
  EXPECT_EQ(plain->GetFirstDocPosition(), nullptr);
  // A new document that fails is discarded and does not use up a number.
  RecordingDoc::succeed = false;
  other.OnFileNew();
  RecordingDoc::succeed = true;
  other.OnFileNew();
  EXPECT_EQ(RecordingDoc::alive, 3);
  POSITION pos = office->GetFirstDocPosition();
  office->GetNextDoc(pos);
  office->GetNextDoc(pos);
  EXPECT_EQ(office->GetNextDoc(pos)->GetTitle(), u"untitled3");
  other.CloseAllDocuments(false);
  EXPECT_EQ(RecordingDoc::alive, 0);
}

TEST_F(TemplatesTest, FileOpenPromptListsEveryTemplateThenAllFiles) {
  ScriptedServices services;
  services.dialogs->QueueAnswer({true, u"/jobs/chosen.dxf", 4});
  app.OnFileOpen();
  ASSERT_EQ(services.dialogs->Requests().size(), 1u);
  const FileDialogRequest request = services.dialogs->Requests()[0];
  EXPECT_TRUE(request.open);
  EXPECT_EQ(request.title, u"Open");
  EXPECT_EQ(request.filterIndex, 1u);
  EXPECT_EQ(request.defExt, u"rvp");
  using Pairs = std::vector<std::pair<std::u16string, std::u16string>>;
  EXPECT_EQ(SplitFilter(request.filter),
            (Pairs{{u"Office file (*.rvp)", u"*.rvp"},
                   {u"Project (*.kdxx)", u"*.kdxx"},
                   {u"Old project (*.kdxx)", u"*.kdxx"},
                   {u"Drawings (*.dwg;*.dxf)", u"*.dwg;*.dxf"},
                   {u"All Files (*.*)", u"*.*"}}));
  // The chosen file went to the best template.
  POSITION pos = templates[3]->GetFirstDocPosition();
  ASSERT_NE(pos, nullptr);
  EXPECT_EQ(templates[3]->GetNextDoc(pos)->GetPathName(), u"/jobs/chosen.dxf");
}

TEST_F(TemplatesTest, SavePromptForOneTemplateTakesItsFilterAndDefaultExtension) {
  ScriptedServices services;
  services.dialogs->QueueAnswer({true, u"/jobs/plan", 2});
  std::u16string name = u"/jobs/start";
  ASSERT_TRUE(app.DoPromptFileName(name, AFX_IDS_SAVEFILE, OFN_PATHMUSTEXIST, false, templates[3]));
  EXPECT_EQ(name, u"/jobs/plan.dwg");  // the default extension is added to a bare name
  const FileDialogRequest request = services.dialogs->Requests().at(0);
  EXPECT_FALSE(request.open);
  EXPECT_EQ(request.title, u"Save As");
  EXPECT_EQ(request.fileName, u"/jobs/start");
  EXPECT_EQ(request.flags & (OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT), OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT);
  EXPECT_EQ(SplitFilter(request.filter).size(), 2u);
  // Cancel answers false and leaves the name.
  EXPECT_FALSE(app.DoPromptFileName(name, AFX_IDS_SAVEFILE, 0, false, templates[3]));
  EXPECT_EQ(name, u"/jobs/plan.dwg");
}

TEST(FileDialogTest, FilterIndexAndNamesComeBack) {
  ScriptedServices services;
  services.dialogs->QueueAnswer({true, u"/tmp/x.data", 3});
  CFileDialog dialog(false, u"txt", u"/tmp/start", OFN_OVERWRITEPROMPT, u"Text|*.txt|Data|*.data|All|*.*||");
  dialog.m_ofn.nFilterIndex = 2;
  dialog.m_ofn.lpstrInitialDir = u"/tmp";
  EXPECT_EQ(dialog.DoModal(), ui::kIdOk);
  EXPECT_EQ(dialog.m_ofn.nFilterIndex, 3u);
  EXPECT_EQ(dialog.GetPathName(), u"/tmp/x.data");  // has an extension: none added
  EXPECT_EQ(dialog.GetFileName(), u"x.data");
  EXPECT_EQ(dialog.GetFileExt(), u"data");
  const FileDialogRequest request = services.dialogs->Requests().at(0);
  EXPECT_EQ(request.filterIndex, 2u);
  EXPECT_EQ(request.initialDir, u"/tmp");
  EXPECT_EQ(SplitFilter(request.filter).size(), 3u);
  // Cancelled: the index the dialog had is kept.
  EXPECT_EQ(dialog.DoModal(), ui::kIdCancel);
  EXPECT_EQ(dialog.m_ofn.nFilterIndex, 3u);
}

}  // namespace
}  // namespace platform::framework
