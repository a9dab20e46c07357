/*
 * Checks the helpers that pack, list and unpack archives from lists of paths, together with the
 * file name and folder helpers beside them. The fixture lays out a small source folder in a
 * temporary directory; a test packs from it and reads the result back through Python, so that an
 * error shared by the project's writer and reader cannot hide, or through the project's own
 * listing and extraction. Within a test, later steps often use what earlier ones left on disk, so
 * their order matters.
 */
#include "zip_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "job_archive.h"
#include "job_archive_extract.h"
#include "testsupport.h"
#include "unzipper.h"
#include "zip_test_util.h"
#include "zipper.h"

namespace jobfile {
namespace {

namespace fs = std::filesystem;
using ziptest::MakePythonZip;
using ziptest::P;
using ziptest::RunPython;

// Gives the entry names in directory order, joined by blanks, after Python has checked each
// entry's checksum. The print adds the line end that the expected strings carry. It uses EXPECT
// because an ASSERT cannot return from a function that has a result.
std::string PythonNames(const fs::path& archive) {
  const auto r = RunPython(
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "assert z.testzip() is None\n"
      "print(' '.join(i.filename for i in z.infolist()))\n",
      {archive.string()});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  return r.output;
}

// Each test gets its own fixture object and so its own empty directory. The content sizes 3, 3000
// and 2 are what the size checks rely on.
class ZipFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "src" / "sub");
    testsupport::WriteFile(dir_ / "src" / "a.kdx11", "job");
    testsupport::WriteFile(dir_ / "src" / "b.db", std::string(3000, 'b'));
    testsupport::WriteFile(dir_ / "src" / "sub" / "c.txt", "cc");
  }
  // Takes a path below src, such as "sub/c.txt"; the file need not exist, which the failure cases
  // use.
  std::u16string Src(const char* name) const { return P(dir_ / "src" / name); }
  testsupport::TempDir dir_;
};

TEST_F(ZipFiles, CreateFromFileListAndListEntries) {
  const fs::path archive = dir_ / "list.zip";
  // Paths and entry names are paired by index, so one path with no name is refused.
  EXPECT_FALSE(CreateZipFromFileList(P(archive), {Src("a.kdx11")}, {}));
  ASSERT_TRUE(CreateZipFromFileList(P(archive), {Src("a.kdx11"), Src("b.db")}, {u"P.kdx11", u"$HXO3RD$1-road.db"}));
  EXPECT_EQ(PythonNames(archive), "P.kdx11 $HXO3RD$1-road.db\n");
  // One missing source makes the whole call fail, although the first file could be packed.
  EXPECT_FALSE(CreateZipFromFileList(P(archive), {Src("a.kdx11"), Src("none")}, {u"x", u"y"}));

  // Writes to the same path again. The two names listed afterwards show that the call starts a new
  // archive instead of adding to the old one.
  ASSERT_TRUE(CreateZipFromFileList(P(archive), {Src("a.kdx11"), Src("b.db")}, {u"P.kdx11", u"d\\P.db"}));
  std::vector<std::u16string> names;
  std::vector<uint64_t> sizes;
  EXPECT_EQ(ListEntriesWithSizes(P(archive), names, sizes), 2u);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"P.kdx11", u"d\\P.db"}));
  // Sizes are those of the unpacked data and share their index with the names: 3000 equal letters
  // deflate to far less, yet 3000 is reported.
  EXPECT_EQ(sizes, (std::vector<uint64_t>{3, 3000}));
  // The text may occur anywhere in the name, so ".db" finds "d\P.db". A result of 0 means that no
  // entry matched, and cannot be told from an empty entry.
  EXPECT_EQ(GetEntrySizeContaining(P(archive), u".db"), 3000u);
  EXPECT_EQ(GetEntrySizeContaining(P(archive), u"none"), 0u);
  EXPECT_EQ(GetArchiveEntryCount(P(archive)), 2u);
  EXPECT_EQ(GetArchiveEntryCount(P(dir_ / "missing.zip")), 0u);
}

TEST_F(ZipFiles, AtRootBesideAndAddToExisting) {
  const fs::path archive = dir_ / "root.zip";
  // The folder part is dropped, so sub/c.txt becomes c.txt.
  ASSERT_TRUE(ZipFilesAtRoot(P(archive), {Src("a.kdx11"), Src("sub/c.txt")}));
  EXPECT_EQ(PythonNames(archive), "a.kdx11 c.txt\n");
  // The new entry goes behind the existing ones, which are kept.
  ASSERT_TRUE(AddFileToExistingZip(P(archive), Src("b.db"), true));
  EXPECT_EQ(PythonNames(archive), "a.kdx11 c.txt b.db\n");

  ASSERT_TRUE(ZipFileBeside(Src("b.db")));
  EXPECT_EQ(PythonNames(dir_ / "src" / "b.zip"), "b.db\n");
  // The archive is placed next to the folder, and the folder itself is its first entry, so
  // extracting it below brings back the "sub" level.
  ASSERT_TRUE(ZipFolderBeside(P(dir_ / "src" / "sub"), false));
  EXPECT_EQ(PythonNames(dir_ / "src" / "sub.zip"), "sub/ sub/c.txt\n");

  ASSERT_TRUE(ExtractArchiveInto(P(dir_ / "src" / "sub.zip"), P(dir_ / "back"), false));
  EXPECT_EQ(testsupport::ReadFile(dir_ / "back" / "sub" / "c.txt"), "cc");
}

