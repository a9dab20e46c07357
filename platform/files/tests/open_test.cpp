// Opening with dispositions, the error codes callers test, reading and writing, delete on close,
// and delete and rename under share modes.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "files.h"
#include "testsupport.h"
#include "utf.h"

namespace platform::files {
namespace {
namespace fs = std::filesystem;

// Drives opening, reading, writing, deleting and renaming on real files in a fresh temporary
// folder per test, checking both the Win32 code returned and what the disk holds afterwards. The
// dispositions run as a table with a new folder for each row. The other tests are sequences in
// which a step relies on the position, handle or name left by the one before, so their order
// matters. Share conflicts are produced by handles held in this same process, and scopes or
// explicit Close calls decide when such a handle stops counting.
constexpr Access RW = kGenericRead | kGenericWrite;

// One row of the table: the state before the open, the open itself and the state after it. The
// content fields describe the file "f" even when the row opens another path.
struct DispositionCase {
  const char* name;
  const char* existing;  // content of the file before the open, nullptr when missing
  const char* where;     // path relative to the test folder
  Access access;
  Disposition disposition;
  WinError error;
  // True in the table only when create-always or open-always succeeds on a file that was there.
  // The other dispositions report false, because their success or error already tells the caller.
  bool already_existed;
  const char* content_after;  // nullptr when the file should not exist afterwards
};

TEST(OpenFile, DispositionsAndErrorCodes) {
  // The rows separate two kinds of "missing": an absent last component gives "file not found",
  // while an absent folder, or a file used as one ("f/g"), gives "path not found". A folder opened
  // as a file is "access denied".
  const DispositionCase cases[] = {
      {"create new", nullptr, "f", RW, Disposition::kCreateNew, kErrorSuccess, false, ""},
      {"create new on existing", "old", "f", RW, Disposition::kCreateNew, kErrorFileExists, false, "old"},
      {"create always on missing", nullptr, "f", RW, Disposition::kCreateAlways, kErrorSuccess, false, ""},
      {"create always truncates", "old", "f", RW, Disposition::kCreateAlways, kErrorSuccess, true, ""},
      {"open existing", "old", "f", kGenericRead, Disposition::kOpenExisting, kErrorSuccess, false, "old"},
      {"open existing on missing", nullptr, "f", kGenericRead, Disposition::kOpenExisting, kErrorFileNotFound, false,
       nullptr},
      {"open always on missing", nullptr, "f", RW, Disposition::kOpenAlways, kErrorSuccess, false, ""},
      {"open always keeps content", "old", "f", RW, Disposition::kOpenAlways, kErrorSuccess, true, "old"},
      {"truncate existing", "old", "f", kGenericWrite, Disposition::kTruncateExisting, kErrorSuccess, false, ""},
      {"truncate existing on missing", nullptr, "f", kGenericWrite, Disposition::kTruncateExisting,
       kErrorFileNotFound, false, nullptr},
      {"truncate existing without write access", "old", "f", kGenericRead, Disposition::kTruncateExisting,
       kErrorInvalidParameter, false, "old"},
      {"missing folder", nullptr, "nofolder/f", RW, Disposition::kOpenAlways, kErrorPathNotFound, false, nullptr},
      {"missing folder, open existing", nullptr, "nofolder/f", kGenericRead, Disposition::kOpenExisting,
       kErrorPathNotFound, false, nullptr},
      {"a file used as a folder", "old", "f/g", kGenericRead, Disposition::kOpenExisting, kErrorPathNotFound, false,
       "old"},
      {"a folder", nullptr, "sub", kGenericRead, Disposition::kOpenExisting, kErrorAccessDenied, false, nullptr},
      {"a folder for writing", nullptr, "sub", RW, Disposition::kOpenAlways, kErrorAccessDenied, false, nullptr},
      {"empty path", nullptr, "", RW, Disposition::kOpenAlways, kErrorPathNotFound, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    // Made for every row, so that the rows opening "sub" find a folder there.
    fs::create_directory(dir / "sub");
    const fs::path file = dir / "f";
    if (c.existing) testsupport::WriteFile(file, c.existing);
    // An empty `where` must give an empty string. Joining it to the folder would name the folder
    // itself and test something else.
    const std::string path = *c.where ? (dir / c.where).string() : std::string();
    OpenResult opened = OpenFile(path, c.access, kShareRead, c.disposition);
    EXPECT_EQ(opened.error, c.error);
    EXPECT_EQ(opened.file.IsValid(), c.error == kErrorSuccess);
    EXPECT_EQ(opened.already_existed, c.already_existed);
    // The file is closed before its content is checked. In the failing rows there is nothing open,
    // and the result is ignored.
    opened.file.Close();
    if (c.content_after) {
      EXPECT_TRUE(fs::is_regular_file(file));
      EXPECT_EQ(testsupport::ReadFile(file), c.content_after);
    } else {
      EXPECT_FALSE(fs::exists(file));
    }
  }
}

// Checks that a refusal by the file's mode comes back as code 5, whether or not the tests run as
// the superuser.
TEST(OpenFile, PermissionDeniedIsFive) {
  testsupport::TempDir dir;
  const fs::path file = dir / "private";
  testsupport::WriteFile(file, "secret");
  chmod(file.c_str(), 0600);
  // The folder is opened up so that the other user can reach the file, which leaves the file's own
  // mode as the thing that refuses.
  chmod(dir.path().c_str(), 0755);
  // Gives the error code as an int. From a child it travels in the exit status, which carries only
  // 8 bits: enough for 5. A child that did not exit normally gives -1, which matches no code.
  auto open_as_other_user = [&](Access access, Disposition disposition) -> int {
    if (geteuid() != 0) return static_cast<int>(OpenFile(file.string(), access, kShareAll, disposition).error);
    // The superuser passes every permission check, so a child drops to another user first.
    const pid_t pid = fork();
    if (pid == 0) {
      // The group must be dropped first, since after setuid the process no longer has the right to
      // change it. The status 99 differs from the expected 5, so a failed drop fails the test.
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
      // _exit ends the child without running the exit handlers or flushing the stdio buffers it
      // inherited from the test program.
      _exit(static_cast<int>(OpenFile(file.string(), access, kShareAll, disposition).error));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  // An ordinary user owns this file and could open it at 0600, so all its permission bits are
  // removed.
  if (geteuid() != 0) chmod(file.c_str(), 0);
  EXPECT_EQ(open_as_other_user(kGenericRead, Disposition::kOpenExisting), static_cast<int>(kErrorAccessDenied));
  EXPECT_EQ(open_as_other_user(kGenericWrite, Disposition::kOpenExisting), static_cast<int>(kErrorAccessDenied));
  // Create-always would empty the file if it were let through. The content check at the end shows
  // that the refusal came before any truncation.
  EXPECT_EQ(open_as_other_user(RW, Disposition::kCreateAlways), static_cast<int>(kErrorAccessDenied));
  // Gives the owner read access again, which the check below needs when the tests do not run as
  // the superuser.
  chmod(file.c_str(), 0600);
  EXPECT_EQ(testsupport::ReadFile(file), "secret");
}

TEST(OpenFile, AcceptsBackslashesAndUtf16) {
  testsupport::TempDir dir;
  fs::create_directory(dir / "sub");
  // The last separator is followed by the letter r, so "\\r" here is a backslash and an r, not a
  // carriage return.
  const std::u16string path = text::U16(dir.path().string()) + u"\\sub\\r\u00E9sum\u00E9.txt";
  OpenResult created = OpenFile(path, RW, kShareRead, Disposition::kCreateNew);
  ASSERT_TRUE(created) << created.error;
  EXPECT_EQ(created.file.Write("x"), kErrorSuccess);
  created.file.Close();
  // The name on disk is UTF-8: U+00E9 becomes the bytes C3 A9, and the backslashes have become
  // folder separators.
  EXPECT_EQ(testsupport::ReadFile(dir / "sub" / "r\xC3\xA9sum\xC3\xA9.txt"), "x");
}

// Follows one file position through writes, seeks and resizes, then reopens the file read-only and
// write-only to see which calls each access refuses.
TEST(File, ReadsWritesSeeksAndResizes) {
  testsupport::TempDir dir;
  const std::string path = (dir / "data.bin").string();
  OpenResult opened = OpenFile(path, RW, kShareRead, Disposition::kCreateNew);
  ASSERT_TRUE(opened);
  File& f = opened.file;
  size_t written = 0;
  EXPECT_EQ(f.Write("hello world", &written), kErrorSuccess);
  EXPECT_EQ(written, 11u);
  EXPECT_EQ(f.Position(), 11u);

  uint64_t position = 0;
  // Five back from the end of 11 bytes is offset 6, where "world" begins.
  EXPECT_EQ(f.Seek(-5, SeekOrigin::kEnd, &position), kErrorSuccess);
  EXPECT_EQ(position, 6u);
  char buffer[16] = {};
  size_t read = 0;
  // The buffer holds 16 bytes but only 5 remain. A short read is a success, and the count tells
  // how much arrived.
  EXPECT_EQ(f.Read(buffer, sizeof buffer, &read), kErrorSuccess);
  EXPECT_EQ(std::string(buffer, read), "world");
  EXPECT_EQ(f.Read(buffer, sizeof buffer, &read), kErrorSuccess);  // at the end: nothing, no error
  EXPECT_EQ(read, 0u);

  EXPECT_EQ(f.Seek(-1, SeekOrigin::kBegin), kErrorNegativeSeek);
  // The refused seek did not move the position, which is still 11 from the read.
  EXPECT_EQ(f.Position(), 11u);
  EXPECT_EQ(f.Seek(2, SeekOrigin::kCurrent), kErrorSuccess);  // past the end: the gap reads as zeros
  // The position is 11 + 2 = 13, so this byte lands at offset 13 and the size becomes 14.
  EXPECT_EQ(f.Write("!"), kErrorSuccess);
  uint64_t size = 0;
  EXPECT_EQ(f.GetSize(&size), kErrorSuccess);
  EXPECT_EQ(size, 14u);
  EXPECT_EQ(f.SetSize(5), kErrorSuccess);
  EXPECT_EQ(f.GetSize(&size), kErrorSuccess);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(f.Flush(), kErrorSuccess);
  EXPECT_EQ(f.Close(), kErrorSuccess);
  // A second Close is reported as an invalid handle and not ignored, and so is a write after it.
  EXPECT_EQ(f.Close(), kErrorInvalidHandle);
  EXPECT_EQ(f.Write("x"), kErrorInvalidHandle);
  EXPECT_EQ(testsupport::ReadFile(path), "hello");

  // The length is given because the text holds NUL bytes, at which a plain string literal would
  // end: 11 + 2 + 1 = 14.
  testsupport::WriteFile(path, std::string("hello world\0\0!", 14));
  OpenResult again = OpenFile(path, kGenericRead, kShareRead | kShareWrite, Disposition::kOpenExisting);
  ASSERT_TRUE(again);
  EXPECT_EQ(again.file.Write("x"), kErrorAccessDenied);
  EXPECT_EQ(again.file.SetSize(0), kErrorAccessDenied);
  // Flush needs write access too, as FlushFileBuffers does on Windows.
  EXPECT_EQ(again.file.Flush(), kErrorAccessDenied);
  EXPECT_EQ(again.file.Read(buffer, sizeof buffer, &read), kErrorSuccess);
  EXPECT_EQ(std::string(buffer, read), std::string("hello world\0\0!", 14));

  // Opens while the read-only handle is still open. That works because the first shares write and
  // this one shares read.
  OpenResult write_only = OpenFile(path, kGenericWrite, kShareAll, Disposition::kOpenExisting);
  ASSERT_TRUE(write_only);
  EXPECT_EQ(write_only.file.Read(buffer, sizeof buffer, &read), kErrorAccessDenied);
  // The count was 14 after the last read, so 0 shows that a refused read resets it.
  EXPECT_EQ(read, 0u);
}

TEST(File, DeleteOnClose) {
  testsupport::TempDir dir;
  const std::string path = (dir / "scratch.tmp").string();
  OpenResult scratch = OpenFile(path, RW, kShareRead | kShareDelete, Disposition::kCreateNew,
                                kFlagDeleteOnClose | kAttributeTemporary);
  ASSERT_TRUE(scratch) << scratch.error;
  // The open asked only for read and write. The delete right comes with the delete-on-close flag.
  EXPECT_TRUE(scratch.file.GrantedAccess() & kDelete);
  ASSERT_EQ(scratch.file.Write("scratch data"), kErrorSuccess);
  // Later opens must share delete with it.
  EXPECT_EQ(OpenFile(path, kGenericRead, kShareRead | kShareWrite, Disposition::kOpenExisting).error,
            kErrorSharingViolation);
  // The same open succeeds once it shares delete, which the scratch handle uses.
  OpenResult reader = OpenFile(path, kGenericRead, kShareAll, Disposition::kOpenExisting);
  ASSERT_TRUE(reader);
  EXPECT_EQ(scratch.file.Close(), kErrorSuccess);
  // The name goes when the scratch handle closes, although the reader still has the file open. The
  // reader's descriptor keeps the content alive.
  EXPECT_FALSE(fs::exists(path));
  char buffer[32];
  size_t read = 0;
  EXPECT_EQ(reader.file.Read(buffer, sizeof buffer, &read), kErrorSuccess);
  EXPECT_EQ(std::string(buffer, read), "scratch data");

  // A file that has taken the name in the meantime is not removed.
  OpenResult renamed = OpenFile(path, RW, kShareAll, Disposition::kCreateNew, kFlagDeleteOnClose);
  ASSERT_TRUE(renamed);
  // The move is allowed because the open handle shares delete. Its file is now "moved", and the
  // next line puts a different file under the old name.
  ASSERT_EQ(MoveFile(path, (dir / "moved").string()), kErrorSuccess);
  testsupport::WriteFile(path, "newcomer");
  // Close succeeds without deleting anything: neither the newcomer under the old name nor the file
  // that was moved away.
  EXPECT_EQ(renamed.file.Close(), kErrorSuccess);
  EXPECT_EQ(testsupport::ReadFile(path), "newcomer");
  EXPECT_TRUE(fs::exists(dir / "moved"));

  // The destructor closes too.
  { OpenResult dropped = OpenFile((dir / "dropped").string(), RW, kShareNone, Disposition::kCreateNew, kFlagDeleteOnClose); }
  EXPECT_FALSE(fs::exists(dir / "dropped"));
}

// Deletes a file under a holder that denies it and under one that allows it, then covers missing
// names, folders and links.
TEST(DeleteFile, RespectsShareDelete) {
  testsupport::TempDir dir;
  const std::string path = (dir / "victim").string();
  testsupport::WriteFile(path, "keep me");
  {
    // Only share-delete is left out, so that alone causes the refusal.
    OpenResult holder = OpenFile(path, kGenericRead, kShareRead | kShareWrite, Disposition::kOpenExisting);
    ASSERT_TRUE(holder);
    EXPECT_EQ(DeleteFile(path), kErrorSharingViolation);
    EXPECT_EQ(testsupport::ReadFile(path), "keep me");
  }
  OpenResult sharing = OpenFile(path, kGenericRead, kShareAll, Disposition::kOpenExisting);
  ASSERT_TRUE(sharing);
  EXPECT_EQ(DeleteFile(path), kErrorSuccess);
  // The name disappears at once and does not wait for the last handle. The open handle below can
  // still read the content.
  EXPECT_FALSE(fs::exists(path));
  char buffer[16];
  size_t read = 0;
  EXPECT_EQ(sharing.file.Read(buffer, sizeof buffer, &read), kErrorSuccess);
  EXPECT_EQ(std::string(buffer, read), "keep me");

  EXPECT_EQ(DeleteFile(path), kErrorFileNotFound);
  EXPECT_EQ(DeleteFile((dir / "no" / "file").string()), kErrorPathNotFound);
  fs::create_directory(dir / "folder");
  EXPECT_EQ(DeleteFile((dir / "folder").string()), kErrorAccessDenied);
  EXPECT_TRUE(fs::is_directory(dir / "folder"));
  // A symbolic link goes, not what it points to, even while that is held.
  testsupport::WriteFile(dir / "target", "t");
  fs::create_symlink(dir / "target", dir / "link");
  // This holder shares nothing, so deleting the link would fail if the share check looked at the
  // file behind it.
  OpenResult held = OpenFile((dir / "target").string(), kGenericRead, kShareNone, Disposition::kOpenExisting);
  EXPECT_EQ(DeleteFile((dir / "link").string()), kErrorSuccess);
  EXPECT_EQ(testsupport::ReadFile(dir / "target"), "t");
}

// Moves between two names while holders of the source or of the target forbid it, then after they
// are gone. Later steps rely on "b" holding what was "a".
TEST(MoveFile, RenamesUnlessAHolderForbidsIt) {
  testsupport::TempDir dir;
  const std::string a = (dir / "a").string(), b = (dir / "b").string();
  testsupport::WriteFile(a, "A");
  testsupport::WriteFile(b, "B");
  EXPECT_EQ(MoveFile(a, b), kErrorAlreadyExists);
  {
    // Renaming needs the source's holders to share delete, and this one shares only read.
    OpenResult held = OpenFile(a, kGenericRead, kShareRead, Disposition::kOpenExisting);
    EXPECT_EQ(MoveFile(a, (dir / "c").string()), kErrorSharingViolation);
  }
  {
    // Here the source is free and the target is held. Replacing a file removes it from its name,
    // so the target's holders must share delete as well.
    OpenResult held = OpenFile(b, kGenericRead, kShareRead | kShareWrite, Disposition::kOpenExisting);
    EXPECT_EQ(MoveFile(a, b, kMoveReplaceExisting), kErrorSharingViolation);
    EXPECT_EQ(testsupport::ReadFile(b), "B");
  }
  EXPECT_EQ(MoveFile(a, b, kMoveReplaceExisting | kMoveWriteThrough), kErrorSuccess);
  EXPECT_EQ(testsupport::ReadFile(b), "A");
  EXPECT_FALSE(fs::exists(a));
  // The target exists and no replace flag is given, yet the missing source is what gets reported.
  EXPECT_EQ(MoveFile(a, b), kErrorFileNotFound);
  EXPECT_EQ(MoveFile(b, (dir / "missing" / "b").string()), kErrorPathNotFound);
  fs::create_directory(dir / "folder");
  // The replace flag covers files only, so a folder at the target is refused.
  EXPECT_EQ(MoveFile(b, (dir / "folder").string(), kMoveReplaceExisting), kErrorAccessDenied);
  // Uses the UTF-16 form of MoveFile and shows that a folder can be renamed like a file.
  EXPECT_EQ(MoveFile(u"" + text::U16((dir / "folder").string()), text::U16((dir / "renamed").string())),
            kErrorSuccess);
  EXPECT_TRUE(fs::is_directory(dir / "renamed"));
}

}  // namespace
}  // namespace platform::files
