/*
 * Builds small zip archives in temporary folders, with Python, the zip tool or CZipper, and checks
 * what CUnzipper reports and writes for them. The usual path is to make the archive, open it
 * through the constructor or OpenArchive, pick an entry, extract it, and compare the files on disk
 * with the known content. The selected entry is state inside the unzipper: ReadEntryInfo and
 * ExtractEntryInto act on the one chosen last, so the order of calls matters. The failure cases
 * damage archive bytes or inject file system errors, then check that older files survive and
 * nothing partial is left.
 */
#include "unzipper.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "fault_file_system.h"
#include "file_system.h"
#include "testsupport.h"
#include "zip_adapt.h"
#include "zip_test_util.h"
#include "zipper.h"

namespace jobfile {
namespace {

namespace fs = std::filesystem;
using ziptest::MakePythonZip;
using ziptest::P;

// Gathers files and folders alike, as paths relative to root, so that a leftover temporary file or
// a stray folder shows up as one more name. The iterator throws when root does not exist; a check
// for an empty tree after a failed extraction therefore also requires that the target folder was
// made.
std::set<std::string> TreeOf(const fs::path& root) {
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(root)) names.insert(fs::relative(e.path(), root).string());
  return names;
}

TEST(CUnzipper, ReadsPythonArchivesWithUtf8Names) {
  testsupport::TempDir dir;
  const fs::path archive = dir / "py.zip";
  // The literal is split after \x9C because a hex escape swallows every hex digit that follows:
  // the b of "bersicht" would otherwise become part of it.
  ASSERT_TRUE(MakePythonZip(archive, {{"docs/", ""},
                                      {"docs/\xC3\x9C"
                                       "bersicht.txt",
                                       "first"},
                                      {"\xE4\xB8\xAD\xE6\x96\x87.db", "second"},
                                      {"plain.prv", "third"}}));
  CUnzipper unzipper(P(archive).c_str());
  ASSERT_EQ(unzipper.GetEntryCount(), 4u);
  ZipEntryInfo info;
  ASSERT_TRUE(unzipper.ReadEntryInfoAt(1, info));
  // The slash stored in the archive comes back as a backslash, and the UTF-8 bytes C3 9C as the
  // single unit 00DC.
  EXPECT_EQ(info.name, u"docs\\\u00DCbersicht.txt");
  EXPECT_EQ(info.uncompressed_size, 5u);
  EXPECT_FALSE(info.is_folder);
  ASSERT_TRUE(unzipper.ReadEntryInfoAt(0, info));
  EXPECT_TRUE(info.is_folder);

  // Case is ignored beyond a to z: the small u umlaut 00FC finds the stored capital 00DC.
  // ReadEntryInfo then gives the name as stored, not as it was asked for.
  ASSERT_TRUE(unzipper.SelectEntryByName(u"DOCS\\\u00FCBERSICHT.TXT"));
  ASSERT_TRUE(unzipper.ReadEntryInfo(info));
  EXPECT_EQ(info.name, u"docs\\\u00DCbersicht.txt");
  // By default the whole path has to match, so the bare file name is not found; the second
  // argument compares only the part after the last folder.
  EXPECT_FALSE(unzipper.SelectEntryByName(u"\u00FCbersicht.txt"));
  EXPECT_TRUE(unzipper.SelectEntryByName(u"\u00FCbersicht.txt", true));

  // The filter is an extension without its dot, in either case. The search starts at the front
  // although entry 1 was selected, and stops at index 2. The next call goes on from there to index
  // 3, and the one after it finds no further entry.
  EXPECT_TRUE(unzipper.SelectFirstEntry(u"DB"));
  ASSERT_TRUE(unzipper.ReadEntryInfo(info));
  EXPECT_EQ(info.name, u"\u4E2D\u6587.db");
  EXPECT_TRUE(unzipper.SelectNextEntry(u"prv"));
  EXPECT_FALSE(unzipper.SelectNextEntry(u"prv"));
  // Four entries have the indices 0 to 3, so 4 is the first one out of range.
  EXPECT_FALSE(unzipper.SelectEntry(4));

  // The folder does not exist yet and the selection stands near the end of the list; extracting
  // all must create the folder and still write the entries that come earlier.
  ASSERT_TRUE(unzipper.ExtractAllInto(P(dir / "out")));
  EXPECT_EQ(testsupport::ReadFile(dir / "out" / "docs" /
                                  "\xC3\x9C"
                                  "bersicht.txt"),
            "first");
  EXPECT_EQ(testsupport::ReadFile(dir / "out" / "\xE4\xB8\xAD\xE6\x96\x87.db"), "second");
}

TEST(CUnzipper, ReadsArchivesMadeByZip) {
  if (!testsupport::HaveTool("zip")) GTEST_SKIP() << "zip is not installed";
  testsupport::TempDir dir;
  fs::create_directories(dir / "src" / "inner");
  testsupport::WriteFile(dir / "src" / "inner" / "\xC3\xA9t\xC3\xA9.txt", std::string(50000, 'e'));
  testsupport::WriteFile(dir / "src" / "top.txt", "top");
  const fs::path archive = dir / "made.zip";
  // The folder and the archive reach the shell as $0 and $1, so their paths need no escaping. The
  // cd makes the entry names start with "src/" instead of the temporary path.
  const auto made =
      testsupport::RunTool({"sh", "-c", "cd \"$0\" && zip -q -r \"$1\" src", dir.path().string(), archive.string()});
  ASSERT_EQ(made.exit_code, 0) << made.output;

  CUnzipper unzipper(P(archive).c_str());
  // A lookup takes forward slashes as well as backslashes.
  EXPECT_TRUE(unzipper.SelectEntryByName(u"src/inner/\u00C9T\u00C9.txt"));
  // No target was set, so the files go to a folder beside the archive that is named after it
  // without the extension: made.zip gives made.
  ASSERT_TRUE(unzipper.ExtractAllToTarget());
  EXPECT_EQ(unzipper.target_folder(), P(dir / "made"));
  EXPECT_EQ(testsupport::ReadFile(dir / "made" / "src" / "inner" / "\xC3\xA9t\xC3\xA9.txt"), std::string(50000, 'e'));
  EXPECT_EQ(testsupport::ReadFile(dir / "made" / "src" / "top.txt"), "top");
}

TEST(CUnzipper, HostileNamesExtractNothingOutsideTheFolder) {
  testsupport::TempDir dir;
  const fs::path archive = dir / "hostile.zip";
  // Parent steps with both separators, an absolute path, a drive letter, and two names that first
  // enter a folder and then climb out: a/../../b ends one level above the target. That level is
  // dir itself, where TreeOf would see the file.
  const std::vector<std::string> hostile = {"../evil",   "/abs-zip-test", "C:\\x",
                                            "..\\evil2", "a/../../b",     "sub/../../c"};
  std::vector<std::pair<std::string, std::string>> entries;
  for (const auto& name : hostile) entries.push_back({name, "bad"});
  entries.push_back({"good.txt", "good"});
  ASSERT_TRUE(MakePythonZip(archive, entries));
  fs::create_directories(dir / "target");
  // Taken once the archive and the target folder exist, so that the later difference counts
  // extracted files only.
  const auto before = TreeOf(dir.path());

  CUnzipper unzipper(P(archive).c_str());
  // Refused names are still listed. Index i therefore matches hostile[i], and good.txt has index
  // 6.
  ASSERT_EQ(unzipper.GetEntryCount(), hostile.size() + 1);
  for (uint32_t i = 0; i < hostile.size(); ++i) {
    SCOPED_TRACE(hostile[i]);
    EXPECT_FALSE(unzipper.ExtractEntryAt(i, P(dir / "target").c_str()));
  }
  // Six of the seven entries are refused, so the call as a whole reports failure. The next line
  // extracts good.txt by its index, which shows that the refusals do not spoil the archive for a
  // harmless entry.
  EXPECT_FALSE(unzipper.ExtractAllInto(P(dir / "target")));
  EXPECT_TRUE(unzipper.ExtractEntryAt(static_cast<uint32_t>(hostile.size()), P(dir / "target").c_str()));
  EXPECT_EQ(TreeOf(dir.path()).size(), before.size() + 1) << "only good.txt was added";
  EXPECT_TRUE(fs::exists(dir / "target" / "good.txt"));
  EXPECT_FALSE(fs::exists("/abs-zip-test"));

  // With the path ignored only the file name is used, inside the folder.
  EXPECT_TRUE(unzipper.ExtractEntryAt(0, P(dir / "flat").c_str(), true));
  EXPECT_EQ(TreeOf(dir / "flat"), std::set<std::string>{"evil"});
}

TEST(CUnzipper, CorruptDataFailsAndLeavesNoPartialFile) {
  std::string text;
  // The numbers take 977 different values before they repeat, so even the deflated data is much
  // longer than the 200 bytes that the damaged offset below needs.
  for (int i = 0; i < 3000; ++i) text += std::to_string(i * 31 % 977) + " ";
  for (const bool stored : {true, false}) {
    SCOPED_TRACE(stored ? "stored: CRC mismatch" : "deflated: damaged stream or CRC mismatch");
    testsupport::TempDir dir;
    const fs::path archive = dir / "crc.zip";
    ASSERT_TRUE(MakePythonZip(archive, {{"data.txt", text}}, stored));
    std::string bytes = testsupport::ReadFile(archive);
    // The fixed part of a local header takes 30 bytes and the name follows: 30 + 8 = 38. The
    // damaged byte is at offset 238, inside the entry's data, so the headers and the directory
    // stay intact and the archive still opens.
    const size_t data_start = 30 + std::string("data.txt").size();  // the local header has no extra field
    // XOR with a value other than zero changes the byte whatever it was, and the length stays the
    // same, so the stored offsets still hold.
    bytes[data_start + 200] = static_cast<char>(bytes[data_start + 200] ^ 0x55);
    testsupport::WriteFile(archive, bytes);
    fs::create_directories(dir / "out");
    // With a file of the same name in place, the test can tell an extraction that replaces the
    // target at the end from one that overwrites it while unpacking.
    testsupport::WriteFile(dir / "out" / "data.txt", "older copy");

    CUnzipper unzipper(P(archive).c_str());
    ASSERT_TRUE(unzipper.SelectFirstEntry());
    EXPECT_FALSE(unzipper.ExtractEntryInto(P(dir / "out").c_str()));
    EXPECT_EQ(testsupport::ReadFile(dir / "out" / "data.txt"), "older copy") << "the older file is kept";
    EXPECT_EQ(TreeOf(dir / "out").size(), 1u) << "no temporary file is left";
    // This call names the output file itself instead of a folder. Nothing was there before, so
    // nothing may be there after the failure.
    EXPECT_FALSE(unzipper.ExtractEntryToFile(P(dir / "other.txt")));
    EXPECT_FALSE(fs::exists(dir / "other.txt"));
  }
}

TEST(CUnzipper, ReadErrorFailsAndLeavesNoPartialFile) {
  testsupport::TempDir dir;
  const fs::path archive = dir / "big.zip";
  std::string content;
  for (int i = 0; i < 200000; ++i) content += std::to_string(i * 7919 % 100003) + ",";
  ASSERT_TRUE(MakePythonZip(archive, {{"big.csv", content}}));

  // The order of these three matters: locals are destroyed in reverse, so the unzipper closes its
  // archive while the seam is still in place, and the seam goes before the file system it refers
  // to.
  testsupport::FaultFileSystem faulty;
  platform::files::ScopedFileSystem seam(faulty);
  CUnzipper unzipper(P(archive).c_str());
  // Opening and selecting come before the fault is injected, so that reads of the directory do not
  // use up the reads that are let through.
  ASSERT_TRUE(unzipper.SelectFirstEntry());
  // The local header and a little data, then the disk fails for good.
  faulty.Inject({testsupport::FsCall::kRead, 3, EIO, true, "big.zip"});
  EXPECT_FALSE(unzipper.ExtractEntryInto(P(dir / "out").c_str()));
  // Shows that the failure came from the injected error and not from some other cause.
  EXPECT_GT(faulty.FaultsFired(), 0);
  EXPECT_TRUE(TreeOf(dir / "out").empty());
  faulty.Clear();
  // The same object is used again without reopening or selecting: a failed extraction must leave
  // both the open archive and the selected entry usable.
  EXPECT_TRUE(unzipper.ExtractEntryInto(P(dir / "out").c_str()));
  EXPECT_EQ(testsupport::ReadFile(dir / "out" / "big.csv"), content);
}

TEST(CUnzipper, AWriteThatFailsOnPurposeKeepsTheOlderExtractedFile) {
  testsupport::TempDir dir;
  const fs::path archive = dir / "job.zip";
  std::string content;
  for (int i = 0; i < 50000; ++i) content += std::to_string(i * 31 % 7919) + ";";
  ASSERT_TRUE(MakePythonZip(archive, {{"points.csv", content}}));
  struct Case {
    const char* name;
    testsupport::FsCall call;
    int error;
  };
  // Three moments at which an extraction can fail: while data is written, when the finished file
  // is closed, and when it takes its final name. In the last two all the data has been written,
  // yet the call still has to report failure.
  const Case cases[] = {{"disk full", testsupport::FsCall::kWrite, ENOSPC},
                        {"close fails", testsupport::FsCall::kClose, EIO},
                        {"rename fails", testsupport::FsCall::kRename, EROFS}};
  fs::create_directories(dir / "out");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written anew in each round, so that every case starts from the same older file.
    testsupport::WriteFile(dir / "out" / "points.csv", "older copy");
    CUnzipper unzipper(P(archive).c_str());
    ASSERT_TRUE(unzipper.SelectFirstEntry());
    testsupport::FaultFileSystem faulty;
    // Only the extracted file fails; the archive is read as usual.
    faulty.Inject({c.call, 0, c.error, true, "points.csv"});
    {
      // The block ends the seam before faulty is destroyed. The unzipper was declared earlier and
      // so outlives faulty; it must close its archive through the normal file system.
      platform::files::ScopedFileSystem seam(faulty);
      EXPECT_FALSE(unzipper.ExtractEntryInto(P(dir / "out").c_str()));
    }
    EXPECT_GT(faulty.FaultsFired(), 0);
    EXPECT_EQ(testsupport::ReadFile(dir / "out" / "points.csv"), "older copy");
    EXPECT_EQ(TreeOf(dir / "out").size(), 1u) << "no temporary file is left";
  }
}