TEST_F(ZipFiles, ZipFileListFallsBackToATemporaryName) {
  std::u16string used;
  // An empty archive name asks for the first free tmpzip number in the folder, and the path chosen
  // is returned in the last argument. The first call leaves tmpzip1 on disk, which is why the
  // second one gets tmpzip2.
  ASSERT_TRUE(ZipFileList(P(dir_ / "src"), {u"a.kdx11", u"sub/c.txt"}, u"", used));
  EXPECT_EQ(used, P(dir_ / "src" / "tmpzip1"));
  EXPECT_EQ(PythonNames(dir_ / "src" / "tmpzip1"), "a.kdx11 sub/c.txt\n");
  ASSERT_TRUE(ZipFileList(P(dir_ / "src"), {u"b.db"}, u"", used));
  EXPECT_EQ(used, P(dir_ / "src" / "tmpzip2"));

  ASSERT_TRUE(
      ZipItemList(P(dir_ / "src" / "items.zip"), {{Src("a.kdx11"), u"Job.kdx11"}, {Src("sub/c.txt"), u"notes/c.txt"}}));
  EXPECT_EQ(PythonNames(dir_ / "src" / "items.zip"), "Job.kdx11 notes/c.txt\n");
  EXPECT_FALSE(ZipItemList(P(dir_ / "src" / "items2.zip"), {{u"/no/such/file", u"x"}}));
}

TEST_F(ZipFiles, ExtractAllFilesSkipsFoldersAndUnsafeNames) {
  const fs::path archive = dir_ / "mixed.zip";
  ASSERT_TRUE(MakePythonZip(archive, {{"one.txt", "1"}, {"dir/", ""}, {"../up.txt", "x"}, {"two.txt", "2"}}));
  fs::create_directories(dir_ / "out");
  std::vector<std::u16string> written;
  // Of the four entries only the first and the last are written and reported; the folder and the
  // name that climbs out are passed over without stopping the walk. The unsafe one would have
  // landed in dir_ as up.txt.
  EXPECT_EQ(ExtractAllFiles(P(archive), P(dir_ / "out"), written), 2u);
  EXPECT_EQ(written, (std::vector<std::u16string>{P(dir_ / "out" / "one.txt"), P(dir_ / "out" / "two.txt")}));
  EXPECT_FALSE(fs::exists(dir_ / "up.txt"));

  // The entry is found by part of its name, and the missing target folders are created on the way.
  EXPECT_TRUE(ExtractEntryContaining(P(archive), u"two", P(dir_ / "one" / "two")));
  EXPECT_EQ(testsupport::ReadFile(dir_ / "one" / "two" / "two.txt"), "2");
  EXPECT_FALSE(ExtractEntryContaining(P(archive), u"three", P(dir_ / "x")));
}

TEST_F(ZipFiles, UniqueNamesAndExtensions) {
  std::u16string path;
  // The number starts at 0 even though no Plan.pdf exists. The call only chooses a name and
  // creates nothing, so the test writes the file itself to make the next call move on to 1.
  ASSERT_TRUE(MakeUniqueFileName(P(dir_ / "src"), u"Plan.pdf", path));
  EXPECT_EQ(path, P(dir_ / "src" / "Plan ( 0 ).pdf"));
  testsupport::WriteFile(dir_ / "src" / "Plan ( 0 ).pdf", "");
  ASSERT_TRUE(MakeUniqueFileName(P(dir_ / "src"), u"Plan.pdf", path));
  EXPECT_EQ(path, P(dir_ / "src" / "Plan ( 1 ).pdf"));

  struct Case {
    std::u16string path, extension, expected;
  };
  // Only a dot after the last separator starts an extension. In "/a.d/b" the dot belongs to the
  // folder, so ".zip" is appended, and of ".tar.gz" only the last part is replaced.
  for (const Case& c : {Case{u"/a/b.kdx11", u".zip", u"/a/b.zip"}, Case{u"/a.d/b", u".zip", u"/a.d/b.zip"},
                        Case{u"c:\\x\\y.tar.gz", u".zip", u"c:\\x\\y.tar.zip"}}) {
    std::u16string p = c.path;
    EXPECT_TRUE(RenameExtension(p, c.extension));
    EXPECT_EQ(p, c.expected);
  }
}

