// Documents: the save prompt, Save and Save As, the plain and the compound-file document.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "doc_template.h"
#include "document.h"
#include "ole_document.h"
#include "paths.h"
#include "storage.h"
#include "test_app.h"
#include "testsupport.h"

namespace platform::framework {
namespace {

using testing::ScriptedServices;

// A document of one text; its save can be made to fail.
class TextDoc : public COleDocument {
  DECLARE_DYNCREATE(TextDoc)

 public:
  // One routine serves both directions. Storing writes the bytes of the text with no length in
  // front, so loading has to read until the archive has nothing left.
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      ar.Write(text.data(), static_cast<std::uint32_t>(text.size()));
    } else {
      // Chunks are appended below, so loading starts from an empty string whatever the document
      // held before.
      text.clear();
      // Read returns how many bytes it delivered, and 0 ends the loop: with full chunks, a text of
      // 600 bytes comes in as 256, 256 and 88.
      char chunk[256];
      while (std::uint32_t n = ar.Read(chunk, sizeof chunk)) text.append(chunk, n);
    }
  }
  bool OnSaveDocument(std::u16string_view path) override {
    // Recorded before the failure check, so the list counts attempts and not successes; a failing
    // save still adds its path.
    saves.emplace_back(path);
    if (failSave) {
      // Like a real failure part-way: something reached the file first.
      testsupport::WriteFile(paths::ToPosixPath(path), "partial");
      return false;
    }
    return COleDocument::OnSaveDocument(path);
  }
  // Resets the content alone; the recorded saves and the failure switch belong to the test and
  // survive.
  void DeleteContents() override { text.clear(); }

  std::string text;
  std::vector<std::u16string> saves;
  bool failSave = false;
};
IMPLEMENT_DYNCREATE(TextDoc, COleDocument)

class DocumentsTest : public ::testing::Test {
 protected:
  // The members below, the scripted services included, are constructed before this body runs. The
  // template gets no frame or view class, so these documents live without windows.
  DocumentsTest() {
    tmpl = new CMultiDocTemplate(0, RUNTIME_CLASS(TextDoc), nullptr, nullptr);
    // Fields separated by newlines: the second, report, is the base of new titles such as report1;
    // the fourth and fifth are the file filter and the extension that Save As adds.
    tmpl->SetDocStrings(u"\nreport\n\nReports (*.rep)\n.rep\n\n");
    app.AddDocTemplate(tmpl);
    // A null path asks for a new, untitled document. The cast holds because the template creates
    // its documents from the runtime class of TextDoc.
    doc = static_cast<TextDoc*>(tmpl->OpenDocumentFile(nullptr));
  }
  std::u16string Path(std::string_view name) const { return text::U16((dir / name).string()); }

  CWinApp app{u"DocumentsTest"};
  CDocTemplate* tmpl;
  TextDoc* doc;
  testsupport::TempDir dir;
  ScriptedServices services;
};

TEST_F(DocumentsTest, SaveModifiedAnswersThroughThePrompt) {
  struct Case {
    const char* name;
    int answer;
    bool failSave;
    // What SaveModified returns: true lets the caller go on, false stops it. A save that fails
    // after a yes has to stop it just as Cancel does, or the changes would be lost.
    bool result;
    std::size_t saves;
  } cases[] = {
      {"yes saves", ui::kIdYes, false, true, 1},
      {"yes with a failing save", ui::kIdYes, true, false, 1},
      {"no goes on unsaved", ui::kIdNo, false, true, 0},
      {"cancel stops", ui::kIdCancel, false, false, 0},
  };
  testsupport::WriteFile(dir / "site.rep", "");
  // With a path to an existing, writable file, a yes saves in place without a file dialog. The
  // path also supplies the title shown in the prompt.
  doc->SetPathName(Path("site.rep"), false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    doc->saves.clear();
    doc->failSave = c.failSave;
    // The cases share one document and a successful save clears the flag, so it is set again each
    // time; without it there would be no prompt.
    doc->SetModifiedFlag(true);
    services.boxes->QueueAnswer(c.answer);
    EXPECT_EQ(doc->SaveModified(), c.result);
    EXPECT_EQ(doc->saves.size(), c.saves);
    // Boxes accumulate over the loop, so the last one belongs to this case.
    const ui::MessageBoxRequest box = services.boxes->Boxes().back();
    EXPECT_EQ(box.text, u"Save changes to site.rep?");
    EXPECT_EQ(box.caption, u"DocumentsTest");
    EXPECT_EQ(box.style, ui::kMbYesNoCancel | ui::kMbIconQuestion);
  }
  // An unmodified document is not asked about.
  const std::size_t asked = services.boxes->Boxes().size();
  doc->SetModifiedFlag(false);
  EXPECT_TRUE(doc->SaveModified());
  EXPECT_EQ(services.boxes->Boxes().size(), asked);
  EXPECT_EQ(services.boxes->UnscriptedCount(), 0);
}