// A directory that claims more entries than it holds is refused when the archive is opened, so
// nothing walks it once per claimed entry; a claim that matches opens as before.
TEST(CUnzipper, DirectoryClaimingMoreEntriesThanItHoldsIsRefused) {
  testsupport::TempDir dir;
  // Three is the true count and 4 is one too many. 0xFFFE is the highest plain value of the 16-bit
  // count field, while 0xFFFF refers a reader to the zip64 record. The last value has 32 zero low
  // bits, so a count cut to 32 bits would look like an empty archive.
  const struct {
    unsigned long long claimed;
    bool opens;
  } cases[] = {{3, true}, {4, false}, {0xFFFE, false}, {0xFFFF, false}, {0xFFFFFFFFull, false}, {3ull << 32, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.claimed);
    const fs::path archive = dir / ("claim" + std::to_string(c.claimed) + ".zip");
    ASSERT_TRUE(MakePythonZip(archive, {{"a.txt", "one"}, {"b.txt", "two"}, {"c.txt", "three"}}));
    ASSERT_TRUE(ziptest::ClaimEntryCount(archive, c.claimed));
    CUnzipper unzipper;
    EXPECT_EQ(unzipper.OpenArchive(P(archive)), c.opens);
    if (!c.opens) continue;
    EXPECT_EQ(unzipper.GetEntryCount(), 3u);
    ZipEntryInfo info;
    ASSERT_TRUE(unzipper.ReadEntryInfo(info)) << "the first entry is selected after the count was checked";
    EXPECT_EQ(info.name, u"a.txt");
  }
}

