// Payload extraction: the tree lands under its folder whatever the block sizes, hostile names
// place nothing anywhere, an interrupted pass resumes, and a rollback restores earlier files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>

#include "FilePlacement.h"
#include "HalAccessLocal.h"
#include "InstalledFeatureRecorder.h"
#include "PayloadWriter.h"
#include "QueuedEntrySink.h"
#include "RegistryModel.h"
#include "TestPackage.h"
#include "testsupport.h"

using namespace instlogic;
using namespace testpackage;
namespace fs = std::filesystem;

namespace {

// Code page 65001 is UTF-8, so names such as "Überblick.txt" keep their characters on the way from
// a narrow string. The text goes through c_str() and therefore ends at the first NUL.
CQvsStringW W(const std::string& s) { return CQvsStringW(s.c_str(), 65001u); }

const char* kRegistryXml =
    "<Registry><HKEY_LOCAL_MACHINE><Key Name=\"SOFTWARE\" Flag=\"Persistent\"><Key Name=\"Quorvane\" Flag=\"Automatic\">"
    "<Value Name=\"Count\" Format=\"Dword\" Data=\"3\"/></Key></Key></HKEY_LOCAL_MACHINE></Registry>";

// One tree with the shapes that matter to extraction: a short file, a file without any data, one
// of 70000 bytes that spans many blocks, a non-ASCII name two folders down, and a record that is
// data for the writer and not a file on disk.
std::vector<Node> SampleTree() {
  return {Folder(u"<TARGETDIR>",
                 {File(u"readme.txt", "hello"), File(u"empty.dat", ""),
                  Folder(u"bin", {File(u"tool", std::string(70000, 'x')), Folder(u"deep", {File(u"Überblick.txt", "ü")})})}),
          Record(u"__registry__", kRegistryXml)};
}

// Resolves "<TARGETDIR>" to one folder; everything else is unknown.
InstallTarget TargetAt(const fs::path& folder) {
  // The lambda holds its own copy of the root, because the InstallTarget is used long after this
  // function has returned. For any variable but "<TARGETDIR>" it returns false and leaves *out
  // untouched; the "<WINDOWS>" case below depends on that.
  const CQvsStringW root = W(folder.string());
  return InstallTarget([root](const CQvsStringW& variable, CQvsStringW* out) {
    if (variable != CQvsStringW(u"<TARGETDIR>")) return false;
    *out = root;
    return true;
  });
}

// The members are built in the order of their declaration, and the order matters: placement takes
// hal, and writer takes the address of target as well as placement and hal. Moving writer further
// up would hand it members that are not constructed yet.
struct Extraction {
  Ref<HalAccess> hal = std::make_shared<HalAccessWin32>();
  TargetPlacement placement{hal};
  InstallTarget target;
  PayloadWriter writer;
  explicit Extraction(const fs::path& folder) : target(TargetAt(folder)), writer(&target, placement, hal) {}
  // Feeds the stream in blocks of `block` bytes; the result of the last Write and of End.
  bool Feed(const std::vector<uint8_t>& stream, size_t block) {
    // Begin is told the size of exactly the bytes that follow, also for a damaged stream. A
    // malformed stream thus has to be recognised by its content and not by a wrong total.
    writer.Begin(stream.size());
    for (size_t at = 0; at < stream.size(); at += block) {
      const size_t n = std::min(block, stream.size() - at);
      // The first refused block ends the pass without a call to End. A false result therefore
      // means either a refused Write or an End that found the stream incomplete.
      if (!writer.Write(static_cast<uint32_t>(n), stream.data() + at)) return false;
    }
    return writer.End();
  }
};

// Paths are relative to root, folders are listed as well as files, and the names are sorted
// because the directory iterator promises no order. The root must exist, or the iterator throws.
std::vector<std::string> Listing(const fs::path& root) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(root)) names.push_back(fs::relative(e.path(), root).string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(PayloadTest, ExtractsTheSameTreeWhateverTheBlockSizes) {
  const std::vector<uint8_t> stream = BuildPayload(SampleTree());
  // With blocks of 1, 7 and 13 bytes the borders fall inside names, numbers and file data at ever
  // different places, while the last size hands over the whole stream in one Write. Each size gets
  // a new folder, so no file of an earlier round can satisfy the checks.
  for (size_t block : {size_t{1}, size_t{7}, size_t{8}, size_t{13}, size_t{4096}, stream.size()}) {
    testsupport::TempDir dir;
    Extraction x(dir / "target");
    ASSERT_TRUE(x.Feed(stream, block)) << block;
    EXPECT_EQ(testsupport::ReadFile(dir / "target/readme.txt"), "hello");
    EXPECT_TRUE(fs::exists(dir / "target/empty.dat"));
    // A file without data never receives a data byte, so it has to be created from its directory
    // entry alone.
    EXPECT_EQ(fs::file_size(dir / "target/empty.dat"), 0u);
    EXPECT_EQ(fs::file_size(dir / "target/bin/tool"), 70000u);
    EXPECT_EQ(testsupport::ReadFile(dir / "target/bin/deep/Überblick.txt"), "ü");
    EXPECT_EQ(Listing(dir / "target"), (std::vector<std::string>{"bin", "bin/deep", "bin/deep/Überblick.txt", "bin/tool",
                                                                  "empty.dat", "readme.txt"}));
    // The registry record ends up in the feature's registry model, where nested keys are found by
    // their names joined with backslashes. It leaves no file behind, which the exact listing above
    // confirms.
    const Ref<RegistryKeyNode> key = x.writer.GetFeature()->GetRegistryModel()->FindKey(2, W("SOFTWARE\\Quorvane"));
    ASSERT_TRUE(key) << block;
    // Four files: readme.txt, empty.dat, tool and Überblick.txt. Neither the two folders nor the
    // registry record count.
    EXPECT_EQ(x.writer.GetWrittenFiles().size(), 4u);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "target/readme.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 022, 0u);  // nothing writable by group or others
  }
}

// Each tree has one name that must be refused, either because it could lead out of the target or
// because it is no usable file name. The NUL case passes the length 3 explicitly, since a string
// built from the bare literal would end after "a".
TEST(PayloadTest, HostileNamesPlaceNothing) {
  struct Case {
    const char* what;
    std::vector<Node> tree;
  } cases[] = {
      {"dot dot", {Folder(u"<TARGETDIR>", {File(u"..", "x")})}},
      {"dot", {Folder(u"<TARGETDIR>", {Folder(u".", {File(u"a", "x")})})}},
      {"slash", {Folder(u"<TARGETDIR>", {File(u"../../escape", "x")})}},
      {"backslash", {Folder(u"<TARGETDIR>", {File(u"..\\escape", "x")})}},
      {"empty", {Folder(u"<TARGETDIR>", {File(u"", "x")})}},
      {"nul", {Folder(u"<TARGETDIR>", {File(std::u16string(u"a\0b", 3), "x")})}},
      {"drive", {Folder(u"<TARGETDIR>", {File(u"C:escape", "x")})}},
      {"top climbs", {Folder(u"<TARGETDIR>\\..\\..", {File(u"escape", "x")})}},
      {"absolute top", {Folder(u"/tmp", {File(u"escape", "x")})}},
      {"unknown variable", {Folder(u"<WINDOWS>", {File(u"escape", "x")})}},
      {"file at top", {File(u"escape", "x")}},
  };
  for (const Case& c : cases) {
    testsupport::TempDir dir;
    // The target exists before the pass, so the expected listing is the same whether or not the
    // writer got as far as creating it.
    fs::create_directories(dir / "target");
    Extraction x(dir / "target");
    EXPECT_FALSE(x.Feed(BuildPayload(c.tree), 4096)) << c.what;
    // The listing starts one level above the target. If "..\escape" were taken as a path, the file
    // would land beside the target and show up here.
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"target"}) << c.what;
  }
}

