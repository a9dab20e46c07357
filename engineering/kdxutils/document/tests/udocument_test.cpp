// The document base: a sub-document tree stored in a compound file, read back by us and by
// python's olefile; storages and streams through UStorage and UStreamFile.
#include <gtest/gtest.h>

#include <string>

#include "paths.h"
#include "testsupport.h"
#include "udocument.h"
#include "utf.h"

namespace kdxutils {
namespace {

// A sub-document holding one text.
class TextTable : public UDocument {
  DECLARE_DYNCREATE(TextTable)

 public:
  // Runs before the base destructor, while the parent link is still set, so the parent can be
  // asked whether it is going away itself. An object without a parent leaves the flag alone.
  ~TextTable() override {
    if (GetParent()) parentWasBeingDeleted = GetParent()->IsBeingDeleted();
  }
  void Serialize(fw::CArchive& ar) override {
    if (ar.IsStoring()) {
      // No length is stored: the end of the stream ends the text.
      ar.Write(text.data(), static_cast<std::uint32_t>(text.size()));
    } else {
      // A text of 100 bytes arrives as 64, then 36, and a read of 0 ends the loop. The pieces are
      // appended, so loading expects an object whose text is still empty.
      char chunk[64];
      while (std::uint32_t n = ar.Read(chunk, sizeof chunk)) text.append(chunk, n);
    }
  }
  std::string text;
  static inline bool parentWasBeingDeleted = false;
};
IMPLEMENT_DYNCREATE(TextTable, UDocument)

// A document that the base makes for every job. Stored as "unreadable" it does not load; stored
// as "old form" it loads and asks for a Save As.
class SurveyLike : public TextTable {
  DECLARE_DYNCREATE(SurveyLike)

 public:
  bool LoadData() override {
    // A false result makes OpenDocument unlist this object again and release its storage.
    if (!TextTable::LoadData() || text == "unreadable") return false;
    // OpenDocument sets the parent before it loads, so the outcome reaches the job at the root and
    // not just this object.
    if (text == "old form") NoteOpenOutcome(kOpenSaveAs);
    return true;
  }
};
IMPLEMENT_DYNCREATE(SurveyLike, TextTable)

class JobDoc : public UDocument {
  DECLARE_DYNCREATE(JobDoc)

