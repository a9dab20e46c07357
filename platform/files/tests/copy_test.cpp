// The streaming atomic writer and the one file copy: the target is replaced whole or not at all,
// never written through a link, never given wider access, and never replaced under a holder that
// does not share it.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "atomic_file.h"
#include "fault_file_system.h"
#include "file_system.h"
#include "files.h"
#include "testsupport.h"

namespace platform::files {
namespace {
namespace fs = std::filesystem;

// Runs the atomic writer and CopyFile on real files, each test in its own temporary folder, and
// judges them by what is left on disk as well as by the codes they return. The sorted listing does
// most of that work: a temporary sibling is an ordinary entry whose name starts with ".", so one
// left behind shows up as an extra name. Sorting is needed because directory_iterator promises no
// order. Failures come from real conditions, such as a missing source or a file held open, or are
// injected through a file system put in place for one scope.
std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Uses lstat so that a link would report itself and not its target. The mask drops the file type
// bits, so 0100644 comes back as 0644.
mode_t ModeOf(const fs::path& path) {
  struct stat st{};
  EXPECT_EQ(lstat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

// Follows one target through three writers: one that commits, one that is dropped, and one that
// may not replace. The target's content and the folder listing are checked around each end.
TEST(AtomicFileWriter, StreamsToASiblingThatOnlyCommitPlaces) {
  testsupport::TempDir dir;
  const fs::path target = dir / "job.zip";
  testsupport::WriteFile(target, "old");
  {
    AtomicFileWriter writer;
    ASSERT_EQ(writer.Create(target.string()), kErrorSuccess);
    EXPECT_EQ(writer.Append("head-"), kErrorSuccess);
    EXPECT_EQ(writer.Append(std::string(100000, 'x')), kErrorSuccess);
    // Formats that seek back: patch the start, read it back, go on at the end.
    ASSERT_EQ(writer.Sibling().Seek(0, SeekOrigin::kBegin), kErrorSuccess);
    EXPECT_EQ(writer.Sibling().Write("HEAD"), kErrorSuccess);
    ASSERT_EQ(writer.Sibling().Seek(0, SeekOrigin::kBegin), kErrorSuccess);
    // Five bytes are read though only four were patched. The fifth is the "-" of the first append,
    // which shows that writing in the middle replaces bytes and does not shorten the file.
    char back[5] = {};
    size_t got = 0;
    EXPECT_EQ(writer.Sibling().Read(back, 5, &got), kErrorSuccess);
    EXPECT_EQ(std::string(back, got), "HEAD-");
    // The read ended at offset 5, so without this seek the tail could land on top of the x run.
    ASSERT_EQ(writer.Sibling().Seek(0, SeekOrigin::kEnd), kErrorSuccess);
    EXPECT_EQ(writer.Append("-tail"), kErrorSuccess);
    EXPECT_EQ(testsupport::ReadFile(target), "old") << "nothing reaches the target before the commit";
    // The two names are the target and its sibling.
    EXPECT_EQ(Entries(dir.path()).size(), 2u);
    EXPECT_EQ(writer.Commit(), kErrorSuccess);
    EXPECT_STREQ(writer.FailedStep(), "");
  }
  EXPECT_EQ(testsupport::ReadFile(target), "HEAD-" + std::string(100000, 'x') + "-tail");
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"job.zip"});

  {
    // Neither Commit nor Abandon is called here, so the cleanup has to come from the destructor at
    // the end of this scope.
    AtomicFileWriter abandoned;
    ASSERT_EQ(abandoned.Create(target.string()), kErrorSuccess);
    EXPECT_EQ(abandoned.Append("never"), kErrorSuccess);
  }
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"job.zip"}) << "an uncommitted sibling is removed";

  AtomicWriteOptions keep;
  keep.replace_existing = false;
  AtomicFileWriter no_replace;
  // Create succeeds although the target exists. The clash is only reported by Commit, at the
  // rename.
  ASSERT_EQ(no_replace.Create(target.string(), keep), kErrorSuccess);
  EXPECT_EQ(no_replace.Commit(), kErrorAlreadyExists);
  EXPECT_STREQ(no_replace.FailedStep(), "rename");
  // This writer lives until the end of the test, so its sibling must be dropped by hand before the
  // folder is listed.
  no_replace.Abandon();
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"job.zip"});
}

