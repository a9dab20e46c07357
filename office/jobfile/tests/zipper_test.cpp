/*
 * Builds archives from small files in temporary folders and judges them mostly from outside,
 * through python's zipfile and, where installed, `unzip`, so that a mistake shared by the
 * project's own writer and reader cannot hide. The tests cover failed writes, packing a folder,
 * the rules for entry names, calls with no archive open, and time stamps with appending. Names and
 * contents are compared through PythonListing, which gives one line per entry in directory order.
 * An archive is read back only after its CZipper was closed or destroyed, because a zip's
 * directory comes last.
 */
#include "zipper.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>

#include "fault_file_system.h"
#include "file_system.h"
#include "testsupport.h"
#include "zip_files.h"
#include "zip_test_util.h"

namespace jobfile {
namespace {

namespace fs = std::filesystem;
using ziptest::P;
using ziptest::RunPython;

// Python's view of an archive: one line per entry with name, version made by, UTF-8 flag and
// content; fails when python cannot read it or a CRC is wrong.
std::string PythonListing(const fs::path& archive) {
  // testzip gives the name of the first entry with a bad CRC, or None, so the assert turns damage
  // into a nonzero exit code. An archive without entries passes and prints nothing, which the name
  // test below relies on. Contents must be UTF-8 text, as decode() raises an error on other bytes.
  const auto r = RunPython(
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "assert z.testzip() is None\n"
      "for i in z.infolist():\n"
      "    print('%s|%d|%s|%s' % (i.filename, i.create_version, hex(i.flag_bits & 0x800), z.read(i).decode()))\n",
      {archive.string()});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  return r.output;
}

// Runs three faults against both ways of writing, six runs on one archive. The archive is not
// restored between runs: each must leave it byte for byte as it was, and the next one starts from
// that.
TEST(CZipper, AFailedWriteLeavesTheOldArchiveWhole) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "a.txt", "alpha");
  std::string big;
  // 104729 is prime and i stays below it, so no number repeats and deflate cannot shrink the text
  // to less than the 2000 bytes of disk room. The largest product, 39999 * 7919, is about 317
  // million and fits an int.
  for (int i = 0; i < 40000; ++i) big += std::to_string(i * 7919 % 104729) + ",";
  testsupport::WriteFile(dir / "b.txt", big);
  const fs::path archive = dir / "job.zip";
  ASSERT_TRUE(ZipFilesAtRoot(P(archive), {P(dir / "a.txt")}));
  const std::string old = testsupport::ReadFile(archive);
  struct Case {
    const char* name;
    void (*arrange)(testsupport::FaultFileSystem&);
  };
  const Case cases[] = {
      {"disk full part-way", [](testsupport::FaultFileSystem& f) { f.SetDiskRoom(2000); }},
      {"fsync fails", [](testsupport::FaultFileSystem& f) { f.FailAfter(testsupport::FsCall::kSync, 0, EIO, true); }},
      {"rename fails", [](testsupport::FaultFileSystem& f) { f.FailAfter(testsupport::FsCall::kRename, 0, EROFS); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool add : {true, false}) {
      SCOPED_TRACE(add ? "adding" : "re-creating");
      testsupport::FaultFileSystem faulty;
      c.arrange(faulty);
      {
        // The seam lasts for the one operation only; the checks after this block read the archive
        // with the fault no longer in place.
        platform::files::ScopedFileSystem seam(faulty);
        EXPECT_FALSE(add ? AddFileToExistingZip(P(archive), P(dir / "b.txt"), true)
                         : ZipFilesAtRoot(P(archive), {P(dir / "b.txt")}));
      }
      // The disk room case gets 1 added and so passes whatever the counter says. For the other two
      // the counter must have moved, or the operation failed for some reason other than the
      // planned fault.
      EXPECT_GT(faulty.FaultsFired() + (c.arrange == cases[0].arrange ? 1 : 0), 0);
      EXPECT_EQ(testsupport::ReadFile(archive), old);
      // The three are a.txt, b.txt and job.zip; a temporary file left beside the archive would
      // make four.
      EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3) << "no leftovers";
    }
  }
}

