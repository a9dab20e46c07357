// Files, handles and folders of the local system-operations implementation, in a sandbox.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>

#include "HalAccessLocal.h"
#include "HalSandbox.h"
#include "registry.h"
#include "testsupport.h"

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

class HalFilesTest : public HalSandbox {
 protected:
  HalAccessWin32 hal;
};

// Uses lstat, so a symbolic link answers for itself and not for its target. The mask drops the
// file type and keeps the permission, set-id and sticky bits. When lstat fails the test is marked
// failed and the zeroed struct gives mode 0.
mode_t ModeOf(const fs::path& path) {
  struct stat st{};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Runs through the operations that take a path, in an order that matters: b.txt must survive the
// refused copy, and a.txt must stay in place until it is moved at the end.
TEST_F(HalFilesTest, WholeFileOperationsAnswerAsTheirCallersExpect) {
  WriteFile(Work() / "a.txt", "alpha");
  WriteFile(Work() / "b.txt", "beta");
  fs::create_directory(Work() / "folder");

  // A file that is not there counts as deleted, even when its folder is missing too; a folder is
  // refused.
  EXPECT_TRUE(hal.DeleteFile(W(Work() / "missing.txt")));
  EXPECT_TRUE(hal.DeleteFile(W(Work() / "no-folder" / "missing.txt")));
  EXPECT_FALSE(hal.DeleteFile(W(Work() / "folder")));

  EXPECT_FALSE(hal.CopyFile(W(Work() / "a.txt"), W(Work() / "b.txt"), true));
  // 80 is ERROR_FILE_EXISTS: the third argument forbids replacing a target.
  EXPECT_EQ(hal.GetLastError(), 80u);
  EXPECT_EQ(ReadFile(Work() / "b.txt"), "beta");
  EXPECT_FALSE(hal.CopyFile(W(Work() / "missing.txt"), W(Work() / "c.txt"), false));
  EXPECT_FALSE(fs::exists(Work() / "c.txt"));

  // Starts as true, so the false after the first call shows that the flag is also written for a
  // missing path.
  bool isFolder = true;
  EXPECT_FALSE(hal.Exists(W(Work() / "missing.txt"), &isFolder));
  EXPECT_FALSE(isFolder);
  EXPECT_TRUE(hal.Exists(W(Work() / "folder"), &isFolder));
  EXPECT_TRUE(isFolder);
  EXPECT_TRUE(hal.Exists(W(Work() / "a.txt"), &isFolder));
  EXPECT_FALSE(isFolder);

  uint64_t size = 0;
  EXPECT_FALSE(hal.GetFileSize(W(Work() / "missing.txt"), &size));
  // A failed call sets the size to the highest value rather than leaving the 0 from above.
  EXPECT_EQ(size, UINT64_MAX);
  EXPECT_TRUE(hal.GetFileSize(W(Work() / "b.txt"), &size));
  EXPECT_EQ(size, 4u);

  uint32_t v[4] = {9, 9, 9, 9};
  EXPECT_FALSE(hal.GetFileVersion(W(Work() / "a.txt"), &v[0], &v[1], &v[2], &v[3]));
  EXPECT_EQ(v[0] + v[1] + v[2] + v[3], 0u);

  EXPECT_TRUE(hal.MoveFile(W(Work() / "a.txt"), W(Work() / "moved.txt")));
  EXPECT_FALSE(fs::exists(Work() / "a.txt"));
  // Without the replace flag an existing target makes the move fail, and moved.txt stays for the
  // next call.
  EXPECT_FALSE(hal.MoveFileEx(W(Work() / "moved.txt"), W(Work() / "b.txt"), 0));
  EXPECT_TRUE(hal.MoveFileEx(W(Work() / "moved.txt"), W(Work() / "b.txt"), platform::files::kMoveReplaceExisting));
  EXPECT_EQ(ReadFile(Work() / "b.txt"), "alpha");
}

TEST_F(HalFilesTest, CopyReplacesTheTargetWholeAndKeepsTheModeWithoutLeftovers) {
  const std::string big(200000, 'x');
  WriteFile(Work() / "program", big);
  ::chmod((Work() / "program").c_str(), 0750);
  WriteFile(Work() / "target", "old");
  ASSERT_TRUE(hal.CopyFile(W(Work() / "program"), W(Work() / "target"), false));
  EXPECT_EQ(ReadFile(Work() / "target"), big);
  EXPECT_EQ(ModeOf(Work() / "target"), 0750u);
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(Work())) entries += entry.is_regular_file();
  EXPECT_EQ(entries, 2);  // no temporary sibling stays behind
}