TEST(CUnzipper, TruncatedArchiveFailsCleanly) {
  testsupport::TempDir dir;
  const fs::path archive = dir / "cut.zip";
  ASSERT_TRUE(MakePythonZip(archive, {{"a.txt", std::string(5000, 'a')}, {"b.txt", "b"}}));
  const std::string bytes = testsupport::ReadFile(archive);
  // The cuts fall inside the end record, in the middle, after the fixed part of the first local
  // header, and at nothing at all. Each one is taken from the full bytes read before the loop, not
  // from the file cut in the round before.
  for (size_t keep : {bytes.size() - 10, bytes.size() / 2, size_t{30}, size_t{0}}) {
    SCOPED_TRACE(keep);
    testsupport::WriteFile(archive, bytes.substr(0, keep));
    CUnzipper unzipper;
    // Either outcome of opening is accepted. What counts is that an archive that does open never
    // reports a full extraction.
    if (unzipper.OpenArchive(P(archive))) {
      EXPECT_FALSE(unzipper.ExtractAllInto(P(dir / "out")));
    }
    EXPECT_FALSE(fs::exists(dir / "out" / "a.txt"));
  }
}

TEST(CUnzipper, TargetFolderFolderEntriesAndTimes) {
  testsupport::TempDir dir;
  const fs::path archive = dir / "Site.rvp";
  ASSERT_TRUE(MakePythonZip(archive, {{"folder/", ""}, {"f.txt", "f"}}));
  CUnzipper unzipper;
  // Before an archive is open the count is 0, and a refused empty path leaves the object ready for
  // the next OpenArchive.
  EXPECT_EQ(unzipper.GetEntryCount(), 0u);
  EXPECT_FALSE(unzipper.OpenArchive(u""));
  ASSERT_TRUE(unzipper.OpenArchive(P(archive)));
  // The default target comes from the archive's name whatever its extension is: Site.rvp gives
  // Site.
  EXPECT_EQ(unzipper.target_folder(), P(dir / "Site"));

  ASSERT_TRUE(unzipper.SelectEntry(0));
  // A folder entry counts as success although there is no data to write.
  EXPECT_TRUE(unzipper.ExtractEntryInto(P(dir / "x").c_str()));
  EXPECT_TRUE(TreeOf(dir / "x").empty()) << "a folder entry creates nothing";

  testsupport::WriteFile(dir / "file", "");
  // A file cannot serve as the target, while missing folders are created, here two levels at once.
  EXPECT_FALSE(unzipper.SetTargetFolder(P(dir / "file")));
  ASSERT_TRUE(unzipper.SetTargetFolder(P(dir / "t1" / "t2")));
  EXPECT_TRUE(fs::is_directory(dir / "t1" / "t2"));
  ASSERT_TRUE(unzipper.SelectEntry(1));
  // Without an argument the entry goes to the folder that SetTargetFolder accepted last.
  ASSERT_TRUE(unzipper.ExtractEntryInto());
  struct stat st {};
  ASSERT_EQ(stat((dir / "t1" / "t2" / "f.txt").c_str(), &st), 0);
  std::tm local{};
  // Zip entries store local time without a zone, so the file time is compared as local time too.
  // The seconds are even because the stored format counts in steps of two.
  localtime_r(&st.st_mtime, &local);
  EXPECT_EQ(local.tm_year + 1900, 2020);
  EXPECT_EQ(local.tm_mon + 1, 5);
  EXPECT_EQ(local.tm_mday, 17);
  EXPECT_EQ(local.tm_hour, 10);
  EXPECT_EQ(local.tm_min, 20);
  EXPECT_EQ(local.tm_sec, 30);
}