TEST(CZipper, PacksAFolderThatOutsideReadersAccept) {
  testsupport::TempDir dir;
  fs::create_directories(dir / "job" / "sub");
  testsupport::WriteFile(dir / "job" / "a.txt", "alpha");
  testsupport::WriteFile(dir / "job" / "sub" / "b.txt", std::string(100000, 'b'));
  testsupport::WriteFile(dir / "job" / ".hidden", "skipped");
  testsupport::WriteFile(dir / "job" /
                             "\xC3\x9C"
                             "ber.txt",
                         "umlaut");
  const fs::path archive = dir / "job.zip";

  // No root is given, so names are relative to the archive's own folder. The archive lies beside
  // job, which is why the packed folder itself shows up as "job/" in front of each name.
  CZipper zipper(P(archive).c_str());
  ASSERT_TRUE(zipper.AddFolder(P(dir / "job")));
  uint32_t files = 0, folders = 0;
  uint64_t bytes = 0;
  zipper.GetStatistics(files, folders, bytes);
  // a.txt, b.txt and the umlaut file count, .hidden does not; the two folders are job itself and
  // sub. The bytes are the sizes before compression.
  EXPECT_EQ(files, 3u);
  EXPECT_EQ(folders, 2u);
  EXPECT_EQ(bytes, 5u + 100000u + 6u);
  ASSERT_TRUE(zipper.CloseArchive());
  testsupport::SaveArtifact(archive);

  const std::string listing = PythonListing(archive);
  EXPECT_NE(listing.find("job/|63|0x800|\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("job/a.txt|63|0x800|alpha\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("job/sub/|63|0x800|"), std::string::npos) << listing;
  EXPECT_NE(listing.find("job/sub/b.txt|63|0x800|bbbb"), std::string::npos) << listing;
  EXPECT_NE(listing.find("job/Xber.txt|63|0x800|umlaut"), std::string::npos) << "non-ASCII becomes X: " << listing;
  EXPECT_EQ(listing.find("hidden"), std::string::npos) << listing;
  if (testsupport::HaveTool("unzip")) {
    const auto tested = testsupport::RunTool({"unzip", "-t", archive.string()});
    EXPECT_EQ(tested.exit_code, 0) << tested.output;
    EXPECT_EQ(tested.output.find("warning"), std::string::npos) << tested.output;
  }
}

// Each row opens an archive with a root, adds one source and compares the stored name. The files
// lie in two sibling folders, work and data, so data/a.txt is outside the root and can be reached
// from it only by climbing out.
TEST(CZipper, EntryNamesFollowTheRootFolder) {
  testsupport::TempDir dir;
  fs::create_directories(dir / "work" / "sub");
  fs::create_directories(dir / "data");
  testsupport::WriteFile(dir / "work" / "sub" / "w.txt", "w");
  testsupport::WriteFile(dir / "data" / "a.txt", "a");
  const std::u16string outside = P(dir / "data" / "a.txt");
  const std::u16string root = P(dir / "work") + u"/";

  struct Case {
    const char* what;
    const char16_t* root;  // null: the archive's folder
    std::u16string source;
    bool ignore_path;
    const char16_t* entry_name;
    bool added;
    const char* stored;
  };
  const Case cases[] = {
      {"outside the root fails", root.c_str(), outside, false, nullptr, false, ""},
      {"the root test comes before the entry name", root.c_str(), outside, false, u"x.txt", false, ""},
      {"an empty root takes any path, stored relative", u"", outside, false, u"x.txt", true, "x.txt"},
      {"ignore path keeps the file name", root.c_str(), outside, true, nullptr, true, "a.txt"},
      {"relative to the root, less ./", root.c_str(), u"./sub/w.txt", false, nullptr, true, "sub/w.txt"},
      {"backslashes become slashes", root.c_str(), u"sub\\w.txt", false, nullptr, true, "sub/w.txt"},
      {"below the root by absolute path", root.c_str(), P(dir / "work" / "sub" / "w.txt"), false, nullptr, true,
       "sub/w.txt"},
      {"a relative source climbing out is refused", root.c_str(), u"..\\data\\a.txt", false, nullptr, false, ""},
      {"unless the path is ignored", root.c_str(), u"../data/a.txt", true, nullptr, true, "a.txt"},
      {"a missing file fails", root.c_str(), u"sub/none.txt", false, nullptr, false, ""},
      {"a non-ASCII entry name gets X", u"", outside, false, u"\u00DCber \U0001F600.txt", true, "Xber X.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path archive = c.root == nullptr ? dir / "work" / "t.zip" : dir / "t.zip";
    // Without the old archive the listing can hold nothing but this row's entry.
    fs::remove(archive);
    CZipper zipper;
    ASSERT_TRUE(zipper.OpenArchive(P(archive), c.root));
    EXPECT_EQ(zipper.AddFile(c.source, c.ignore_path, c.entry_name), c.added);
    ASSERT_TRUE(zipper.CloseArchive());
    const std::string listing = PythonListing(archive);
    if (c.added) {
      EXPECT_EQ(listing.substr(0, listing.find('|')), c.stored);
    } else {
      // A refused file must not spoil the archive: closing still succeeds and python reads a valid
      // archive with no entries.
      EXPECT_EQ(listing, "");
    }
  }
}

// Adding needs an open archive and reports false without one, while closing nothing counts as
// success. The last two lines cover an empty path and a folder that does not exist.
TEST(CZipper, NoArchiveNoWork) {
  CZipper zipper;
  EXPECT_FALSE(zipper.AddFile(u"/etc/hostname", true));
  EXPECT_FALSE(zipper.AddFolder(u"/tmp"));
  EXPECT_TRUE(zipper.CloseArchive());
  EXPECT_FALSE(zipper.OpenArchive(u""));
  EXPECT_FALSE(zipper.OpenArchive(u"/nonexistent-folder-for-zip-test/x.zip"));
}

TEST(CZipper, StoresLocalModificationTimeAndAppends) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "a.txt", "one");
  testsupport::WriteFile(dir / "b.txt", "two");
  std::tm when{};
  when.tm_year = 2021 - 1900;
  when.tm_mon = 6;
  when.tm_mday = 14;
  when.tm_hour = 9;
  when.tm_min = 30;
  // Zip times have steps of two seconds, so an even second comes back unchanged; 45 would not.
  when.tm_sec = 44;
  when.tm_isdst = -1;
  const std::time_t t = std::mktime(&when);
  const timespec times[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "a.txt").c_str(), times, 0), 0);

  const fs::path archive = dir / "t.zip";
  {
    CZipper zipper(P(archive).c_str(), nullptr, kZipAddInZip);  // falls back to create
    ASSERT_TRUE(zipper.AddFile(P(dir / "a.txt")));
  }
  {
    CZipper zipper(P(archive).c_str(), nullptr, kZipAddInZip);
    // The bare name is found in the archive's folder, which is the root here, and not in the
    // working directory. The end of each block destroys the zipper and so finishes the archive
    // before it is opened again.
    ASSERT_TRUE(zipper.AddFile(u"b.txt"));
  }
  const auto r = RunPython(
      "import sys, zipfile\n"
      "for i in zipfile.ZipFile(sys.argv[1]).infolist(): print(i.filename, i.date_time)\n",
      {archive.string()});
  EXPECT_EQ(r.output.substr(0, r.output.find('\n')), "a.txt (2021, 7, 14, 9, 30, 44)");
  EXPECT_NE(r.output.find("b.txt"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace jobfile