TEST_F(HalFilesTest, HandlesReadWriteSeekAndReportCreation) {
  const CQvsStringW path = W(Work() / "ten.bin");
  HalHandle h = hal.CreateFile(path);
  ASSERT_NE(h, kHalNoHandle);
  EXPECT_EQ(hal.WriteFile(h, "0123456789", 10), 10);
  EXPECT_TRUE(hal.CloseFile(h));
  // A handle is spent after its first close, and closing it again is reported as a failure.
  EXPECT_FALSE(hal.CloseFile(h));

  h = hal.OpenFile(path);
  ASSERT_NE(h, kHalNoHandle);
  EXPECT_EQ(hal.WriteFile(h, "x", 1), -1);  // opened for reading only
  HalFileInformation info;
  EXPECT_TRUE(hal.GetFileInfo(h, &info));
  EXPECT_EQ(info.size, 10u);
  EXPECT_FALSE(info.isDirectory);
  uint64_t position = 99;
  // The second argument picks the origin: 0 the start, 1 the present position, 2 the end. From the
  // end with offset 0 the position is the size, 10, and the read that follows gives 0 bytes.
  EXPECT_TRUE(hal.SeekFile(h, 2, 0, 0, &position));
  EXPECT_EQ(position, 10u);
  char buffer[16];
  EXPECT_EQ(hal.ReadFile(h, buffer, sizeof buffer), 0);
  EXPECT_TRUE(hal.SeekFile(h, 0, 3, 0, &position));
  EXPECT_EQ(hal.ReadFile(h, buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "3456");
  // The offset is split into a low and a high half, so -2 is 0xFFFFFFFE with 0xFFFFFFFF above it.
  // The read of 4 bytes from 3 ended at 7, and 7 - 2 = 5.
  EXPECT_TRUE(hal.SeekFile(h, 1, static_cast<uint32_t>(-2), 0xFFFFFFFF, &position));  // back by 2
  EXPECT_EQ(position, 5u);
  EXPECT_FALSE(hal.SeekFile(h, 1, static_cast<uint32_t>(-100), 0xFFFFFFFF, &position));
  EXPECT_FALSE(hal.SeekFile(h, 7, 0, 0, nullptr));
  // A handle works with every local object, as a handle of the system does.
  HalAccessWin32 other;
  EXPECT_TRUE(other.SeekFile(h, 0, 0, 0, nullptr));
  EXPECT_EQ(other.ReadFile(h, buffer, 2), 2);
  EXPECT_TRUE(hal.CloseFile(h));

  // The missing handle gives -1 from reads and writes, so it can be told from the 0 at the end of
  // a file.
  EXPECT_EQ(hal.ReadFile(kHalNoHandle, buffer, 1), -1);
  EXPECT_EQ(hal.WriteFile(kHalNoHandle, buffer, 1), -1);
  EXPECT_FALSE(hal.SeekFile(kHalNoHandle, 0, 0, 0, nullptr));
  EXPECT_FALSE(hal.GetFileInfo(kHalNoHandle, &info));
  EXPECT_EQ(hal.OpenFile(W(Work() / "missing")), kHalNoHandle);
  EXPECT_EQ(hal.GetLastError(), 2u);
}

// The cases share one path and build on each other: the first needs the file missing, the second
// creates it, and the rest find it there. Their order must not change.
TEST_F(HalFilesTest, OpenFlagsChooseCreationSharingAndTheCreatedFlag) {
  const CQvsStringW path = W(Work() / "f.txt");
  struct Case {
    uint32_t flags;
    bool opens;
    bool created;
  } cases[] = {
      {kHalOpenExisting | kHalAccessRead, false, false},                    // missing
      {kHalOpenAlways | kHalAccessWrite, true, true},                       // made now
      {kHalOpenAlways | kHalAccessWrite, true, false},                      // there now
      {kHalCreateNew | kHalAccessWrite, false, false},                      // exists
      {kHalCreateAlways | kHalAccessWrite, true, false},                    // truncated, not new
      {kHalTruncateExisting | kHalAccessRead, false, false},                // needs write
      {kHalOpenExisting | kHalCreateNew | kHalAccessRead, false, false},    // two creation bits
      {kHalAccessRead, false, false},                                       // no creation bit
  };
  for (const Case& c : cases) {
    // Starts as the opposite of the expected answer, so a call that leaves the flag unwritten
    // fails the check, also where opening is refused.
    bool created = !c.created;
    const HalHandle h = hal.OpenFileWithFlags(path, c.flags, &created);
    EXPECT_EQ(h != kHalNoHandle, c.opens) << std::hex << c.flags;
    EXPECT_EQ(created, c.created) << std::hex << c.flags;
    if (h != kHalNoHandle) hal.CloseFile(h);
  }
  fs::remove(Work() / "f.txt");
  bool created = false;
  HalHandle h = hal.OpenFileWithFlags(path, kHalCreateNew | kHalAccessWrite, &created);
  EXPECT_TRUE(created);
  hal.CloseFile(h);

  // Share modes hold between holders: a reader that denies writing keeps writers out.
  const HalHandle reader = hal.OpenFileWithFlags(path, kHalOpenExisting | kHalAccessRead | kHalDenyWrite, nullptr);
  ASSERT_NE(reader, kHalNoHandle);
  EXPECT_EQ(hal.OpenFileWithFlags(path, kHalOpenExisting | kHalAccessWrite, nullptr), kHalNoHandle);
  // 32 is ERROR_SHARING_VIOLATION.
  EXPECT_EQ(hal.GetLastError(), 32u);
  EXPECT_FALSE(hal.DeleteFile(path));  // held without delete sharing
  hal.CloseFile(reader);

  // Delete on close.
  h = hal.OpenFileWithFlags(path, kHalOpenExisting | kHalAccessWrite | kHalDeleteOnClose, nullptr);
  ASSERT_NE(h, kHalNoHandle);
  hal.CloseFile(h);
  EXPECT_FALSE(fs::exists(Work() / "f.txt"));
}

// Files are taken in list order; "3" is never written, so it and the two after it get zero
// records, although "4" can be read. The call still succeeds and gives one record for each path.
TEST_F(HalFilesTest, ChecksumsStopAtTheFirstFileThatCannotBeOpened) {
  WriteFile(Work() / "1", "abc");
  const std::string second(70000, '\xFF');
  WriteFile(Work() / "2", second);
  WriteFile(Work() / "4", "four");
  WriteFile(Work() / "5", "");
  CQvsStringArray paths;
  for (const char* name : {"1", "2", "3", "4", "5"}) paths.Add(W(Work() / name));
  std::vector<FileChecksumRecord> records;
  ASSERT_TRUE(hal.GetFilesChecksums(paths, &records));
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[0].checksum, 0x0127024Du);  // the installer's word order of Adler-32 ("abc")
  EXPECT_EQ(records[0].size, 3u);
  EXPECT_EQ(records[1].size, 70000u);
  for (int i = 2; i < 5; ++i) {
    EXPECT_EQ(records[i].checksum, 0u);
    EXPECT_EQ(records[i].size, 0u);
  }
  // Python's zlib gives the RFC 1950 order, the halves the other way round.
  const auto py = testsupport::RunTool(
      {"/usr/bin/python3", "-c",
       "import sys,zlib; v=zlib.adler32(open(sys.argv[1],'rb').read()); print((v&0xFFFF)<<16|v>>16)",
       (Work() / "2").string()});
  ASSERT_EQ(py.exit_code, 0) << py.output;
  EXPECT_EQ(std::to_string(records[1].checksum) + "\n", py.output);

  // Listed alone, since in the first list "5" came after the missing file and would be 0 anyway.
  // The Adler32 class itself gives 0x00010000 for empty data, so the 0 is a rule of this call.
  paths.clear();
  paths.Add(W(Work() / "5"));
  ASSERT_TRUE(hal.GetFilesChecksums(paths, &records));
  EXPECT_EQ(records[0].checksum, 0u);  // an empty file, as the payload records have it
  EXPECT_FALSE(hal.GetFilesChecksums(CQvsStringArray(), &records));
}