TEST_F(DocumentsTest, TheSavePromptNamesUntitledDocuments) {
  doc->SetModifiedFlag(true);
  services.boxes->QueueAnswer(ui::kIdNo);
  doc->SaveModified();
  EXPECT_EQ(services.boxes->Boxes().back().text, u"Save changes to report1?");
  // An empty title leaves nothing to name, so the prompt falls back to Untitled. The flag is not
  // set again: answering No has left the document modified.
  doc->SetTitle(u"");
  services.boxes->QueueAnswer(ui::kIdNo);
  doc->SaveModified();
  EXPECT_EQ(services.boxes->Boxes().back().text, u"Save changes to Untitled?");
}

TEST_F(DocumentsTest, SaveAsAsksForANameMadeFromTheTitle) {
  // Creates the recent-file list that the save below has to enter its path into.
  app.LoadStdProfileSettings(8);
  doc->SetTitle(u"North site;2");
  doc->text = "hello";
  doc->SetModifiedFlag(true);
  // The answer differs from the suggested North.rep in its first letter, so the checks below can
  // tell which of the two became the path and the title.
  services.dialogs->QueueAnswer({true, Path("north.rep"), 1});
  ASSERT_TRUE(doc->DoFileSave());  // no path yet: Save As
  const FileDialogRequest request = services.dialogs->Requests().at(0);
  EXPECT_EQ(request.fileName, u"North.rep");  // cut at the blank, the template's extension added
  EXPECT_EQ(request.title, u"Save As");
  EXPECT_EQ(doc->GetPathName(), Path("north.rep"));
  EXPECT_EQ(doc->GetTitle(), u"north.rep");
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(app.m_pRecentFileList->Find(Path("north.rep")), 0);
  // From here the application has no recent-file list, and the second save has to work without
  // one.
  app.m_pRecentFileList.reset();
  // Save again: in place, no dialog.
  doc->SetModifiedFlag(true);
  ASSERT_TRUE(doc->DoFileSave());
  EXPECT_EQ(services.dialogs->Requests().size(), 1u);
  EXPECT_EQ(doc->saves.back(), Path("north.rep"));
}

TEST_F(DocumentsTest, SaveOfAReadOnlyFileBecomesSaveAs) {
  testsupport::WriteFile(dir / "locked.rep", "x");
  ::chmod((dir / "locked.rep").c_str(), 0444);
  doc->SetPathName(Path("locked.rep"), false);
  // No answer is queued, which the scripted dialog treats as a cancel.
  EXPECT_FALSE(doc->DoFileSave());  // the dialog is cancelled
  ASSERT_EQ(services.dialogs->Requests().size(), 1u);
  // The document already has a path, so the dialog proposes that path instead of a name made from
  // the title.
  EXPECT_EQ(services.dialogs->Requests()[0].fileName, Path("locked.rep"));
  EXPECT_TRUE(doc->saves.empty());
}

TEST_F(DocumentsTest, AFailedSaveAsRemovesOnlyWhatItCreated) {
  doc->failSave = true;
  services.dialogs->QueueAnswer({true, Path("new.rep"), 1});
  // The failing save leaves a partial file behind. It was not there before, so DoSave has to
  // delete it again.
  EXPECT_FALSE(doc->DoSave(nullptr));
  EXPECT_FALSE(std::filesystem::exists(dir / "new.rep"));
  testsupport::WriteFile(dir / "old.rep", "precious");
  services.dialogs->QueueAnswer({true, Path("old.rep"), 1});
  EXPECT_FALSE(doc->DoSave(nullptr));
  // This file existed before the save, so it may not be deleted. Its existence alone is checked,
  // since the failing save writes into it as well.
  EXPECT_TRUE(std::filesystem::exists(dir / "old.rep"));
  EXPECT_TRUE(doc->GetPathName().empty());  // the name is taken only by a successful save
}

