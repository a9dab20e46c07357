/*
 * Runs the file, folder, drive and image helpers against real files in a temporary folder and
 * compares what they return with what std::filesystem and the test support then find on disk. Most
 * helpers reach the disk through a HalTestDouble, whose drive list and special-folder table the
 * tests fill by hand. GoogleTest builds a fresh fixture for each test, so folders, drives and
 * files set up in one never reach another. Within a test the order matters, because later checks
 * reuse earlier files.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "Adler32.h"
#include "HalFile.h"
#include "HalFileHelpers.h"
#include "HalTestDouble.h"
#include "PathHelpers.h"
#include "testsupport.h"

namespace fs = std::filesystem;

namespace {

class Progress : public TreeDeletionProgress {
 public:
  void OnTotal(uint64_t files) override { total = files; }
  void OnFile(const CQvsStringW&, uint64_t count) override { last = count; }
  void OnEnd() override { ended = true; }
  uint64_t total = 0, last = 0;
  bool ended = false;
};

class HalHelpersTest : public ::testing::Test {
 protected:
  // P("") names the temporary folder itself. The argument must stay relative, since an absolute
  // one would replace the folder in the join.
  CQvsStringW P(const std::string& rel) { return WP(dir.path() / rel); }
  void Write(const std::string& rel, const std::string& data) {
    fs::create_directories((dir.path() / rel).parent_path());
    testsupport::WriteFile(dir.path() / rel, data);
  }
  testsupport::TempDir dir;
  HalTestDouble hal;
};

TEST_F(HalHelpersTest, FileRangeAdler32) {
  std::string data(20000, '\0');
  // The pattern repeats only after 256 bytes, so a range read from a slightly wrong offset gives
  // another checksum.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  Write("f.bin", data);
  // Without a handle the result is 0x00010000, distinct from the 0 that an open file gives for an
  // empty range.
  EXPECT_EQ(ComputeFileRangeAdler32(hal, kHalNoHandle, 0, 10), 0x00010000u);
  const HalHandle h = hal.OpenFile(P("f.bin"));
  ASSERT_NE(h, kHalNoHandle);
  EXPECT_EQ(ComputeFileRangeAdler32(hal, h, 5, 0), 0u);
  Adler32 expected;
  expected.Update(12345, data.data() + 100);
  EXPECT_EQ(ComputeFileRangeAdler32(hal, h, 100, 12345), expected.Finish());
  // A range past the end counts the bytes that are there, and fails the caller's comparison.
  Adler32 tail;
  // Of the 100 bytes asked for at 19990, only 10 exist in the 20000-byte file.
  tail.Update(10, data.data() + 19990);
  EXPECT_EQ(ComputeFileRangeAdler32(hal, h, 19990, 100), tail.Finish());
  EXPECT_EQ(ComputeFileRangeAdler32(hal, h, 30000, 10), 0u);
  hal.CloseFile(h);
}

TEST_F(HalHelpersTest, WholeFilesAndCopiesAcrossObjects) {
  const std::vector<uint8_t> bytes = {1, 2, 3, 0, 255};
  ASSERT_TRUE(WriteBytesToFile(hal, bytes, P("a.bin")));
  std::vector<uint8_t> back;
  ASSERT_TRUE(ReadFileToBytes(hal, &back, P("a.bin")));
  EXPECT_EQ(back, bytes);
  ASSERT_TRUE(WriteBytesToFile(hal, {}, P("empty.bin")));
  // An empty file can be written but reads back as a failure, just like a missing one, so the
  // result alone cannot tell them apart.
  EXPECT_FALSE(ReadFileToBytes(hal, &back, P("empty.bin")));
  EXPECT_FALSE(ReadFileToBytes(hal, &back, P("missing.bin")));

  HalTestDouble other;
  Write("big.bin", std::string(30000, 'q'));
  ASSERT_TRUE(CopyFileAcrossHal(hal, P("big.bin"), other, P("copy.bin")));
  EXPECT_EQ(testsupport::ReadFile(dir.path() / "copy.bin"), std::string(30000, 'q'));
  // No file with the .instcopy suffix may stay beside the finished copy.
  EXPECT_FALSE(fs::exists(dir.path() / "copy.bin.instcopy"));
  EXPECT_FALSE(CopyFileAcrossHal(hal, P("missing.bin"), other, P("copy2.bin")));
  // The copy does not create a missing target folder; it fails.
  EXPECT_FALSE(CopyFileAcrossHal(hal, P("big.bin"), other, P("nofolder/copy.bin")));
  EXPECT_FALSE(fs::exists(dir.path() / "copy2.bin"));
  EXPECT_TRUE(CopyFileAcrossHal(hal, P("big.bin"), hal, P("same.bin")));
  EXPECT_TRUE(CanWriteToFolder(hal, P("")));
  EXPECT_FALSE(fs::exists(dir.path() / "testInstaller"));
  EXPECT_FALSE(CanWriteToFolder(hal, P("nofolder")));
}

TEST_F(HalHelpersTest, FoldersSizesAndHalFile) {
  fs::create_directories(dir.path() / "x");
  EXPECT_TRUE(CreateDirectoryRecursive(hal, P("x/y/z")));
  EXPECT_TRUE(fs::is_directory(dir.path() / "x/y/z"));
  Write("x/a.bin", std::string(100, 'a'));
  Write("x/y/b.bin", std::string(50, 'b'));
  // Sizes add up through subfolders: 100 + 50 = 150. A path that names a file counts as 0.
  EXPECT_EQ(ComputeFolderSize(hal, P("x")), 150u);
  EXPECT_EQ(ComputeFolderSize(hal, P("x/a.bin")), 0u);
  Write("plain", "p");
  EXPECT_FALSE(CreateDirectoryRecursive(hal, P("plain/sub")));

  auto shared = std::make_shared<HalTestDouble>();
  HalFile file;
  // A HalFile that was never opened reads 0 bytes, and closing it still succeeds.
  EXPECT_EQ(file.Read(nullptr, 1), 0);
  EXPECT_TRUE(file.Close());
  ASSERT_TRUE(file.Create(shared, P("hf.bin")));
  EXPECT_EQ(file.Write("0123456789", 10), 10);
  uint64_t position = 0;
  // Writing left the position at 10, so arriving at 4 shows that origin 0 counts from the start.
  // The size stays 10 after the seek.
  ASSERT_TRUE(file.Seek(0, 4, &position));
  EXPECT_EQ(position, 4u);
  EXPECT_EQ(file.GetSize(), 10u);
  EXPECT_TRUE(file.Close());
  EXPECT_FALSE(file.IsOpen());
  EXPECT_FALSE(file.OpenForRead(shared, P("missing")));
}

TEST_F(HalHelpersTest, WipeKeepsListedFilesAndTheirFolders) {
  Write("w/a.ini", "keep");
  Write("w/b.txt", "delete");
  // This file does not match .ini, yet it survives in a folder that shares its stem with the kept
  // a.ini. The folder "other" has no such partner and goes.
  Write("w/a/inner.txt", "kept with its folder");
  Write("w/other/c.txt", "delete");
  CQvsStringArray folders, keep;
  folders.Add(P("w"));
  keep.Add(W(".ini"));
  // The count is in bytes, 6 + 6 for the two "delete" files, while the progress total below is in
  // files.
  EXPECT_EQ(CountFolderTreeForDeletion(hal, P("w"), keep, nullptr), 12u);
  Progress progress;
  EXPECT_TRUE(WipeFolders(hal, folders, keep, &progress));
  EXPECT_EQ(progress.total, 2u);
  EXPECT_TRUE(progress.ended);
  EXPECT_TRUE(fs::exists(dir.path() / "w/a.ini"));
  EXPECT_TRUE(fs::exists(dir.path() / "w/a/inner.txt"));
  EXPECT_FALSE(fs::exists(dir.path() / "w/b.txt"));
  EXPECT_FALSE(fs::exists(dir.path() / "w/other"));
}

TEST_F(HalHelpersTest, DeleteTreeRemovesLinksNotTheirTargetsAndRefusesSystemFolders) {
  Write("outside/precious.txt", "x");
  Write("t/sub/f.txt", "y");
  fs::create_directory_symlink(dir.path() / "outside", dir.path() / "t/link");
  Progress progress;
  EXPECT_TRUE(DeleteTree(hal, P("t"), &progress));
  EXPECT_FALSE(fs::exists(dir.path() / "t"));
  EXPECT_TRUE(fs::exists(dir.path() / "outside/precious.txt"));
  EXPECT_TRUE(DeleteTree(hal, P("t"), nullptr));  // nothing left to delete
  fs::create_directories(dir.path() / "w2");
  // The folder w2 exists, so its refusal comes from the spelling with ".." and not from a missing
  // target.
  for (const CQvsStringW& refused : {W("/"), W("/home"), W("/usr"), P("w2/../w2")}) {
    CQvsStringArray list;
    list.Add(refused);
    EXPECT_FALSE(WipeFolders(hal, list, CQvsStringArray(), nullptr)) << N(refused);
  }
  // Once a folder is in the special-folder table it is refused, and the trailing slash must not
  // hide the match.
  hal.folders[26] = P("outside");
  EXPECT_FALSE(DeleteTree(hal, P("outside/"), nullptr));
  EXPECT_TRUE(fs::exists(dir.path() / "outside/precious.txt"));
}

TEST_F(HalHelpersTest, DrivesAndProgramFiles) {
  hal.drives.Add(W("C:\\"));
  hal.drives.Add(W("C:\\Data\\"));
  hal.drives.Add(W("D:\\"));
  // Both C: roots match; the longer wins. Case and slash direction are ignored, and the answer
  // keeps the spelling of the drive list.
  EXPECT_EQ(N(GetDriveRootOfPath(hal, W("c:/data/x"), false)), "C:\\Data\\");
  EXPECT_EQ(N(GetDriveRootOfPath(hal, W("E:\\x"), false)), "");
  hal.drives.clear();
  hal.drives.Add(W("\\"));
  hal.drives.Add(W("Internal Storage"));
  EXPECT_EQ(N(GetDriveRootOfPath(hal, W("\\x"), true)), "Internal Memory");
  CQvsStringArray all;
  for (const char* d : {"Internal Storage", "Internal Memory", "Main Storage"}) all.Add(W(d));
  // With all three names taken the answer falls back to "\".
  EXPECT_EQ(N(GetDeviceStorageFolderName(all)), "\\");
  hal.folders[38] = W("C:\\Program Files\\");
  // The listed folder is used when its drive matches, without its trailing backslash; for another
  // root the name is appended.
  EXPECT_EQ(N(GetProgramFilesOnDrive(hal, W("c:\\"))), "C:\\Program Files");
  EXPECT_EQ(N(GetProgramFilesOnDrive(hal, W("\\SD Card"))), "\\SD Card/Program Files");
}

TEST_F(HalHelpersTest, ImagesAndLengthPrefixedStrings) {
  std::string pe(0x100, '\0');
  pe[0] = 'M';
  pe[1] = 'Z';
  // The field at 0x3C points to the PE header at 0x80, so the machine type sits at 0x84: bytes 64
  // 86 mean x64, 4C 01 mean x86.
  pe[0x3C] = static_cast<char>(0x80);
  pe.replace(0x80, 6, std::string("PE\0\0\x64\x86", 6));
  Write("x64.exe", pe);
  bool is64 = false;
  ASSERT_TRUE(GetImageIs64Bit(P("x64.exe"), &is64));
  EXPECT_TRUE(is64);
  pe.replace(0x84, 2, std::string("\x4c\x01", 2));
  Write("x86.exe", pe);
  ASSERT_TRUE(GetImageIs64Bit(P("x86.exe"), &is64));
  EXPECT_FALSE(is64);
  Write("text.exe", "not an image");
  EXPECT_FALSE(GetImageIs64Bit(P("text.exe"), &is64));
  // ELF objects by their class byte; an unknown class is no image.
  Write("lib64.so", std::string("\x7f" "ELF\x02\x01\x01", 7));
  ASSERT_TRUE(GetImageIs64Bit(P("lib64.so"), &is64));
  EXPECT_TRUE(is64);
  // The literal is split after \x7f because E is a hex digit and would be read as part of the
  // escape.
  Write("lib32.so", std::string("\x7f" "ELF\x01\x01\x01", 7));
  ASSERT_TRUE(GetImageIs64Bit(P("lib32.so"), &is64));
  EXPECT_FALSE(is64);
  Write("bad.so", std::string("\x7f" "ELF\x07", 5));
  EXPECT_FALSE(GetImageIs64Bit(P("bad.so"), &is64));

  // The prefix counts UTF-16 units, not bytes: 3 units take the 6 bytes that follow.
  std::vector<uint8_t> bytes = {3, 0, 0, 0, 'a', 0, 0xE9, 0, 'z', 0};
  VectorByteStream stream(bytes, true);
  CQvsStringW text = W("old");
  ASSERT_TRUE(ReadLengthPrefixedString(stream, &text));
  EXPECT_EQ(N(text), "a\xC3\xA9z");
  // A zero length succeeds and leaves the caller's text as it was.
  std::vector<uint8_t> zero = {0, 0, 0, 0};
  VectorByteStream zeroStream(zero, true);
  EXPECT_TRUE(ReadLengthPrefixedString(zeroStream, &text));
  EXPECT_EQ(N(text), "a\xC3\xA9z");
  // The prefix claims 0x7FFFFFFF units but one follows, so the read must fail.
  std::vector<uint8_t> lying = {0xFF, 0xFF, 0xFF, 0x7F, 'a', 0};
  VectorByteStream lyingStream(lying, true);
  EXPECT_FALSE(ReadLengthPrefixedString(lyingStream, &text));
}

}  // namespace