TEST(CUnzipper, Zip64EntriesAreListedAndExtracted) {
  testsupport::TempDir dir;
  const fs::path archive = dir / "z64.zip";
  // Entries as a writer stores them for sources or offsets of 4 GiB and more: the central values
  // are 0xFFFFFFFF and the real ones sit in the zip64 extra field. Python's reader checks the
  // fixture. s.txt: stored, sizes in the field; d.txt: deflated, sizes in the field; o.txt: its
  // local header offset in the field.
  const auto made = ziptest::RunPython(
      "import struct, sys, zlib, zipfile\n"
      "F = 0xFFFFFFFF\n"
      "local, central = b'', b''\n"
      "def add(name, data, deflate, big_sizes, big_offset):\n"
      "    global local, central\n"
      "    packed = data\n"
      "    if deflate:\n"
      "        c = zlib.compressobj(6, zlib.DEFLATED, -15)\n"
      "        packed = c.compress(data) + c.flush()\n"
      "    crc, offset = zlib.crc32(data), len(local)\n"
      "    extra = struct.pack('<QQ', len(data), len(packed)) if big_sizes else b''\n"
      "    extra += struct.pack('<Q', offset) if big_offset else b''\n"
      "    extra = struct.pack('<HH', 1, len(extra)) + extra\n"
      "    usize, csize = (F, F) if big_sizes else (len(data), len(packed))\n"
      "    method = 8 if deflate else 0\n"
      "    local += struct.pack('<IHHHHHIIIHH', 0x04034b50, 45, 0, method, 0, 0x21, crc, usize, csize,\n"
      "                         len(name), 0) + name + packed\n"
      "    central += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 45, 45, 0, method, 0, 0x21, crc, usize,\n"
      "                           csize, len(name), len(extra), 0, 0, 0, 0, F if big_offset else offset) + name + "
      "extra\n"
      "add(b's.txt', b'stored data', False, True, False)\n"
      "add(b'd.txt', b'deflated data ' * 5000, True, True, False)\n"
      "add(b'o.txt', b'far away', False, False, True)\n"
      "end = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 3, 3, len(central), len(local), 0)\n"
      "open(sys.argv[1], 'wb').write(local + central + end)\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "assert z.testzip() is None and z.read('o.txt') == b'far away'\n",
      {archive.string()});
  // A failed assert in the script ends Python with a non-zero code, so this also covers its check
  // of the fixture.
  ASSERT_EQ(made.exit_code, 0) << made.output;
  CUnzipper unzipper(P(archive).c_str());
  ZipEntryInfo info;
  // Entry 1 is d.txt with 14 * 5000 = 70000 bytes. If the extra field were ignored, both sizes
  // would read 4294967295; if its two values were swapped, the compressed size would not be below
  // 1000. The local headers have no extra field, so the sizes can come only from the central
  // directory.
  ASSERT_TRUE(unzipper.ReadEntryInfoAt(1, info));
  EXPECT_EQ(info.uncompressed_size, 14u * 5000u);
  EXPECT_LT(info.compressed_size, 1000u);
  ASSERT_TRUE(unzipper.ExtractAllInto(P(dir / "out")));
  EXPECT_EQ(testsupport::ReadFile(dir / "out" / "s.txt"), "stored data");
  std::string deflated;
  for (int i = 0; i < 5000; ++i) deflated += "deflated data ";
  EXPECT_EQ(testsupport::ReadFile(dir / "out" / "d.txt"), deflated);
  EXPECT_EQ(testsupport::ReadFile(dir / "out" / "o.txt"), "far away");

  // A damaged zip64 entry fails like any other and leaves nothing behind.
  std::string bytes = testsupport::ReadFile(archive);
  // s.txt is stored without compression, so its text can be found in the archive as it is. Turning
  // "stored" into "stoXed" keeps the length and breaks the checksum.
  bytes[bytes.find("stored data") + 3] = 'X';
  testsupport::WriteFile(archive, bytes);
  CUnzipper damaged(P(archive).c_str());
  ASSERT_TRUE(damaged.SelectFirstEntry());
  EXPECT_FALSE(damaged.ExtractEntryInto(P(dir / "bad").c_str()));
  EXPECT_TRUE(TreeOf(dir / "bad").empty());
}