// The folder outside is reached by two links, one inside the listed tree and one in place of a
// tree; its file has to survive all steps.
TEST_F(HalFilesTest, FolderListingNeverGoesThroughSymbolicLinks) {
  fs::create_directories(Work() / "tree" / "sub");
  fs::create_directories(Work() / "outside");
  WriteFile(Work() / "outside" / "precious.txt", "keep me");
  WriteFile(Work() / "tree" / "b.txt", "12345");
  fs::create_directory_symlink(Work() / "outside", Work() / "tree" / "link");
  fs::create_directory_symlink(Work() / "outside", Work() / "linked-tree");

  std::shared_ptr<FolderIterator> it;
  // The iterator already stands on the first entry when it is made, hence the loop that reads
  // before it calls Next.
  ASSERT_TRUE(hal.CreateFolderIterator(W(Work() / "tree"), &it));
  std::vector<std::tuple<std::string, uint64_t, bool>> seen;
  do {
    seen.emplace_back(U8(it->GetName()), it->GetSize(), it->IsFolder());
  } while (it->Next());
  const std::vector<std::tuple<std::string, uint64_t, bool>> expected = {
      {"b.txt", 5, false}, {"link", 0, false}, {"sub", 0, true}};
  // Compared as a whole, so the order counts too; the link has size 0 and is no folder, though it
  // points to one.
  EXPECT_EQ(seen, expected);

  // A link met in a folder is deleted as itself; what it points to stays.
  EXPECT_TRUE(hal.DeleteFile(W(Work() / "tree" / "link")));
  EXPECT_EQ(ReadFile(Work() / "outside" / "precious.txt"), "keep me");
  // A folder that is a link is not listed through; an empty folder has no first entry.
  EXPECT_FALSE(hal.CreateFolderIterator(W(Work() / "linked-tree"), &it));
  EXPECT_EQ(it, nullptr);
  EXPECT_FALSE(hal.CreateFolderIterator(W(Work() / "tree" / "sub"), &it));
  EXPECT_FALSE(hal.CreateFolderIterator(W(Work() / "missing"), &it));

  EXPECT_TRUE(hal.CreateDirectory(W(Work() / "new")));
  EXPECT_FALSE(hal.CreateDirectory(W(Work() / "new")));
  // 183 is ERROR_ALREADY_EXISTS.
  EXPECT_EQ(hal.GetLastError(), 183u);
  // Only the last folder is created; a missing parent makes the call fail.
  EXPECT_FALSE(hal.CreateDirectory(W(Work() / "x" / "y")));
  WriteFile(Work() / "new" / "f", "");
  EXPECT_FALSE(hal.RemoveDirectory(W(Work() / "new")));
  fs::remove(Work() / "new" / "f");
  EXPECT_TRUE(hal.RemoveDirectory(W(Work() / "new")));

  EXPECT_TRUE(hal.CreateSymbolicLink(W(Work() / "l2"), W(Work() / "outside" / "precious.txt"), false));
  EXPECT_EQ(ReadFile(Work() / "l2"), "keep me");
  EXPECT_TRUE(IsSymbolicLinkPath(W(Work() / "l2")));
  EXPECT_FALSE(IsSymbolicLinkPath(W(Work() / "outside")));
}