TEST_F(ZipFiles, FolderChainsAndTrees) {
  EXPECT_FALSE(CreateFolderChain(u""));
  EXPECT_TRUE(CreateFolderChain(P(dir_ / "x" / "y" / "z")));
  EXPECT_TRUE(fs::is_directory(dir_ / "x" / "y" / "z"));
  // A chain that already exists counts as success.
  EXPECT_TRUE(CreateFolderChain(P(dir_ / "x")));
  EXPECT_FALSE(CreateFolderChain(Src("a.kdx11"))) << "a file is not a folder";
  EXPECT_FALSE(CreateFolderChain(Src("a.kdx11") + u"/below"));
  // The last part is taken as a file name and is not created. A bare file name has no parent to
  // make and is refused.
  EXPECT_TRUE(CreateParentFolders(P(dir_ / "p" / "q" / "file.txt")));
  EXPECT_TRUE(fs::is_directory(dir_ / "p" / "q"));
  EXPECT_FALSE(CreateParentFolders(u"file.txt"));

  // The tree to delete holds a link to a folder outside it and a read-only file. The link itself
  // must go while its target stays, and the file's permissions must not stop the deletion.
  fs::create_directory_symlink(dir_ / "src", dir_ / "x" / "link");
  testsupport::WriteFile(dir_ / "x" / "y" / "f", "f");
  fs::permissions(dir_ / "x" / "y" / "f", fs::perms::owner_read);
  EXPECT_TRUE(DeleteFolderTree(P(dir_ / "x")));
  EXPECT_FALSE(fs::exists(dir_ / "x"));
  EXPECT_TRUE(fs::exists(dir_ / "src" / "a.kdx11")) << "a linked folder is not followed";
  EXPECT_FALSE(DeleteFolderTree(P(dir_ / "x")));
}

// The job archive's readers take each attachment and road file in one walk over the directory:
// files of one name get the numbers after each other, and an archive whose directory claims more
// entries than it holds gives nothing at all.
TEST_F(ZipFiles, AttachmentsAndRoadFilesComeFromOneWalkOverAnHonestDirectory) {
  const fs::path archive = dir_ / "job.rvp";
  ASSERT_TRUE(MakePythonZip(archive, {{"P.kdx11", "job"},
                                      {"x/a.txt", "1"},
                                      {"y/a.txt", "2"},
                                      {"a.txt", "3"},
                                      {"$HXO3RD$1-r.rd", "road 1"},
                                      {"$HXO3RD$2-r.rd", "road 2"}}));
  // Puts each item's file name and content into one string in list order, so a single comparison
  // covers order, numbering and data.
  const auto names = [](const std::vector<ZipItem>& items) {
    std::string all;
    for (const ZipItem& item : items)
      all += fs::path(platform::text::U8(item.file_path)).filename().string() + "=" +
             testsupport::ReadFile(platform::text::U8(item.file_path)) + " ";
    return all;
  };
  const fs::path out = dir_ / "out";
  fs::create_directories(out);
  std::vector<ZipItem> attachments, roads;
  // The archive has six entries: the job P.kdx11 and the two road entries are left out, and three
  // attachments remain. They all end in a.txt, so they are numbered from 0 in directory order.
  EXPECT_EQ(ExtractAttachments(P(archive), P(out), u"P", attachments), 3u);
  EXPECT_EQ(names(attachments), "a ( 0 ).txt=1 a ( 1 ).txt=2 a ( 2 ).txt=3 ");
  ExtractRoadFiles(P(archive), P(out), roads);
  // The entry name's part up to the dash is dropped, which leaves r.rd twice and calls for numbers
  // here as well.
  EXPECT_EQ(names(roads), "r ( 0 ).rd=road 1 r ( 1 ).rd=road 2 ");
  std::vector<std::u16string> entries;
  ASSERT_TRUE(ListArchiveEntries(P(archive), entries));
  EXPECT_TRUE(AllRoadFilesExtracted(entries, roads));
  // The list in memory is unchanged, so the false result shows that the check looks for the files
  // on disk.
  fs::remove(platform::text::U8(roads[1].file_path));
  EXPECT_FALSE(AllRoadFilesExtracted(entries, roads));

  // Changes the archive in place, so it has to come after the reads that are meant to succeed.
  ASSERT_TRUE(ziptest::ClaimEntryCount(archive, 0xFFFE));
  const fs::path refused = dir_ / "refused";
  fs::create_directories(refused);
  EXPECT_EQ(ExtractAttachments(P(archive), P(refused), u"P", attachments), 0u);
  // The list still holds two items from the first pass, and a refused archive must clear them;
  // otherwise a caller would take old files for new ones.
  ExtractRoadFiles(P(archive), P(refused), roads);
  EXPECT_TRUE(roads.empty());
  EXPECT_FALSE(ListArchiveEntries(P(archive), entries));
  EXPECT_TRUE(fs::is_empty(refused));
}

}  // namespace
}  // namespace jobfile