// Makes one kind of file system call fail per case and expects the writer to name that step, with
// the target untouched.
TEST(AtomicFileWriter, NamesTheStepThatFailed) {
  struct Case {
    testsupport::FsCall call;
    const char* step;
  };
  const Case cases[] = {{testsupport::FsCall::kCreate, "create"},
                        {testsupport::FsCall::kWrite, "write"},
                        {testsupport::FsCall::kSync, "flush"},
                        {testsupport::FsCall::kRename, "rename"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "a.txt", "old");
    testsupport::FaultFileSystem faulty;
    faulty.FailAfter(c.call, 0, EIO, true);
    // Declared after the faulty file system and before the writer. Destruction runs in reverse, so
    // the writer goes first, while the file system it used is still in place.
    ScopedFileSystem seam(faulty);
    AtomicFileWriter writer;
    WinError error = writer.Create((dir / "a.txt").string());
    // Each call runs only if the one before succeeded, so FailedStep is read right after the first
    // failure and no later call can overwrite it.
    if (!error) error = writer.Append("new");
    if (!error) error = writer.Commit();
    EXPECT_NE(error, kErrorSuccess);
    EXPECT_STREQ(writer.FailedStep(), c.step);
    // Abandon comes before Clear, so the sibling has to be removed while the fault is still set.
    writer.Abandon();
    faulty.Clear();
    EXPECT_EQ(testsupport::ReadFile(dir / "a.txt"), "old");
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"a.txt"});
  }
}

TEST(CopyFile, ReplacesTheTargetWholeWithTheSourceModeLessGroupAndOtherWrite) {
  testsupport::TempDir dir;
  const fs::path source = dir / "source.bin", target = dir / "target.bin";
  std::string content(300000, '\0');
  // Since 13 is odd, the low byte of i * 13 takes all 256 values in every 256 bytes, so the
  // content includes NUL and bytes above 127.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 13);
  testsupport::WriteFile(source, content);
  struct Case {
    mode_t source_mode;
    mode_t copy_mode;
  };
  // The expected mode is the source mode without 0022: 0777 gives 0755 and 0666 gives 0644, while
  // 0640, 0751 and 0600 lack those bits and stay as they are.
  for (const Case c : {Case{0777, 0755}, Case{0666, 0644}, Case{0640, 0640}, Case{0751, 0751}, Case{0600, 0600}}) {
    SCOPED_TRACE(c.source_mode);
    ASSERT_EQ(chmod(source.c_str(), c.source_mode), 0);
    // The target is reset in each round, so a copy that did nothing could not pass on the result
    // of the round before. Its mode of 0600 also shows that the copy does not keep the old
    // target's mode.
    testsupport::WriteFile(target, "old");
    chmod(target.c_str(), 0600);
    ASSERT_EQ(CopyFile(source.string(), target.string(), false), kErrorSuccess);
    EXPECT_EQ(testsupport::ReadFile(target), content);
    EXPECT_EQ(ModeOf(target), c.copy_mode) << "a copy never widens write access";
  }
  // The source's last-write time travels with the copy.
  struct stat from{}, to{};
  ASSERT_EQ(stat(source.c_str(), &from), 0);
  ASSERT_EQ(stat(target.c_str(), &to), 0);
  EXPECT_EQ(from.st_mtim.tv_sec, to.st_mtim.tv_sec);

  const char* step = "";
  EXPECT_EQ(CopyFile(source.string(), target.string(), true, &step), kErrorFileExists);
  EXPECT_EQ(CopyFile((dir / "missing").string(), (dir / "new").string(), false, &step), kErrorFileNotFound);
  EXPECT_STREQ(step, "open source");
  // A missing folder above the target gives "path not found", while the missing source above gave
  // "file not found".
  EXPECT_EQ(CopyFile(source.string(), (dir / "no" / "such").string(), false), kErrorPathNotFound);
  EXPECT_EQ(CopyFile(dir.path().string(), (dir / "new").string(), false), kErrorAccessDenied) << "a folder";
  // None of the failed copies left "new" or a sibling behind.
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"source.bin", "target.bin"}));
}