TEST_F(DocumentsTest, CompoundFileDocumentsSaveIntoTheirStorage) {
  // Switched on before OnNewDocument, which then gives the document its root storage.
  doc->EnableCompoundFile();
  ASSERT_TRUE(doc->OnNewDocument());
  ASSERT_NE(doc->GetRootStorage(), nullptr);  // a new document works in a temporary file
  doc->text = "compound contents";
  const std::u16string first = Path("first.rep");
  ASSERT_TRUE(doc->DoSave(first.c_str()));
  // The document moved from its temporary file to first.rep, so the target was not the storage it
  // was working in. The next save goes to the same file and sets the flag to true.
  EXPECT_FALSE(doc->m_bSameAsLoad);
  ASSERT_EQ(storage::StgIsStorageFile(first.c_str()), storage::S_OK);

  // Another reader sees the stream.
  const auto out = testsupport::RunTool(
      {"/usr/bin/python3", "-c",
       "import olefile,sys; f=olefile.OleFileIO(sys.argv[1]); sys.stdout.write(f.openstream('Contents').read().decode())",
       paths::ToPosixPath(first)});
  EXPECT_EQ(out.exit_code, 0) << out.output;
  // The stream holds the bare bytes that Serialize wrote, with nothing in front of them.
  EXPECT_EQ(out.output, "compound contents");
  testsupport::SaveArtifact(dir / "first.rep", "framework-document.cfb");

  // The saved file is the document's storage now; saving in place commits it.
  doc->text = "changed";
  ASSERT_TRUE(doc->DoSave(first.c_str()));
  EXPECT_TRUE(doc->m_bSameAsLoad);

  // Save a copy: the document stays with its file.
  const std::u16string copy = Path("copy.rep");
  doc->m_bRemember = false;
  // The false argument keeps DoSave from taking over the new path, so the document still belongs
  // to first.rep afterwards.
  ASSERT_TRUE(doc->DoSave(copy.c_str(), false));
  EXPECT_EQ(doc->GetPathName(), first);
  doc->text = "after the copy";
  ASSERT_TRUE(doc->DoSave(first.c_str()));
  doc->m_lpRootStg.reset();  // release the file so others can open it

  // A second document does the reading, so the text it ends up with can come from the files alone.
  auto* reader = static_cast<TextDoc*>(tmpl->CreateNewDocument());
  reader->EnableCompoundFile();
  ASSERT_TRUE(reader->OnOpenDocument(copy));
  // The copy keeps the text of the moment it was made, although the original document has been
  // changed and saved since.
  EXPECT_EQ(reader->text, "changed");
  ASSERT_TRUE(reader->OnOpenDocument(first));
  EXPECT_EQ(reader->text, "after the copy");
  EXPECT_FALSE(reader->IsModified());
}

TEST_F(DocumentsTest, OpeningWhatIsNotACompoundFileFailsWithAMessage) {
  doc->EnableCompoundFile();
  testsupport::WriteFile(dir / "plain.rep", "not a compound file");
  EXPECT_FALSE(doc->OnOpenDocument(Path("plain.rep")));
  // A failed open leaves no storage behind.
  EXPECT_EQ(doc->GetRootStorage(), nullptr);
  ASSERT_EQ(services.boxes->Boxes().size(), 1u);
  EXPECT_EQ(services.boxes->Boxes()[0].text, u"Failed to open document.");
}

TEST_F(DocumentsTest, PlainDocumentsRoundTripThroughSerialize) {
  doc->text = "plain bytes";
  const std::u16string path = Path("plain.rep");
  ASSERT_TRUE(doc->DoSave(path.c_str()));
  EXPECT_EQ(testsupport::ReadFile(dir / "plain.rep"), "plain bytes");
  // Emptied first, so that the text found after opening can have come from the file alone.
  doc->text.clear();
  ASSERT_TRUE(doc->OnOpenDocument(path));
  EXPECT_EQ(doc->text, "plain bytes");
  EXPECT_FALSE(doc->OnOpenDocument(Path("missing.rep")));
  EXPECT_EQ(services.boxes->Boxes().back().text, u"Failed to open document.");
}

}  // namespace
}  // namespace platform::framework