// Each variant differs from a valid stream in one respect only, so a failure can be put down to
// that change.
TEST(PayloadTest, MalformedStreamsFail) {
  testsupport::TempDir dir;
  std::vector<uint8_t> stream = BuildPayload(SampleTree());
  std::vector<uint8_t> extra = stream;
  extra.push_back(0);
  std::vector<uint8_t> shortDir = stream;
  shortDir[0] = 10;  // the directory claims fewer bytes than its entries need
  std::vector<uint8_t> hugeDir = stream;
  hugeDir[5] = 0x7F;
  std::vector<uint8_t> cut(stream.begin(), stream.end() - 5);
  for (const auto& [what, bytes] : {std::pair{"extra byte", extra}, {"short directory", shortDir},
                                    {"huge directory", hugeDir}, {"cut data", cut}}) {
    // All variants share one temporary folder, so each extracts into a subfolder named after its
    // label and meets no files of the one before.
    Extraction x(dir / what);
    EXPECT_FALSE(x.Feed(bytes, 100)) << what;
  }
}

// A second pass is fed the whole stream again from its first byte; the writer itself has to
// recognise which files are complete and pass over their data.
TEST(PayloadTest, ResumeSkipsTheFilesAlreadyInPlace) {
  testsupport::TempDir dir;
  const std::vector<Node> tree = {Folder(u"<TARGETDIR>", {File(u"a", std::string(1000, 'a')), File(u"b", std::string(2000, 'b')),
                                                          File(u"c", std::string(3000, 'c')), File(u"d", "dd")})};
  const std::vector<uint8_t> stream = BuildPayload(tree);
  Extraction x(dir / "target");
  x.writer.Begin(stream.size());
  // Everything up to the middle of "c".
  const size_t cutAt = stream.size() - 2 - 1500;
  ASSERT_TRUE(x.writer.Write(static_cast<uint32_t>(cutAt), stream.data()));
  EXPECT_FALSE(x.writer.End());
  // The half-written "c" is given up before the resume is prepared, so its bytes have to be placed
  // again.
  x.placement.Abort();
  uint64_t redo = 0;
  x.writer.PrepareResume(&redo);
  // Of the 4500 data bytes received, the 3000 of "a" and "b" stay valid and the 1500 of "c" are
  // redone. The 2 bytes of "d" are not in the sum, because they were never received.
  EXPECT_EQ(redo, 1500u);
  ASSERT_TRUE(x.Feed(stream, 512));
  // Four and not six: the files kept from the first pass are not entered a second time.
  EXPECT_EQ(x.writer.GetWrittenFiles().size(), 4u);
  EXPECT_EQ(testsupport::ReadFile(dir / "target/c"), std::string(3000, 'c'));
  EXPECT_EQ(testsupport::ReadFile(dir / "target/d"), "dd");
}

