// Our files read by other readers (python olefile, gsf), and files of other writers read by us.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "storage.h"
#include "test_util.h"
#include "testsupport.h"

namespace storage_test {
namespace {

using testsupport::RunTool;
using testsupport::TempDir;
namespace fs = std::filesystem;
using platform::text::U16;
using platform::text::U8;

// Run by absolute path, and unlike gsf it is not probed first: where this interpreter or its
// olefile module is missing, the tests that use it fail instead of being skipped.
constexpr const char* kPython = "/usr/bin/python3";

// Compares every stream olefile finds (strictly: incorrect structures raise) with the files of
// a mirror folder, checks the directory's red-black trees, and prints the storages.
constexpr const char* kOlefileCheck = R"(
import os, sys, olefile
path, mirror = sys.argv[1], sys.argv[2]
ole = olefile.OleFileIO(path, raise_defects=olefile.DEFECT_INCORRECT)
got = {'/'.join(e): ole.openstream(e).read() for e in ole.listdir(streams=True, storages=False)}
want = {}
for folder, _, files in os.walk(mirror):
    for f in files:
        full = os.path.join(folder, f)
        want[os.path.relpath(full, mirror)] = open(full, 'rb').read()
if got != want:
    print('MISMATCH', sorted(got), sorted(want))
    sys.exit(1)
# Every storage's children form a red-black tree ordered by length, then upper-cased name.
NONE = 0xFFFFFFFF
def key(name):
    return (len(name), ''.join(c.upper() if len(c.upper()) == 1 else c for c in name))
def black_height(sid, lo, hi):
    if sid == NONE:
        return 1
    e = ole.direntries[sid]
    k = key(e.name)
    assert (lo is None or lo < k) and (hi is None or k < hi), 'order at ' + e.name
    if e.color == 0:
        assert all(c == NONE or ole.direntries[c].color == 1 for c in (e.sid_left, e.sid_right)), 'red-red at ' + e.name
    left, right = black_height(e.sid_left, lo, k), black_height(e.sid_right, k, hi)
    assert left == right, 'black height at ' + e.name
    return left + e.color
for e in ole.direntries:
    if e is not None and e.entry_type in (1, 5) and e.sid_child != NONE:
        assert ole.direntries[e.sid_child].color == 1, 'red root below ' + e.name
        black_height(e.sid_child, None, None)
print('OK', len(got), ';'.join(sorted('/'.join(e) for e in ole.listdir(streams=False, storages=True))))
)";

// Writes the same tree into a compound file and, stream by stream, into a mirror folder.
class TreeWriter {
 public:
  explicit TreeWriter(fs::path mirror) : mirror_(std::move(mirror)) {}
  // The ASSERT leaves only this helper, not the calling test: after a failed write the test is
  // marked failed but runs on, with the stream absent from both the mirror folder and the map. An
  // empty `folder` stands for the root storage.
  void Stream(Storage& storage, const std::string& folder, const std::string& name,
              const std::string& data) {
    ASSERT_EQ(WriteStream(storage, U16(name), data), S_OK);
    fs::create_directories(mirror_ / folder);
    testsupport::WriteFile(mirror_ / folder / name, data);
    // The key is the path from the root with '/' between names, the form `gsf cat` takes below.
    // The empty folder is handled apart so that a root stream is "Version" and not "/Version".
    streams_[folder.empty() ? name : folder + "/" + name] = data;
  }
  const std::map<std::string, std::string>& streams() const { return streams_; }