// A path is judged by the folder it leads to: dots, backslashes and links are worked out first, so
// to-root counts as / itself. A folder below program-files is free while program-files is not, and
// an empty path counts as protected.
TEST_F(HalFilesTest, ProtectedFoldersAreRecognisedAlsoThroughLinks) {
  fs::create_directory_symlink("/", Work() / "to-root");
  fs::create_directories(Work() / "plain");
  const struct {
    std::string path;
    bool isProtected;
  } cases[] = {
      {"/", true},
      {"/usr", true},
      {"/etc/../usr/", true},
      {"\\etc", true},
      {Home().string(), true},
      {Home().string() + "/..", true},
      {Home().string() + "/.config", true},
      {Home().string() + "/Desktop", true},
      {SystemRoot().string(), true},
      {SystemRoot().string() + "/program-files", true},
      {(Work() / "to-root").string(), true},
      {(Work() / "to-root" / "etc").string(), true},
      {(Work() / "plain").string(), false},
      {SystemRoot().string() + "/program-files/Vendor", false},
      {"", true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsProtectedFolder(W(c.path)), c.isProtected) << c.path;
  fs::create_directories(Home() / "Desktop");
  // The folder is empty, so only its protection stands in the way of removal.
  EXPECT_FALSE(hal.RemoveDirectory(W(Home() / "Desktop")));
  EXPECT_TRUE(fs::exists(Home() / "Desktop"));
}

// Read is opened to all, execute only where the owner has it: 0600 becomes 0644, 0700 becomes
// 0755, for files and folders alike.
TEST_F(HalFilesTest, EveryoneMayReadButOnlyTheOwnerMayWrite) {
  WriteFile(Work() / "data.xml", "<a/>");
  ::chmod((Work() / "data.xml").c_str(), 0600);
  WriteFile(Work() / "tool", "#!/bin/true\n");
  ::chmod((Work() / "tool").c_str(), 0700);
  fs::create_directory(Work() / "shared");
  ::chmod((Work() / "shared").c_str(), 0700);
  fs::create_symlink(Work() / "data.xml", Work() / "link");

  uint32_t error = 1;
  EXPECT_TRUE(hal.SetFileForEveryone(W(Work() / "data.xml"), &error));
  EXPECT_EQ(error, 0u);
  EXPECT_EQ(ModeOf(Work() / "data.xml"), 0644u);
  EXPECT_TRUE(hal.SetFileForEveryone(W(Work() / "tool"), nullptr));
  EXPECT_EQ(ModeOf(Work() / "tool"), 0755u);
  EXPECT_TRUE(hal.SetFileForEveryone(W(Work() / "shared"), nullptr));
  EXPECT_EQ(ModeOf(Work() / "shared"), 0755u);
  ::chmod((Work() / "data.xml").c_str(), 0600);
  // A link is refused with 5, ERROR_ACCESS_DENIED, and the file behind it keeps its 0600.
  EXPECT_FALSE(hal.SetFileForEveryone(W(Work() / "link"), &error));
  EXPECT_EQ(error, 5u);
  EXPECT_EQ(ModeOf(Work() / "data.xml"), 0600u);
  EXPECT_FALSE(hal.SetFileForEveryone(W(Work() / "missing"), &error));
  EXPECT_EQ(error, 2u);
}

TEST_F(HalFilesTest, AccessCheckReportsTheRightsOfTheCurrentUser) {
  constexpr uint32_t kFileGenericWrite = 0x120116;
  constexpr uint32_t kFileGenericRead = 0x120089;
  WriteFile(Work() / "mine.txt", "x");
  uint32_t mask = 0;
  ASSERT_TRUE(hal.CheckAccess(W(Work() / "mine.txt"), &mask));
  // Both masks share the bits 0x120000, so a test for a nonzero overlap would prove nothing; all
  // bits of the mask must be set.
  EXPECT_EQ(mask & kFileGenericWrite, kFileGenericWrite);
  EXPECT_EQ(mask & kFileGenericRead, kFileGenericRead);
  EXPECT_NE(mask & 0x10000, 0u);  // may delete: the folder is writable
  // Root may write in spite of mode 0444, so this part runs for other users only.
  if (::geteuid() != 0) {
    ::chmod((Work() / "mine.txt").c_str(), 0444);
    ASSERT_TRUE(hal.CheckAccess(W(Work() / "mine.txt"), &mask));
    EXPECT_NE(mask & kFileGenericWrite, kFileGenericWrite);
  }
  mask = 7;
  EXPECT_FALSE(hal.CheckAccess(W(Work() / "missing"), &mask));
  EXPECT_EQ(mask, 0u);
}

TEST_F(HalFilesTest, FileTimesAreFileTimesInWholeSeconds) {
  WriteFile(Work() / "t", "x");
  const timespec times[2] = {{1700000000, 700000000}, {1600000000, 900000000}};  // access, write
  ASSERT_EQ(::utimensat(AT_FDCWD, (Work() / "t").c_str(), times, 0), 0);
  uint64_t creation = 0, access = 0, write = 0;
  ASSERT_TRUE(hal.GetFileTimes(W(Work() / "t"), &creation, &access, &write));
  // 11644473600 is the number of seconds from 1601 to 1970 and 10000000 the number of 100 ns steps
  // in a second. The 0.7 s would add 7000000 and must be dropped.
  EXPECT_EQ(access, (1700000000ull + 11644473600ull) * 10000000ull);
  EXPECT_EQ(write, (1600000000ull + 11644473600ull) * 10000000ull);
  // utimensat cannot set the creation time, so only the missing fraction is checked.
  EXPECT_EQ(creation % 10000000ull, 0u);
  EXPECT_FALSE(hal.GetFileTimes(W(Work() / "missing"), &creation, nullptr, nullptr));
}

TEST_F(HalFilesTest, MovesDeferredUntilRestartAreRecordedAndCarriedOutLater) {
  WriteFile(Work() / "old.dll", "old");
  WriteFile(Work() / "new.dll", "new");
  WriteFile(Work() / "target.dll", "in use");
  // An empty target asks for the file to be deleted at the restart.
  ASSERT_TRUE(hal.MoveFileEx(W(Work() / "old.dll"), CQvsStringW(), platform::files::kMoveDelayUntilReboot));
  ASSERT_TRUE(hal.MoveFileEx(W(Work() / "new.dll"), W(Work() / "target.dll"),
                             platform::files::kMoveDelayUntilReboot | platform::files::kMoveReplaceExisting));
  EXPECT_TRUE(fs::exists(Work() / "old.dll"));  // nothing happens before the restart
  CQvsStringArray pending;
  // The deferred moves are kept in this registry value, where the order of the calls puts old.dll
  // first.
  ASSERT_TRUE(hal.ReadRegistryMultiStringValue(kHalKeyLocalMachine,
                                               u"SYSTEM\\CurrentControlSet\\Control\\Session Manager",
                                               kRegViewDefault, u"PendingFileRenameOperations", &pending));
  ASSERT_GE(pending.size(), 1u);
  EXPECT_EQ(U8(pending[0]), (Work() / "old.dll").string());

  // Does the work of the restart: old.dll is deleted, new.dll replaces target.dll, and the
  // registry value is gone afterwards.
  EXPECT_TRUE(RunPendingFileRenameOperations());
  EXPECT_FALSE(fs::exists(Work() / "old.dll"));
  EXPECT_FALSE(fs::exists(Work() / "new.dll"));
  EXPECT_EQ(ReadFile(Work() / "target.dll"), "new");
  uint32_t type = 0, size = 0;
  EXPECT_FALSE(hal.QueryRegistryValue(kHalKeyLocalMachine, u"SYSTEM\\CurrentControlSet\\Control\\Session Manager",
                                      kRegViewDefault, u"PendingFileRenameOperations", &type, nullptr, &size));
  EXPECT_FALSE(hal.MoveFileEx(W(Work() / "target.dll"), CQvsStringW(), 0));  // no target without the flag
}

}  // namespace