TEST(PayloadTest, RollbackRestoresTheFilesThatWereThere) {
  testsupport::TempDir dir;
  fs::create_directories(dir / "target");
  testsupport::WriteFile(dir / "target/readme.txt", "the user's own");
  Extraction x(dir / "target");
  ASSERT_TRUE(x.Feed(BuildPayload(SampleTree()), 4096));
  EXPECT_EQ(testsupport::ReadFile(dir / "target/readme.txt"), "hello");
  // Until the placement is committed or rolled back, the replaced file stays beside the new one
  // under this suffix.
  EXPECT_TRUE(fs::exists(dir / "target/readme.txt.hcy-old"));
  x.placement.Rollback();
  // Rollback also removes the files and folders that were new, "bin" with everything in it
  // included, and the saved copy goes back to its old name.
  EXPECT_EQ(Listing(dir / "target"), std::vector<std::string>{"readme.txt"});
  EXPECT_EQ(testsupport::ReadFile(dir / "target/readme.txt"), "the user's own");

  // The second pass starts from the same state as the first, now to show the other ending: Commit
  // drops the saved copy and the new file stays.
  Extraction y(dir / "target");
  ASSERT_TRUE(y.Feed(BuildPayload(SampleTree()), 4096));
  y.placement.Commit();
  EXPECT_FALSE(fs::exists(dir / "target/readme.txt.hcy-old"));
  EXPECT_EQ(testsupport::ReadFile(dir / "target/readme.txt"), "hello");
}