 public:
  // The root storage is the document's storage, as the job document keeps it.
  bool Create(const std::filesystem::path& file) {
    if (!CreateFileW(platform::text::U16(file.string()))) return false;
    m_lpRootStg = GetStoragePtr();
    return true;
  }
  bool Open(const std::filesystem::path& file) {
    if (!OpenFile(platform::text::U16(file.string()))) return false;
    m_lpRootStg = GetStoragePtr();
    return true;
  }
  void Close() {
    // This is a second reference to the root storage, and it would keep the storage alive after
    // CloseFile.
    m_lpRootStg.reset();
    CloseFile();
  }
};
IMPLEMENT_DYNCREATE(JobDoc, UDocument)

const bool kRegistered = (UDocument::RegisterBaseDocument(u"SurveyData", RUNTIME_CLASS(SurveyLike)), true);

// The streams of a compound file as olefile lists them, "a/b/c" joined by ",".
std::string OleStreams(const std::filesystem::path& file) {
  // A separate reader checks the file format, so a mistake shared by our own writing and reading
  // would still show. Sorting makes the result independent of the order in the file.
  const auto result = testsupport::RunTool(
      {"/usr/bin/python3", "-c",
       "import olefile,sys; f=olefile.OleFileIO(sys.argv[1]); "
       "print(','.join(sorted('/'.join(e) for e in f.listdir())), end='')",
       file.string()});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  return result.output;
}

std::string OleStream(const std::filesystem::path& file, const std::string& stream) {
  // The bytes go out through stdout.buffer, since a stream may hold binary data that text output
  // would alter.
  const auto result = testsupport::RunTool(
      {"/usr/bin/python3", "-c",
       "import olefile,sys; f=olefile.OleFileIO(sys.argv[1]); sys.stdout.buffer.write(f.openstream(sys.argv[2]).read())",
       file.string(), stream});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  return result.output;
}

class UDocumentTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  const std::filesystem::path file = dir / "job.kdxx";
};

TEST_F(UDocumentTest, TheTreeIsStoredAndReadBack) {
  ASSERT_TRUE(kRegistered);
  {
    JobDoc job;
    ASSERT_TRUE(job.Create(file));
    // Allocated with new and not deleted here: once CreateDocument succeeds, the parent's list
    // owns the object.
    auto* tables = new TextTable;
    ASSERT_TRUE(tables->CreateDocument(u"Tables", &job));
    tables->text = "tables";
    auto* text = new TextTable;
    ASSERT_TRUE(text->CreateDocument(u"Text", tables));
    text->text = "styles";
    TextTable badName;
    // The storage refuses a slash in a name. The failed call leaves badName unlisted, which the
    // count of 2 further down confirms.
    EXPECT_FALSE(badName.CreateDocument(u"Bad/Name", &job));
    // Adds the registered SurveyData document beside Tables.
    job.CreateAllDocuments();
    auto* survey = static_cast<SurveyLike*>(job.GetDocument(RUNTIME_CLASS(SurveyLike)));
    ASSERT_NE(survey, nullptr);
    survey->text = "points";
    // SurveyLike derives from TextTable and would match as well, but Tables was listed first.
    EXPECT_EQ(job.GetDocument(RUNTIME_CLASS(TextTable)), tables);  // depth first, in list order
    EXPECT_EQ(text->GetParent(), tables);
    EXPECT_EQ(text->GetRootDocument(), &job);
    // Tables and SurveyData; Text is counted in the list of Tables.
    EXPECT_EQ(job.GetDocList()->GetCount(), 2u);

    // The container index.
    EXPECT_EQ(job.GetContainer(0), nullptr);  // not allocated
    // Gives the indexes 0 to 37, so 38 is the first one past the end and answers null.
    job.AllocateContainerIndex(38);
    job.SetContainer(3, text);
    EXPECT_EQ(job.GetContainer(3), text);
    EXPECT_EQ(job.GetContainer(37), nullptr);
    EXPECT_EQ(job.GetContainer(38), nullptr);
    // Drops just the pointers; the document itself is used again below.
    job.FreeContainerIndex();
    EXPECT_EQ(job.GetContainer(3), nullptr);

    // A change below marks the job; clearing the job clears everything below.
    text->SetModified(1);
    // The mark climbs from Text through Tables to the job.
    EXPECT_TRUE(job.IsModified());
    EXPECT_TRUE(job.GetAutoSaveRecoveryModifiedFlag());
    job.SetModified(0);
    EXPECT_FALSE(text->IsModified());

    ASSERT_TRUE(job.SaveAllDocuments());
    // Saving fills the storages and committing makes the result permanent, so both come before
    // Close.
    ASSERT_TRUE(job.CommitAllDocuments());
    job.Close();
    // Reset as the last step of the block, so that the value checked after it comes from the job's
    // own destruction.
    TextTable::parentWasBeingDeleted = false;
  }
  EXPECT_TRUE(TextTable::parentWasBeingDeleted);  // sub-documents go while the job is being deleted

  // There is no Contents at the top level, because saving the tree writes the sub-documents and
  // not the job itself.
  EXPECT_EQ(OleStreams(file), "SurveyData/Contents,Tables/Contents,Tables/Text/Contents");
  EXPECT_EQ(OleStream(file, "Tables/Text/Contents"), "styles");
  testsupport::SaveArtifact(file, "document-tree.kdxx");

  JobDoc job;
  ASSERT_TRUE(job.Open(file));
  auto* tables = new TextTable;
  ASSERT_TRUE(tables->OpenDocument(u"tables", &job));  // names compare without case
  EXPECT_EQ(tables->text, "tables");
  auto* text = new TextTable;
  ASSERT_TRUE(text->OpenDocument(u"Text", tables));
  EXPECT_EQ(text->text, "styles");
  TextTable missing;
  // The storage is not found, so the call fails before the object is given a parent.
  EXPECT_FALSE(missing.OpenDocument(u"Missing", &job));
  EXPECT_EQ(missing.GetParent(), nullptr);
  EXPECT_EQ(job.GetDocList()->GetCount(), 1u);
  // SurveyData is stored in this file, so it is loaded and not made new.
  job.OpenAllDocuments();
  EXPECT_EQ(job.GetOpenOutcome(), UDocument::kOpenNormal);
  auto* survey = static_cast<SurveyLike*>(job.GetDocument(RUNTIME_CLASS(SurveyLike)));
  ASSERT_NE(survey, nullptr);
  EXPECT_EQ(survey->text, "points");

  // Walking the list.
  UDocList* list = job.GetDocList();
  // The list keeps the order of opening, with Tables before SurveyData.
  EXPECT_EQ(list->GetFirst(), tables);
  EXPECT_EQ(list->GetNext(), survey);
  EXPECT_EQ(list->GetNext(), nullptr);

  // Deleting a sub-document removes the object and its storage.
  EXPECT_TRUE(tables->Delete(u"Text"));
  // The object behind text is gone from here on, so the pointer must not be used again.
  EXPECT_EQ(tables->GetDocList()->GetCount(), 0u);
  // Neither a listed object nor a stored element is left; one of the two would be enough for true.
  EXPECT_FALSE(tables->Delete(u"Text"));
  ASSERT_TRUE(job.SaveAllDocuments());
  ASSERT_TRUE(job.CommitAllDocuments());
  job.Close();
  // The removal reaches the file with the save and commit above.
  EXPECT_EQ(OleStreams(file), "SurveyData/Contents,Tables/Contents");
}

// Covers the path in SaveTree where a document's storage no longer belongs to its parent's current
// storage.
TEST_F(UDocumentTest, SavingIntoANewRootStorageRemakesTheTree) {
  JobDoc job;
  ASSERT_TRUE(job.Create(file));
  auto* tables = new TextTable;
  ASSERT_TRUE(tables->CreateDocument(u"Tables", &job));
  auto* text = new TextTable;
  ASSERT_TRUE(text->CreateDocument(u"Text", tables));
  text->text = "kept";
  ASSERT_TRUE(job.SaveAllDocuments());
  ASSERT_TRUE(job.CommitAllDocuments());
  // Swap the root, as a safe save does: the new file gets the whole tree.
  const std::filesystem::path copy = dir / "job.$$$";
  // Only the job lets go of its storage here. Tables and Text still hold storages of the first
  // file until SaveTree compares their parent storage with the new one.
  job.DetachStorage();
  ASSERT_TRUE(job.Create(copy));
  ASSERT_TRUE(job.SaveAllDocuments());
  ASSERT_TRUE(job.CommitAllDocuments());
  job.Close();
  EXPECT_EQ(OleStreams(copy), "Tables/Contents,Tables/Text/Contents");
  // The text comes from memory, as nothing was copied from the first file.
  EXPECT_EQ(OleStream(copy, "Tables/Text/Contents"), "kept");
}

TEST_F(UDocumentTest, OpenAllDocumentsMakesWhatAnOlderFileLacks) {
  {
    UStorage storage;
    // An empty compound file stands for a job saved before SurveyData existed.
    ASSERT_TRUE(storage.CreateFileW(platform::text::U16(file.string())));
    storage.CloseFile();
  }
  JobDoc job;
  ASSERT_TRUE(job.Open(file));
  job.OpenAllDocuments();
  // Making a document that is absent from the file is normal and does not ask for a Save As.
  EXPECT_EQ(job.GetOpenOutcome(), UDocument::kOpenNormal);
  EXPECT_NE(job.GetDocument(RUNTIME_CLASS(SurveyLike)), nullptr);
}

// What a stored base document says of itself becomes the open outcome; one that does not load is
// never made new over what is stored.
TEST_F(UDocumentTest, OpenAllDocumentsReportsWhatTheStoredDocumentsAsk) {
  const struct {
    const char* stored;
    int outcome;
  } cases[] = {{"points", UDocument::kOpenNormal},
               {"old form", UDocument::kOpenSaveAs},
               {"unreadable", UDocument::kOpenRefused}};
  for (const auto& c : cases) {
    {
      JobDoc job;
      ASSERT_TRUE(job.Create(file));
      auto* survey = new SurveyLike;
      // Written directly under the registered name, so that OpenAllDocuments finds exactly this
      // text.
      ASSERT_TRUE(survey->CreateDocument(u"SurveyData", &job));
      survey->text = c.stored;
      ASSERT_TRUE(job.SaveAllDocuments());
      ASSERT_TRUE(job.CommitAllDocuments());
      job.Close();
    }
    JobDoc job;
    ASSERT_TRUE(job.Open(file));
    job.OpenAllDocuments();
    EXPECT_EQ(job.GetOpenOutcome(), c.outcome) << c.stored;
    // A refused document is deleted and does not appear in the tree.
    EXPECT_EQ(job.GetDocument(RUNTIME_CLASS(SurveyLike)) != nullptr, c.outcome != UDocument::kOpenRefused) << c.stored;
    ASSERT_TRUE(job.SaveAllDocuments());
    ASSERT_TRUE(job.CommitAllDocuments());
    job.Close();
    // For "unreadable" the tree has no SurveyData document, so the save passes over the stored
    // text and leaves it intact. The other two cases write back the text they loaded.
    EXPECT_EQ(OleStream(file, "SurveyData/Contents"), c.stored);
  }
}

TEST_F(UDocumentTest, StoragesCopyAndStreamsReadWhatWasWritten) {
  const std::u16string source = platform::text::U16(file.string());
  const std::u16string target = platform::text::U16((dir / "copy.kdxx").string());
  UStorage original;
  ASSERT_TRUE(original.CreateFileW(source));
  UStreamFile version;
  ASSERT_TRUE(version.CreateStream(u"Version", original.GetStorage(), 0x1011));
  const std::uint32_t number = 0x80002;
  ASSERT_TRUE(version.Write(&number, sizeof number));
  version.Close();
  stg::StoragePtr inner;
  ASSERT_EQ(original.GetStorage()->CreateStorage(u"Inner", stg::STGM_CREATE | stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE, &inner), stg::S_OK);
  // The storage was created for exclusive use, so it is released before the copy starts.
  inner.reset();

  UStorage copy;
  ASSERT_TRUE(copy.CreateFileW(target));
  ASSERT_TRUE(copy.CopyAll(original));
  copy.CloseFile();  // commits
  original.CloseFile();
  EXPECT_FALSE(copy.IsOpen());

  UStorage reread;
  ASSERT_TRUE(reread.OpenFile(target, stg::STGM_READ | stg::STGM_SHARE_DENY_WRITE));
  UStreamFile stream;
  EXPECT_FALSE(stream.OpenStream(u"Missing", reread.GetStorage()));
  // A null storage is answered with false, like a missing stream.
  EXPECT_FALSE(stream.OpenStream(u"Version", nullptr));
  ASSERT_TRUE(stream.OpenStream(u"Version", reread.GetStorage()));
  std::uint32_t read = 0;
  ASSERT_TRUE(stream.Read(&read, sizeof read));
  EXPECT_EQ(read, number);
  // The first read took all four bytes, so none are left for a second number.
  EXPECT_FALSE(stream.Read(&read, sizeof read));  // at the end
  reread.CloseFile();
  // 0x80002 is stored with its lowest byte first: 02 00 08 00. The explicit length 4 is needed
  // because the text contains zero bytes.
  EXPECT_EQ(OleStream(dir / "copy.kdxx", "Version"), std::string("\x02\x00\x08\x00", 4));
  EXPECT_FALSE(UStorage().OpenFile(platform::text::U16((dir / "none.kdxx").string())));
}

}  // namespace
}  // namespace kdxutils
