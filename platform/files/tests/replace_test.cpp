// Replace by rename with fsync, proven with failures injected through the file-system seam; and
// the free space of a folder's file system.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "atomic_file.h"
#include "file_system.h"
#include "files.h"
#include "fault_file_system.h"
#include "testsupport.h"
#include "utf.h"

namespace platform::files {
namespace {
namespace fs = std::filesystem;

using testsupport::FaultFileSystem;
using testsupport::FsCall;

// The log lines of one kind ("sync", "rename", ...) with their names dropped.
std::vector<std::string> Steps(const FaultFileSystem& faulty) {
  std::vector<std::string> steps;
  for (const std::string& line : faulty.Log()) {
    // The match is by prefix and the first hit wins, so "sync folder" has to stand before "sync",
    // which would otherwise take its lines too. A log line that starts with none of the four kinds
    // adds no step.
    for (const char* kind : {"create", "sync folder", "sync", "rename"}) {
      if (line.rfind(kind, 0) == 0) {
        steps.push_back(kind);
        break;
      }
    }
  }
  return steps;
}

// Sorted, because directory_iterator gives no fixed order. Dot files are listed too, so a
// forgotten ".settings.xml.tmp-..." would show up.
std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(WriteFileAtomically, WritesThroughASyncedTemporarySibling) {
  testsupport::TempDir dir;
  const std::string path = (dir / "settings.xml").string();
  testsupport::WriteFile(path, "<old/>");
  // A new file under a umask of 022 would get 0644, so finding 0640 afterwards means the mode was
  // taken over from the replaced file.
  chmod(path.c_str(), 0640);
  FaultFileSystem faulty;
  {
    // The block keeps the seam to the call under test; the reads and checks after it run outside.
    ScopedFileSystem seam(faulty);
    ASSERT_EQ(WriteFileAtomically(path, "<new attr=\"1\"/>\n"), kErrorSuccess);
  }
  EXPECT_EQ(testsupport::ReadFile(path), "<new attr=\"1\"/>\n");
  const std::vector<std::string> log = faulty.Log();
  const auto created = std::find_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("create", 0) == 0; });
  ASSERT_NE(created, log.end());
  // Only the start of the name is compared, as the part after "tmp-" is not fixed. A sibling in
  // the same folder lets the final step be a rename within one file system.
  EXPECT_EQ(created->rfind("create .settings.xml.tmp-", 0), 0u) << *created;
  // The file reaches the disk before it takes the name, and the name before we return.
  EXPECT_EQ(Steps(faulty), (std::vector<std::string>{"create", "sync", "rename", "sync folder"}));
  struct stat st{};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"settings.xml"});
  testsupport::SaveArtifact(path);

  // A new file, an empty content, and a UTF-16 path with backslashes.
  const std::u16string fresh = text::U16(dir.path().string()) + u"\\fresh.txt";
  // Neither call below this point goes through the seam, and here no old file exists whose mode
  // could be kept.
  EXPECT_EQ(WriteFileAtomically(fresh, ""), kErrorSuccess);
  // Looks for the file with a forward slash. A backslash is an ordinary name character on POSIX,
  // so without conversion the file would land beside the folder under a name containing it.
  EXPECT_TRUE(fs::is_regular_file(dir / "fresh.txt"));
  // It is the parent that is missing, hence a path error and not kErrorFileNotFound.
  EXPECT_EQ(WriteFileAtomically((dir / "missing" / "x").string(), "x"), kErrorPathNotFound);
  EXPECT_EQ(WriteFileAtomically(dir.path().string() + "/", "x"), kErrorAccessDenied);  // a folder
  EXPECT_EQ(WriteFileAtomically(dir.path().string() + "/new/", "x"), kErrorInvalidName);
  // 250 characters fit the usual limit of 255 bytes for a name, but a dot in front and ".tmp-"
  // behind already make 256. The temporary name therefore cannot simply wrap the whole target
  // name.
  const std::string long_name = (dir / std::string(250, 'n')).string();
  EXPECT_EQ(WriteFileAtomically(long_name, "long"), kErrorSuccess);
  EXPECT_EQ(testsupport::ReadFile(long_name), "long");
}