TEST(CopyFile, NeverWritesThroughALinkPlantedAtTheTarget) {
  testsupport::TempDir dir;
  const fs::path source = dir / "source.txt", victim = dir / "victim.txt", link = dir / "copy.txt";
  testsupport::WriteFile(source, "copied");
  testsupport::WriteFile(victim, "someone else's");
  chmod(victim.c_str(), 0644);
  fs::create_symlink(victim, link);
  EXPECT_EQ(CopyFile(source.string(), link.string(), true), kErrorFileExists) << "a link counts as a target";
  // Without the fail-if-exists argument the name "copy.txt" is replaced, so the link disappears
  // and the file it pointed to keeps its content and mode.
  ASSERT_EQ(CopyFile(source.string(), link.string(), false), kErrorSuccess);
  EXPECT_FALSE(fs::is_symlink(link)) << "the link itself was replaced";
  EXPECT_EQ(testsupport::ReadFile(link), "copied");
  EXPECT_EQ(testsupport::ReadFile(victim), "someone else's");
  EXPECT_EQ(ModeOf(victim), 0644u);

  // A dangling link too: nothing is created where it points.
  fs::remove(link);
  // Opening a dangling link with plain O_CREAT would create the file it names, so "planted" would
  // appear if the copy followed the link.
  fs::create_symlink(dir / "planted", link);
  ASSERT_EQ(CopyFile(source.string(), link.string(), false), kErrorSuccess);
  EXPECT_FALSE(fs::exists(dir / "planted"));
  EXPECT_EQ(testsupport::ReadFile(link), "copied");
}

TEST(CopyFile, HonoursTheShareModesOfTheTargetsHolders) {
  testsupport::TempDir dir;
  const std::string source = (dir / "source.txt").string(), target = (dir / "target.txt").string();
  testsupport::WriteFile(source, "new content");
  struct Case {
    const char* name;
    ShareMode holder_shares;
    WinError expected;
  };
  // Replacing a target needs both write and delete to be shared by its holders. The first two rows
  // each leave out one of them, and the last leaves out none.
  const Case cases[] = {
      {"held without share-write", kShareRead | kShareDelete, kErrorSharingViolation},
      {"held without share-delete", kShareRead | kShareWrite, kErrorSharingViolation},
      {"held sharing everything", kShareAll, kErrorSuccess},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::WriteFile(target, "held content");
    // The holder is in this same process. That still conflicts, because the share locks belong to
    // the open file description and not to the process.
    OpenResult holder = OpenFile(target, kGenericRead, c.holder_shares, Disposition::kOpenExisting);
    ASSERT_TRUE(holder);
    const char* step = "";
    EXPECT_EQ(CopyFile(source, target, false, &step), c.expected);
    // An expected code other than zero means the copy was refused, so the old content must still
    // be there.
    EXPECT_EQ(testsupport::ReadFile(target), c.expected ? "held content" : "new content");
    if (c.expected) {
      EXPECT_STREQ(step, "claim target");
    }
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"source.txt", "target.txt"}));
    char buffer[32];
    size_t read = 0;
    // After a successful copy the name leads to a new file, but this descriptor still refers to
    // the old one and reads its content.
    EXPECT_EQ(holder.file.Read(buffer, sizeof buffer, &read), kErrorSuccess);
    EXPECT_EQ(std::string(buffer, read), "held content") << "the holder keeps the file it opened";
  }
  // A source someone is writing is not copied half-way.
  OpenResult writer = OpenFile(source, kGenericWrite, kShareAll, Disposition::kOpenExisting);
  ASSERT_TRUE(writer);
  // The writer shares everything, so the refusal can only come from a right that the copy itself
  // does not share when it opens the source.
  EXPECT_EQ(CopyFile(source, target, false), kErrorSharingViolation);
}

}  // namespace
}  // namespace platform::files