TEST(CUnzipper, RoundTripWithOurWriter) {
  testsupport::TempDir dir;
  std::string random;
  // A fixed seed gives the same bytes on every run, and unsigned arithmetic wraps by definition.
  // The top byte is used because the low bits of such a generator repeat quickly. The result
  // hardly deflates, so the packed data stays about as long as the source.
  uint32_t x = 12345;
  for (int i = 0; i < 300000; ++i) {
    x = x * 1103515245 + 12345;
    random += static_cast<char>(x >> 24);
  }
  fs::create_directories(dir / "src");
  testsupport::WriteFile(dir / "src" / "r.bin", random);
  // An entry without data must still produce a file.
  testsupport::WriteFile(dir / "src" / "empty.txt", "");
  {
    // The inner block destroys the zipper, so the archive is finished before the unzipper opens
    // it. File names are given relative to the source folder, which is why r.bin lands directly in
    // rt.
    CZipper zipper(P(dir / "rt.zip").c_str(), P(dir / "src").c_str());
    ASSERT_TRUE(zipper.AddFile(u"r.bin"));
    ASSERT_TRUE(zipper.AddFile(u"empty.txt"));
  }
  CUnzipper unzipper(P(dir / "rt.zip").c_str());
  ASSERT_TRUE(unzipper.ExtractAllToTarget());
  EXPECT_EQ(testsupport::ReadFile(dir / "rt" / "r.bin"), random);
  EXPECT_TRUE(fs::exists(dir / "rt" / "empty.txt"));
}

}  // namespace
}  // namespace jobfile