TEST(AtomicFileWriter, AWriterThatNeedNotBeDurableRenamesWithoutSyncing) {
  testsupport::TempDir dir;
  const std::string path = (dir / "extracted.dat").string();
  testsupport::WriteFile(path, "old");
  FaultFileSystem faulty;
  faulty.FailAfter(FsCall::kSync, 0, EIO);  // any sync would fail the commit
  {
    ScopedFileSystem seam(faulty);
    AtomicWriteOptions options;
    options.durable = false;
    AtomicFileWriter writer;
    // Create and Append are asserted because a Commit after a failed step would prove nothing
    // about syncing.
    ASSERT_EQ(writer.Create(path, options), kErrorSuccess);
    ASSERT_EQ(writer.Append("new", 3), kErrorSuccess);
    EXPECT_EQ(writer.Commit(), kErrorSuccess);
  }
  EXPECT_EQ(testsupport::ReadFile(path), "new");
  // Neither the file nor the folder is synced, while the new content still arrives through a
  // temporary and a rename.
  EXPECT_EQ(Steps(faulty), (std::vector<std::string>{"create", "rename"}));
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"extracted.dat"});
}

TEST(WriteFileAtomically, AnInjectedFailureLeavesTheOldContent) {
  // arrange is a plain function pointer, so the lambdas in the table may not capture; they get the
  // fault file system as their argument.
  struct Case {
    const char* name;
    void (*arrange)(FaultFileSystem&);
    WinError expected;
  };
  // A count of 0 makes the first call of that kind fail. Room for 1000 of the 8000 new bytes gives
  // a short write before the disk is full, and room for 0 fails at once. The expected values also
  // pin the errno mapping: EIO becomes a write fault, EACCES and EROFS become access denied.
  const Case cases[] = {
      {"cannot create the sibling", [](FaultFileSystem& f) { f.FailAfter(FsCall::kCreate, 0, EACCES, true); },
       kErrorAccessDenied},
      {"disk full after a short write", [](FaultFileSystem& f) { f.SetDiskRoom(1000); }, kErrorDiskFull},
      {"disk full at once", [](FaultFileSystem& f) { f.SetDiskRoom(0); }, kErrorDiskFull},
      {"fsync fails", [](FaultFileSystem& f) { f.FailAfter(FsCall::kSync, 0, EIO); }, kErrorWriteFault},
      {"close fails", [](FaultFileSystem& f) { f.FailAfter(FsCall::kClose, 0, EIO); }, kErrorWriteFault},
      {"rename fails", [](FaultFileSystem& f) { f.FailAfter(FsCall::kRename, 0, EROFS); }, kErrorAccessDenied},
  };
  // Old and new differ in both length and letter, so a truncated, mixed or partly overwritten file
  // cannot pass for the old one.
  const std::string old_content(5000, 'o');
  const std::string new_content(8000, 'n');
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Folder and fault file system are made anew for each case, so no fault or leftover file
    // reaches the next one.
    testsupport::TempDir dir;
    const std::string path = (dir / "job.dat").string();
    testsupport::WriteFile(path, old_content);
    FaultFileSystem faulty;
    c.arrange(faulty);
    // Declared outside the block so that the result outlives the seam and is checked after it
    // ends.
    WinError error;
    {
      ScopedFileSystem seam(faulty);
      error = WriteFileAtomically(path, new_content);
    }
    EXPECT_EQ(error, c.expected);
    EXPECT_EQ(testsupport::ReadFile(path), old_content);
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"job.dat"}) << "no temporary sibling is left";
  }
}

TEST(File, ReportsHowMuchAFailedWriteWrote) {
  testsupport::TempDir dir;
  FaultFileSystem faulty;
  // Locals are destroyed in reverse order: the opened file goes first, then the seam, then the
  // fault file system it refers to, and the folder last.
  ScopedFileSystem seam(faulty);
  OpenResult opened = OpenFile((dir / "log.txt").string(), kGenericWrite, kShareRead, Disposition::kCreateAlways);
  ASSERT_TRUE(opened);
  // Set after the open, with room for three of the five bytes of "hello".
  faulty.SetDiskRoom(3);
  // Starts at 99 so that the check for 3 proves Write sets the count even when it fails.
  size_t written = 99;
  EXPECT_EQ(opened.file.Write("hello", &written), kErrorDiskFull);
  EXPECT_EQ(written, 3u);
  // The position moves by the bytes that were written, not by those asked for.
  EXPECT_EQ(opened.file.Position(), 3u);
  faulty.FailAfter(FsCall::kSync, 0, EIO);
  EXPECT_EQ(opened.file.Flush(), kErrorWriteFault);
  opened.file.Close();
  EXPECT_EQ(testsupport::ReadFile(dir / "log.txt"), "hel");
}