 private:
  // Folder whose files must match the compound file stream for stream. Subfolders are made on
  // demand, so a storage that holds no stream leaves no trace here.
  fs::path mirror_;
  // Slash path to expected bytes, kept so that the gsf pass can compare contents without reading
  // the mirror back.
  std::map<std::string, std::string> streams_;
};

TEST(Interop, OlefileAndGsfReadWhatWeWrite) {
  // The skip covers the olefile checks in this test as well, since it comes before anything is
  // written.
  if (!testsupport::HaveTool("gsf")) GTEST_SKIP() << "gsf (libgsf-bin) is not installed";
  TempDir dir;
  const fs::path file = dir / "ours.cfb";
  TreeWriter tree(dir / "mirror");
  {
    // Transacted, with two commits and changes between them, so the file has reused sectors.
    StoragePtr root, misc, deep, deeper, gone;
    ASSERT_EQ(StgCreateDocfile(P(file).c_str(), STGM_CREATE | STGM_TRANSACTED | kRootWrite, &root), S_OK);
    ASSERT_EQ(root->CreateStorage(u"MiscellaneousData", kChild, &misc), S_OK);
    ASSERT_EQ(root->CreateStorage(u"gone", kChild, &gone), S_OK);
    // 30000 bytes take 59 sectors of 512. They belong to the committed file after the first
    // Commit, and destroying the storage afterwards frees them for the second one.
    ASSERT_EQ(WriteStream(*gone, u"x", Pattern(30000, 8)), S_OK);
    // Committed with other content first, so a reader that still finds "old" shows that the second
    // commit did not replace the stream.
    ASSERT_EQ(WriteStream(*root, u"Version", "old"), S_OK);
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    ASSERT_EQ(root->DestroyElement(u"gone"), S_OK);
    // The explicit length matters: built from the bare literal, the string would end at the first
    // zero byte and hold one byte instead of four.
    tree.Stream(*root, "", "Version", std::string("\x02\x00\x08\x00", 4));
    tree.Stream(*misc, "MiscellaneousData", "Job Details", Pattern(300, 1));
    tree.Stream(*misc, "MiscellaneousData", "Preview Thumbnails", Pattern(40000, 2));
    ASSERT_EQ(misc->CreateStorage(u"Straße ΔΣ Ж", kChild, &deep), S_OK);
    // 4096 and the 4095 below sit on either side of the format's mini stream cutoff: a stream of
    // 4096 bytes has ordinary sectors of its own, one of 4095 is packed into the mini stream. The
    // non-ASCII names also test UTF-16 storage and ordering.
    tree.Stream(*deep, "MiscellaneousData/Straße ΔΣ Ж", "größe", Pattern(4096, 3));
    tree.Stream(*deep, "MiscellaneousData/Straße ΔΣ Ж", "m", Pattern(4095, 4));
    // Holds no stream, so it can't show up in the mirror comparison; the storage list olefile
    // prints and the gsf listing are what prove it was written.
    ASSERT_EQ(deep->CreateStorage(u"empty storage", kChild, &deeper), S_OK);
    // Forty siblings give the red-black tree real depth. Sizes run from 0 (an empty stream) to 39
    // * 97 = 3783, all below the mini stream cutoff. Names of six and seven units test that length
    // is compared first: "item 9" sorts before "item 10".
    for (int i = 0; i < 40; ++i) {
      tree.Stream(*root, "", "item " + std::to_string(i), Pattern(i * 97, 10 + i));
    }
    // Must succeed although the file has changed since it was opened, because the last change was
    // this root's own commit.
    ASSERT_EQ(root->Commit(STGC_ONLYIFCURRENT), S_OK);
  }
  testsupport::SaveArtifact(file);

  const auto ole = RunTool({kPython, "-c", kOlefileCheck, file.string(), (dir / "mirror").string()});
  EXPECT_EQ(ole.exit_code, 0) << ole.output;
  // 45 is the 40 items plus Version, Job Details, Preview Thumbnails, größe and m. The exact match
  // also proves that "gone" is no longer listed.
  EXPECT_EQ(ole.output,
            "OK 45 MiscellaneousData;MiscellaneousData/Straße ΔΣ Ж;"
            "MiscellaneousData/Straße ΔΣ Ж/empty storage\n");

  const auto listing = RunTool({"gsf", "list", file.string()});
  ASSERT_EQ(listing.exit_code, 0) << listing.output;
  EXPECT_NE(listing.output.find("MiscellaneousData/Straße ΔΣ Ж/empty storage"), std::string::npos)
      << listing.output;
  int item = 0;
  for (const auto& [name, data] : tree.streams()) {
    // `item++` runs only for names with the prefix, so the other five streams are always checked.
    // Of the items, every eighth in map order is read; that order is by text, which gives items 0,
    // 16, 23, 30 and 38.
    if (name.rfind("item ", 0) == 0 && item++ % 8 != 0) continue;  // a sample of the many
    const auto cat = RunTool({"gsf", "cat", file.string(), name});
    EXPECT_EQ(cat.exit_code, 0) << name;
    // EXPECT_TRUE on the comparison keeps a failure from printing the binary contents; the sizes
    // are reported instead.
    EXPECT_TRUE(cat.output == data) << name << ": " << cat.output.size() << " bytes from gsf";
  }
}

TEST(Interop, OlefileReadsAFileWithExtraDifatSectors) {
  // Over 109 FAT sectors (about 7 MB of sectors): the FAT's list continues in DIFAT sectors.
  TempDir dir;
  const fs::path file = dir / "difat.cfb";
  // 7680 KiB is 15360 sectors of 512 bytes. A FAT sector maps 128 of them, so the data alone needs
  // 120 FAT sectors, 11 more than the 109 the header can list.
  const std::string huge = Pattern(7680u << 10, 5);
  {
    StoragePtr root;
    ASSERT_EQ(StgCreateDocfile(P(file).c_str(), STGM_CREATE | kRootWrite, &root), S_OK);
    ASSERT_EQ(WriteStream(*root, u"small", "s"), S_OK);
    ASSERT_EQ(WriteStream(*root, u"huge", huge), S_OK);
  }
  testsupport::WriteFile(dir / "huge.bin", huge);
  // Offset 72 of the header is the low byte of the little-endian DIFAT sector count. Without this
  // check the test could pass on a file that never needed the extra list. The cast keeps a byte
  // above 127 from reading as negative.
  ASSERT_GT(static_cast<uint8_t>(testsupport::ReadFile(file)[72]), 0);  // DIFAT sectors in use
  const auto ole = RunTool({kPython, "-c",
                            "import sys, olefile\n"
                            "o = olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_INCORRECT)\n"
                            "print(o.openstream('huge').read() == open(sys.argv[2], 'rb').read(),"
                            " o.openstream('small').read().decode())\n",
                            file.string(), (dir / "huge.bin").string()});
  EXPECT_EQ(ole.output, "True s\n");
}

TEST(Interop, WeReadWhatGsfWrites) {
  if (!testsupport::HaveTool("gsf")) GTEST_SKIP() << "gsf (libgsf-bin) is not installed";
  TempDir dir;
  const fs::path source = dir / "job";
  fs::create_directories(source / "MiscellaneousData" / "Ünïcode");
  testsupport::WriteFile(source / "Version", std::string("\x02\x00\x08\x00", 4));
  testsupport::WriteFile(source / "MiscellaneousData" / "Job Details", Pattern(1000, 1));
  // 300000 bytes need a long FAT chain, while the 4096 of "edge" are the smallest size kept out of
  // the mini stream.
  testsupport::WriteFile(source / "MiscellaneousData" / "Ünïcode" / "big", Pattern(300000, 2));
  testsupport::WriteFile(source / "MiscellaneousData" / "Ünïcode" / "edge", Pattern(4096, 3));
  const fs::path file = dir / "gsf.cfb";
  const auto made = RunTool({"gsf", "createole", file.string(), source.string()});
  ASSERT_EQ(made.exit_code, 0) << made.output;
  testsupport::SaveArtifact(file);

  EXPECT_EQ(StgIsStorageFile(P(file).c_str()), S_OK);
  StoragePtr root, job, misc, uni;
  ASSERT_EQ(StgOpenStorage(P(file).c_str(), STGM_READ | STGM_SHARE_EXCLUSIVE, &root), S_OK);
  // gsf stores the source folder itself as a storage, so everything lies one level down, below
  // "job".
  ASSERT_EQ(root->OpenStorage(u"job", kChildRead, &job), S_OK);
  EXPECT_EQ(ReadStream(*job, u"Version"), std::string("\x02\x00\x08\x00", 4));
  ASSERT_EQ(job->OpenStorage(u"MiscellaneousData", kChildRead, &misc), S_OK);
  EXPECT_EQ(ReadStream(*misc, u"Job Details"), Pattern(1000, 1));
  ASSERT_EQ(misc->OpenStorage(u"Ünïcode", kChildRead, &uni), S_OK);
  EXPECT_EQ(ReadStream(*uni, u"big"), Pattern(300000, 2));
  EXPECT_EQ(ReadStream(*uni, u"edge"), Pattern(4096, 3));

  // And we can change a file gsf wrote, and olefile still reads it.
  root.reset();
  // Each child also holds the shared file, so resetting the root alone would leave the read-only
  // open alive when the file is opened again for writing.
  job.reset();
  misc.reset();
  uni.reset();
  ASSERT_EQ(StgOpenStorage(P(file).c_str(), STGM_TRANSACTED | kRootWrite, &root), S_OK);
  ASSERT_EQ(root->OpenStorage(u"job", kChild, &job), S_OK);
  ASSERT_EQ(WriteStream(*job, u"Version", "v2"), S_OK);
  // The open is transacted, so without this Commit the new Version would not be in the file
  // olefile reads.
  ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
  root.reset();
  job.reset();
  const auto ole = RunTool({kPython, "-c",
                            "import sys, olefile\n"
                            "o = olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_INCORRECT)\n"
                            "print(o.openstream('job/Version').read().decode(),"
                            " len(o.openstream('job/MiscellaneousData/Ünïcode/big').read()))\n",
                            file.string()});
  // The second number shows that a stream the commit did not touch is still reachable at its full
  // length.
  EXPECT_EQ(ole.output, "v2 300000\n");
}

// Builds a version 4 file (4096-byte sectors) by hand: a storage holding a 5000-byte stream and
// a 100-byte stream in the mini stream.
constexpr const char* kVersion4Writer = R"(
import struct, sys
S = 4096
FREE, END, FATSECT = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD
big = bytes((i * 7) & 0xFF for i in range(5000))
small = bytes((i * 3 + 1) & 0xFF for i in range(100))
header = bytearray(512)
header[0:8] = bytes.fromhex('D0CF11E0A1B11AE1')
struct.pack_into('<HHHHH', header, 24, 0x3E, 4, 0xFFFE, 12, 6)
struct.pack_into('<IIIIIIIII', header, 40, 1, 1, 1, 0, 4096, 2, 1, END, 0)
difat = [0] + [FREE] * 108
struct.pack_into('<109I', header, 76, *difat)
fat = [FATSECT, END, END, END, 5, END] + [FREE] * (S // 4 - 6)
minifat = [1, END] + [FREE] * (S // 4 - 2)
def entry(name, typ, color, left, right, child, start, size):
    e = bytearray(128)
    raw = name.encode('utf-16-le') + b'\0\0'
    e[0:len(raw)] = raw
    struct.pack_into('<HBBIII', e, 64, len(raw), typ, color, left, right, child)
    struct.pack_into('<IQ', e, 116, start, size)
    return bytes(e)
N = 0xFFFFFFFF
dirs = entry('Root Entry', 5, 1, N, N, 1, 3, 128) + entry('sub', 1, 1, N, N, 2, 0, 0) \
     + entry('big', 2, 1, N, 3, N, 4, 5000) + entry('small', 2, 0, N, N, N, 0, 100)
empty = bytearray(128)
struct.pack_into('<III', empty, 68, N, N, N)
dirs += bytes(empty) * (S // 128 - 4)
out = bytes(header) + b'\0' * (S - 512)
out += struct.pack('<%dI' % (S // 4), *fat)
out += dirs
out += struct.pack('<%dI' % (S // 4), *minifat)
out += (small + b'\0' * (S - 100))
out += big + b'\0' * (2 * S - 5000)
open(sys.argv[1], 'wb').write(out)
import olefile
o = olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_INCORRECT)
assert o.openstream('sub/big').read() == big and o.openstream('sub/small').read() == small
print('written')
)";

TEST(Interop, WeReadVersion4Files) {
  TempDir dir;
  const fs::path file = dir / "v4.cfb";
  const auto made = RunTool({kPython, "-c", kVersion4Writer, file.string()});
  ASSERT_EQ(made.output, "written\n");  // olefile agrees the file is sound
  StoragePtr root, sub;
  ASSERT_EQ(StgOpenStorage(P(file).c_str(), STGM_READ | STGM_SHARE_DENY_WRITE, &root), S_OK);
  ASSERT_EQ(root->OpenStorage(u"sub", kChildRead, &sub), S_OK);
  // Rebuilds the bytes by the script's formulas, for instance index 37 of `big` is 259 & 0xFF = 3.
  // Both streams cross a boundary: 5000 bytes take two 4096-byte sectors, and 100 bytes take two
  // 64-byte mini sectors, so following the FAT and the mini FAT is tested too.
  std::string big(5000, '\0'), small(100, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7) & 0xFF);
  for (size_t i = 0; i < small.size(); ++i) small[i] = static_cast<char>((i * 3 + 1) & 0xFF);
  EXPECT_EQ(ReadStream(*sub, u"big"), big);
  EXPECT_EQ(ReadStream(*sub, u"small"), small);

  // Changes to a version 4 file keep its version.
  root.reset();
  sub.reset();
  ASSERT_EQ(StgOpenStorage(P(file).c_str(), kRootWrite, &root), S_OK);
  // 9000 bytes fill two 4096-byte sectors and part of a third, so the writer has to allocate and
  // chain in the file's own sector size.
  ASSERT_EQ(WriteStream(*root, u"added", Pattern(9000, 1)), S_OK);
  ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
  root.reset();
  const auto ole = RunTool({kPython, "-c",
                            "import sys, olefile\n"
                            "o = olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_INCORRECT)\n"
                            "print(o.sectorsize, len(o.openstream('added').read()), len(o.openstream('sub/big').read()))\n",
                            file.string()});
  // 4096 is the sector size olefile takes from the header, which shows the version was kept; 5000
  // shows that the old stream survived the change.
  EXPECT_EQ(ole.output, "4096 9000 5000\n");
}

}  // namespace
}  // namespace storage_test