// The recorder keeps its own tree of what was really placed, apart from the feature that describes
// the package.
TEST(PayloadTest, RecorderBuildsOneTreeFromEitherSeparator) {
  InstalledLog log;
  InstalledFeatureRecorder recorder(log);
  auto feature = std::make_shared<Feature>();
  feature->SetName(W("Core"));
  feature->GetRootFolder(0)->AddChild(std::make_shared<FileNode>(W("package-only")));
  recorder.GetFeature(feature);
  recorder.AddFilePath(W("\\opt\\x\\a.txt"), 8);
  recorder.AddFilePath(W("/opt/x/b.txt"), 0);
  // The folder is already known from the two files, and the trailing separator must not produce a
  // child with an empty name; the count of two children below covers both.
  recorder.AddFolderPath(W("/opt/x/"));
  recorder.AddBytes(10);
  // Selecting the same feature again continues its record: the log still gets one feature, and the
  // bytes add up to 10 + 5 = 15.
  recorder.GetFeature(feature);
  recorder.AddBytes(5);
  recorder.Commit();
  ASSERT_EQ(log.GetFeatureCount(), 1);
  const Ref<Feature> rec = log.GetFeature(0);
  ASSERT_EQ(rec->GetRootFolderCount(), 1);  // the package's own content is not copied
  const auto opt = rec->GetRootFolder(0);
  ASSERT_EQ(opt->GetChildCount(), 1);
  EXPECT_EQ(opt->GetChild(0)->GetChildCount(), 2);
  // The first child is a.txt, and the 8 passed with its path is kept as its flags.
  EXPECT_EQ(opt->GetChild(0)->GetChild(0)->GetFlags(), 8);
  EXPECT_EQ(feature->GetRequiredSpace(), 15u);
}

TEST(PayloadTest, TextCollectorKeepsTheFirstFile) {
  // A UTF-16 text as a file holds it: the byte order mark FF FE, then each character with its low
  // byte first. The collected text has neither the mark nor the zero bytes.
  std::string utf16 = "\xFF\xFE";
  for (char c : std::string("Licence")) utf16 += std::string{c, '\0'};
  const std::vector<Node> tree = {Folder(u"EULA", {File(u"en.txt", utf16), File(u"second.txt", "x")})};
  CQvsStringW text;
  PayloadTextCollector collector(&text);
  PayloadWriter writer(nullptr, collector, nullptr);
  // This writer has no InstallTarget to resolve folder names with, and "EULA" is a plain name, so
  // the target paths must be off before the stream begins.
  writer.DisableTargetPaths();
  const std::vector<uint8_t> stream = BuildPayload(tree);
  writer.Begin(stream.size());
  EXPECT_FALSE(writer.Write(static_cast<uint32_t>(stream.size()), stream.data()));  // the second file is refused
  EXPECT_EQ(text, CQvsStringW(u"Licence"));
}

TEST(PayloadTest, QueuedReceiverKeepsOrderAndPassesRefusals) {
  testsupport::TempDir dir;
  const std::vector<uint8_t> stream = BuildPayload(SampleTree());
  Extraction x(dir / "target");
  {
    // The inner block destroys the queue before the files are looked at and before the second part
    // builds another one.
    QueuedEntrySink queued(x.writer, 3);
    queued.Begin(stream.size());
    for (size_t at = 0; at < stream.size(); at += 5) {
      // Blocks of 5 bytes make more than 14000 writes for the 70000 byte file alone, so a lost or
      // swapped block would show in the sizes or the contents.
      ASSERT_TRUE(queued.Write(static_cast<uint32_t>(std::min<size_t>(5, stream.size() - at)), stream.data() + at));
    }
    EXPECT_TRUE(queued.End());
  }
  EXPECT_EQ(fs::file_size(dir / "target/bin/tool"), 70000u);
  EXPECT_EQ(testsupport::ReadFile(dir / "target/bin/deep/Überblick.txt"), "ü");

  // Bytes after the last entry are refused by the writer; the refusal reaches the caller.
  Extraction y(dir / "other");
  std::vector<uint8_t> extra = stream;
  extra.resize(extra.size() + 4096, 0);
  // The queue is declared after the writer it feeds and is therefore destroyed first.
  QueuedEntrySink queued(y.writer, 2);
  queued.Begin(extra.size());
  bool refused = false;
  for (size_t at = 0; at < extra.size() && !refused; at += 512) {
    // A queued Write can return before the writer has seen the block, so the refusal may come with
    // a later Write or not until End. That is why the loop stops at a refusal but the test insists
    // only on the result of End.
    refused = !queued.Write(static_cast<uint32_t>(std::min<size_t>(512, extra.size() - at)), extra.data() + at);
  }
  EXPECT_FALSE(queued.End());
}