TEST(WriteFileAtomically, RefusesATargetHeldWithoutShareDelete) {
  testsupport::TempDir dir;
  const std::string path = (dir / "report.txt").string();
  testsupport::WriteFile(path, "old");
  {
    // Sharing read and write is not enough: replacing the file takes its name away, which needs
    // the holder to share delete.
    OpenResult reader = OpenFile(path, kGenericRead, kShareRead | kShareWrite, Disposition::kOpenExisting);
    ASSERT_TRUE(reader);
    EXPECT_EQ(WriteFileAtomically(path, "new"), kErrorSharingViolation);
    EXPECT_EQ(testsupport::ReadFile(path), "old");
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"report.txt"});
  }
  // This holder stays open across the replacement, for the read at the end.
  OpenResult sharing = OpenFile(path, kGenericRead, kShareAll, Disposition::kOpenExisting);
  ASSERT_TRUE(sharing);
  EXPECT_EQ(WriteFileAtomically(path, "new"), kErrorSuccess);
  EXPECT_EQ(testsupport::ReadFile(path), "new");
  char buffer[8];
  size_t read = 0;
  // The rename gives the name to another file, while the open handle still refers to the old one.
  // Three bytes come back without a terminator, so the string is built from the count.
  EXPECT_EQ(sharing.file.Read(buffer, sizeof buffer, &read), kErrorSuccess);
  EXPECT_EQ(std::string(buffer, read), "old") << "the holder keeps the file it opened";
}

TEST(ReplaceFile, RenamesOverTheTargetDurably) {
  testsupport::TempDir dir;
  const std::string target = (dir / "target").string(), replacement = (dir / "replacement").string();
  testsupport::WriteFile(target, "old");
  testsupport::WriteFile(replacement, "new");
  {
    // The replacement loses its own name in the rename, so a holder of it that does not share
    // delete blocks the call just as a holder of the target does.
    OpenResult held = OpenFile(replacement, kGenericRead, kShareRead, Disposition::kOpenExisting);
    EXPECT_EQ(ReplaceFile(replacement, target), kErrorSharingViolation);
  }
  {
    OpenResult held = OpenFile(target, kGenericWrite, kShareWrite, Disposition::kOpenExisting);
    EXPECT_EQ(ReplaceFile(replacement, target), kErrorSharingViolation);
  }
  EXPECT_EQ(testsupport::ReadFile(target), "old");
  FaultFileSystem faulty;
  {
    ScopedFileSystem seam(faulty);
    EXPECT_EQ(ReplaceFile(replacement, target), kErrorSuccess);
  }
  // There is no "create", as the replacement itself is the finished file. It is synced before it
  // takes the target's name.
  EXPECT_EQ(Steps(faulty), (std::vector<std::string>{"sync", "rename", "sync folder"}));
  EXPECT_EQ(testsupport::ReadFile(target), "new");
  EXPECT_FALSE(fs::exists(replacement));
  EXPECT_EQ(ReplaceFile(replacement, target), kErrorFileNotFound);
  // The target need not exist.
  testsupport::WriteFile(replacement, "again");
  EXPECT_EQ(ReplaceFile(replacement, (dir / "brand-new").string()), kErrorSuccess);
  EXPECT_EQ(testsupport::ReadFile(dir / "brand-new"), "again");
}

TEST(MoveFile, CopiesAcrossFileSystemsOnlyWhenAllowed) {
  testsupport::TempDir dir;
  const std::string from = (dir / "from.bin").string(), to = (dir / "to.bin").string();
  std::string content(200000, '\0');
  // 7 is odd, so the pattern runs through all 256 byte values before it repeats: i = 37 gives 259,
  // stored as 3. The zero bytes would expose a copy that treats the content as text.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  testsupport::WriteFile(from, content);
  chmod(from.c_str(), 0751);
  testsupport::WriteFile(to, "old");
  FaultFileSystem faulty;
  ScopedFileSystem seam(faulty);
  // Makes a rename fail with EXDEV, so that two names in one folder behave as if they were on
  // different file systems. It is called before each move to arm the fault again.
  const auto one_rename_across = [&faulty] {
    faulty.Clear();
    faulty.FailAfter(FsCall::kRename, 0, EXDEV);
  };
  one_rename_across();
  EXPECT_EQ(MoveFile(from, to, kMoveReplaceExisting), kErrorNotSameDevice);
  one_rename_across();
  // Permission to copy does not include permission to overwrite; that takes kMoveReplaceExisting
  // as well.
  EXPECT_EQ(MoveFile(from, to, kMoveCopyAllowed), kErrorAlreadyExists);
  EXPECT_EQ(testsupport::ReadFile(to), "old");
  one_rename_across();
  EXPECT_EQ(MoveFile(from, to, kMoveCopyAllowed | kMoveReplaceExisting), kErrorSuccess);
  EXPECT_EQ(testsupport::ReadFile(to), content);
  EXPECT_FALSE(fs::exists(from));
  struct stat st{};
  ASSERT_EQ(stat(to.c_str(), &st), 0);
  // A copy makes a new file, so the mode has to be carried over explicitly, unlike in a plain
  // rename.
  EXPECT_EQ(st.st_mode & 0777, 0751u);
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"to.bin"});

  // A copy that fails half-way leaves both files as they were.
  testsupport::WriteFile(from, content);
  one_rename_across();
  // Comes after one_rename_across, which calls Clear. Room for 70000 of 200000 bytes stops the
  // copy partway.
  faulty.SetDiskRoom(70000);
  EXPECT_EQ(MoveFile(from, to, kMoveCopyAllowed | kMoveReplaceExisting), kErrorDiskFull);
  EXPECT_EQ(testsupport::ReadFile(from), content);
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"from.bin", "to.bin"}));

  // And on a real second file system, when there is one.
  faulty.Clear();
  // The seam is still in scope here, so the fault file system is taken out by hand before the real
  // moves.
  SetActiveFileSystem(nullptr);
  // mkdtemp writes the final name over the X characters, so this must be a writable array and not
  // a pointer to a literal.
  char shm[] = "/dev/shm/hal-files-XXXXXX";
  struct stat here{}, there{};
  // mkdtemp stands last so that a folder is created only if both stats succeed and the devices
  // differ; an early return then leaves nothing to remove.
  if (stat("/dev/shm", &there) != 0 || stat(dir.path().c_str(), &here) != 0 || here.st_dev == there.st_dev ||
      !mkdtemp(shm))
    return;
  const std::string across = std::string(shm) + "/moved.bin";
  EXPECT_EQ(MoveFile(from, across), kErrorNotSameDevice);
  EXPECT_EQ(MoveFile(from, across, kMoveCopyAllowed), kErrorSuccess);
  EXPECT_EQ(testsupport::ReadFile(across), content);
  EXPECT_FALSE(fs::exists(from));
  // This folder lies outside dir, so it is removed separately.
  fs::remove_all(shm);
}

TEST(GetFreeSpace, AgreesWithDf) {
  testsupport::TempDir dir;
  FreeSpace space;
  ASSERT_EQ(GetFreeSpace(dir.path().string(), &space), kErrorSuccess);
  EXPECT_GT(space.total, 0u);
  // File systems may reserve blocks for the superuser, so what the caller can use may be less than
  // what is free.
  EXPECT_LE(space.available, space.total_free);
  EXPECT_LE(space.total_free, space.total);
  EXPECT_EQ(GetFreeSpace((dir / "missing").string(), &space), kErrorPathNotFound);
  if (!testsupport::HaveTool("df")) GTEST_SKIP() << "df not installed";
  // Asked again right before df runs, so the two readings lie close together and nothing depends
  // on what the failed call left in space.
  ASSERT_EQ(GetFreeSpace(dir.path().string(), &space), kErrorSuccess);
  const auto df = testsupport::RunTool({"df", "-B1", "--output=size,avail", dir.path().string()});
  ASSERT_EQ(df.exit_code, 0) << df.output;
  unsigned long long size = 0, avail = 0;
  // The first line of df is the heading. Scanning starts at its newline, which %llu skips as white
  // space.
  const size_t newline = df.output.find('\n');
  ASSERT_NE(newline, std::string::npos);
  ASSERT_EQ(std::sscanf(df.output.c_str() + newline, "%llu %llu", &size, &avail), 2) << df.output;
  EXPECT_EQ(space.total, size);
  // Others write to the same disk meanwhile.
  const double difference = static_cast<double>(space.available) - static_cast<double>(avail);
  EXPECT_LT(std::abs(difference), 512.0 * 1024 * 1024) << space.available << " vs " << avail;
}

}  // namespace
}  // namespace platform::files
