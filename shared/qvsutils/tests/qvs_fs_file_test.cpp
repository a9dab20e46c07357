// Platform file I/O through the flag word, file times and sizes, and folder listing.
#include "qvs_fs_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "qvs_test_text.h"
#include "testsupport.h"
#include "utf.h"

namespace {

namespace fs = std::filesystem;
using qvs_text::CQvsStringW;

using testsupport::W;

TEST(QvsFsOpenFile, DispositionsCreatedFlagAndErrorCodes) {
  testsupport::TempDir dir;
  const CQvsStringW path = W(dir / "a.txt");
  bool created = true;
  int error = 99;

  // No disposition: nothing opened, error untouched.
  EXPECT_EQ(qvs_fs::OpenFile(path, QVS_FILE_READ, &created, &error), 0);
  // The created flag is cleared even when nothing is opened, unlike the error code, so a caller
  // cannot read a stale true from it.
  EXPECT_FALSE(created);
  EXPECT_EQ(error, 99);

  // These flags open only what is there: a missing file is an error and is not created.
  EXPECT_EQ(qvs_fs::OpenFile(path, 0x21, &created, &error), kQvsInvalidFileHandle);
  EXPECT_EQ(error, QVS_FILE_ERROR_NOT_FOUND);
  EXPECT_FALSE(fs::exists(dir / "a.txt"));

  // The same flags are used twice. The first call makes the file and reports it as created; the
  // second opens the existing one and reports false.
  QvsFileHandle h = qvs_fs::OpenFile(path, 0x24, &created, &error);
  ASSERT_NE(h, kQvsInvalidFileHandle);
  EXPECT_TRUE(created);
  EXPECT_EQ(error, QVS_FILE_ERROR_NONE);
  EXPECT_TRUE(qvs_fs::CloseFile(h));
  h = qvs_fs::OpenFile(path, 0x24, &created, &error);
  EXPECT_FALSE(created);
  EXPECT_TRUE(qvs_fs::CloseFile(h));

  // Create-new refuses a file that exists, even though the handle that made it has been closed.
  EXPECT_EQ(qvs_fs::OpenFile(path, QVS_FILE_CREATE_NEW | QVS_FILE_WRITE, &created, &error), kQvsInvalidFileHandle);
  EXPECT_EQ(error, QVS_FILE_ERROR_EXISTS);

  // Open-always and create-always together: create-always wins (the file is truncated).
  testsupport::WriteFile(dir / "a.txt", "old");
  h = qvs_fs::OpenFile(path, 0x0C | QVS_FILE_WRITE, &created, &error);
  ASSERT_NE(h, kQvsInvalidFileHandle);
  EXPECT_TRUE(created);
  // The file held three bytes, so a size of 0 shows that it was emptied and not just opened.
  EXPECT_EQ(fs::file_size(dir / "a.txt"), 0u);
  qvs_fs::CloseFile(h);

  // A writer that denies writing: a second writer meets a sharing violation, a reader does not.
  const QvsFileHandle writer = qvs_fs::OpenFile(path, QVS_FILE_WRITE | QVS_FILE_OPEN_EXISTING | QVS_FILE_DENY_WRITE,
                                                nullptr, &error);
  ASSERT_NE(writer, kQvsInvalidFileHandle) << error;
  EXPECT_EQ(qvs_fs::OpenFile(path, QVS_FILE_WRITE | QVS_FILE_OPEN_EXISTING, nullptr, &error), kQvsInvalidFileHandle);
  EXPECT_EQ(error, QVS_FILE_ERROR_SHARING);
  const QvsFileHandle reader = qvs_fs::OpenFile(path, 0x21, nullptr, &error);
  EXPECT_NE(reader, kQvsInvalidFileHandle);
  qvs_fs::CloseFile(reader);
  qvs_fs::CloseFile(writer);

  // A folder opens only with backup semantics.
  EXPECT_EQ(qvs_fs::OpenFile(W(dir.path()), 0x21, nullptr, &error), kQvsInvalidFileHandle);
  const QvsFileHandle folder = qvs_fs::OpenFile(W(dir.path()), 0x21 | QVS_FILE_BACKUP_SEMANTICS, nullptr, &error);
  ASSERT_NE(folder, kQvsInvalidFileHandle);
  QvsFileInfo info;
  ASSERT_TRUE(qvs_fs::GetFileInfo(folder, &info));
  EXPECT_TRUE(info.isDirectory);
  // A folder handle serves for information but not for reading; info is used here merely as some
  // memory to read into.
  EXPECT_EQ(qvs_fs::ReadFile(folder, &info, 1), -1);
  EXPECT_TRUE(qvs_fs::CloseFile(folder));
}

TEST(QvsFsOpenFile, ReadWriteSeekFlushAndDeleteOnClose) {
  testsupport::TempDir dir;
  const CQvsStringW path = W(dir / "b.bin");
  const QvsFileHandle h = qvs_fs::OpenFile(path, 0x68, nullptr, nullptr);
  ASSERT_NE(h, kQvsInvalidFileHandle);
  EXPECT_EQ(qvs_fs::WriteFile(h, "hello world", 11), 11);
  EXPECT_TRUE(qvs_fs::FlushFile(h));
  // The second argument chooses the starting point: 0 the beginning, 1 the current position, 2 the
  // end. Offset 6 lands on the "w", so the next read gets the 5 bytes left although 16 were asked
  // for.
  EXPECT_EQ(qvs_fs::SeekFile(h, 0, 6), 6);
  char buffer[16] = {};
  EXPECT_EQ(qvs_fs::ReadFile(h, buffer, sizeof buffer), 5);
  EXPECT_EQ(std::string(buffer, 5), "world");
  EXPECT_EQ(qvs_fs::ReadFile(h, buffer, sizeof buffer), 0);  // end of file
  // The position is 11 after the reads, and 11 - 20 would be negative. The refusal answers 0, not
  // the -1 that an invalid handle gives.
  EXPECT_EQ(qvs_fs::SeekFile(h, 1, -20), 0);                 // before the start: refused
  // Counted from the end: 11 - 5 = 6.
  EXPECT_EQ(qvs_fs::SeekFile(h, 2, -5), 6);
  QvsFileInfo info;
  ASSERT_TRUE(qvs_fs::GetFileInfo(h, &info));
  EXPECT_EQ(info.size, 11u);
  EXPECT_FALSE(info.isDirectory);
  struct stat st{};
  ASSERT_EQ(stat((dir / "b.bin").c_str(), &st), 0);
  EXPECT_EQ(static_cast<time_t>(info.lastWriteTime), st.st_mtime);
  EXPECT_FALSE(qvs_fs::GetFileInfo(h, nullptr));
  EXPECT_TRUE(qvs_fs::CloseFile(h));
  // A closed handle is remembered as invalid, so closing it again fails without harm to other
  // handles.
  EXPECT_FALSE(qvs_fs::CloseFile(h));

  // Both a handle that never was and one already closed must be refused by every operation.
  // Nothing is opened in the loop, so h cannot have been given out again.
  for (const QvsFileHandle invalid : {kQvsInvalidFileHandle, h}) {
    EXPECT_EQ(qvs_fs::ReadFile(invalid, buffer, 1), -1);
    EXPECT_EQ(qvs_fs::WriteFile(invalid, buffer, 1), -1);
    EXPECT_EQ(qvs_fs::SeekFile(invalid, 0, 0), -1);
    EXPECT_FALSE(qvs_fs::FlushFile(invalid));
    EXPECT_FALSE(qvs_fs::GetFileInfo(invalid, &info));
  }

  const CQvsStringW temp = W(dir / "t.tmp");
  // The file is visible under its name while the handle is open and disappears when it is closed.
  const QvsFileHandle t = qvs_fs::OpenFile(temp, 0x48 | QVS_FILE_DELETE_ON_CLOSE | QVS_FILE_TEMPORARY, nullptr, nullptr);
  ASSERT_NE(t, kQvsInvalidFileHandle);
  EXPECT_TRUE(fs::exists(dir / "t.tmp"));
  qvs_fs::CloseFile(t);
  EXPECT_FALSE(fs::exists(dir / "t.tmp"));
}

TEST(QvsFsFileTimes, WholeSecondsOnTheFileTimeScaleAndSizes) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "f.txt", "12345");
  // 2024-01-02 12:00:00.7 UTC
  const struct timespec times[2] = {{1704196800, 700000000}, {1704196800, 700000000}};
  // The first entry of the array sets the access time and the second the modification time; both
  // carry a fraction of 0.7 seconds.
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "f.txt").c_str(), times, 0), 0);
  uint64_t creation = 0, access = 0, write = 0;
  ASSERT_TRUE(qvs_fs::GetFileTimes(platform::text::U16((dir / "f.txt").string()).c_str(), &creation, &access, &write));
  uint64_t expected = 0;
  qvs_fs::TimeToFileTime(1704196800, &expected);
  // The expected value comes from the whole second, so equality shows that the fraction was
  // dropped and not rounded up.
  EXPECT_EQ(write, expected);
  EXPECT_EQ(access, expected);
  EXPECT_EQ(expected % 10000000u, 0u);
  // File times count units of 100 nanoseconds, 10000000 to the second. Adding 9999999 stays just
  // short of the next second, so the conversion back must round down.
  EXPECT_EQ(qvs_fs::FileTimeToTime(static_cast<int64_t>(expected) + 9999999), 1704196800);
  EXPECT_FALSE(qvs_fs::GetFileTimes(platform::text::U16((dir / "none").string()).c_str(), &creation, nullptr, nullptr));

  EXPECT_EQ(qvs_fs::GetFileSizeByPath(platform::text::U16((dir / "f.txt").string()).c_str()), 5);
  // The last part of the path may be a pattern, and the size is that of the file it finds. A
  // folder gives 0, which a caller must not confuse with the -1 for nothing found.
  EXPECT_EQ(qvs_fs::GetFileSizeByPath(platform::text::U16((dir / "*.txt").string()).c_str()), 5);
  EXPECT_EQ(qvs_fs::GetFileSizeByPath(platform::text::U16(dir.path().string()).c_str()), 0);
  EXPECT_EQ(qvs_fs::GetFileSizeByPath(platform::text::U16((dir / "*.none").string()).c_str()), -1);
  EXPECT_EQ(qvs_fs::GetFileSizeByPath(u""), -1);
  EXPECT_EQ(qvs_fs::GetFileSizeByPath(nullptr), -1);
}

// Collects the names in the order the list returns them. An empty name is the end mark, and a
// missing folder gives an empty result in the same way.
std::vector<std::string> ListAll(const fs::path& folder, bool recursive, int flags) {
  CQvsDirList list(W(folder), recursive, flags);
  std::vector<std::string> names;
  for (CQvsStringW name = list.Next(); !name.IsEmpty(); name = list.Next()) {
    names.push_back(platform::text::U8(name.View()));
  }
  EXPECT_TRUE(list.Next().IsEmpty());  // stays finished
  return names;
}

// The order of entries in a folder depends on the file system, so tests that care only about the
// contents compare sorted copies.
std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

TEST(QvsDirList, FlagsSelectFilesFoldersAndParent) {
  testsupport::TempDir dir;
  fs::create_directory(dir / "sub");
  testsupport::WriteFile(dir / "a.txt", "a");
  testsupport::WriteFile(dir / "sub" / "inner.txt", "i");
  EXPECT_EQ(Sorted(ListAll(dir.path(), false, QVS_DIRLIST_FILES)), (std::vector<std::string>{"a.txt"}));
  EXPECT_EQ(Sorted(ListAll(dir.path(), false, QVS_DIRLIST_FOLDERS)), (std::vector<std::string>{"sub"}));
  // 3 asks for files and folders together, and 7 adds the entry for the parent folder.
  EXPECT_EQ(Sorted(ListAll(dir.path(), false, 3)), (std::vector<std::string>{"a.txt", "sub"}));
  EXPECT_EQ(Sorted(ListAll(dir.path(), false, 7)), (std::vector<std::string>{"..", "a.txt", "sub"}));
  EXPECT_TRUE(ListAll(dir / "missing", false, 3).empty());
  // Recursion with ".." asked for (a misuse, reported) still stays inside the tree.
  EXPECT_EQ(Sorted(ListAll(dir.path(), true, 7)), (std::vector<std::string>{"..", "..", "a.txt", "inner.txt", "sub"}));

  CQvsDirList list(W(dir.path()), false, QVS_DIRLIST_FILES);
  ASSERT_EQ(platform::text::U8(list.Next().View()), "a.txt");
  QvsFindData record;
  // The record describes the entry that Next returned last, so Next must have succeeded before
  // this call.
  list.GetFindData(&record);
  EXPECT_EQ(qvs_fs::FindDataFileSize(record), 1u);
  EXPECT_EQ(qvs_fs::FindDataIsDirectory(record), 0u);
  EXPECT_EQ(platform::text::U8(qvs_fs::FindDataFileName(record).View()), "a.txt");
  EXPECT_TRUE(list.Next().IsEmpty());
  // A marker value: if the call below still copied a record, the 77 would be overwritten.
  record.nFileSizeLow = 77;
  list.GetFindData(&record);  // after the end nothing is copied
  EXPECT_EQ(record.nFileSizeLow, 77u);
}

TEST(QvsDirList, RecursiveListsEachFolderWholeThenItsSubfoldersDepthFirst) {
  testsupport::TempDir dir;
  for (const char* sub : {"x", "y", "y/z"}) fs::create_directories(dir / sub);
  testsupport::WriteFile(dir / "top.txt", "");
  testsupport::WriteFile(dir / "x" / "x.txt", "");
  testsupport::WriteFile(dir / "y" / "y.txt", "");
  testsupport::WriteFile(dir / "y" / "z" / "z.txt", "");
  // Non-Latin names are listed too.
  fs::create_directory(dir / "\xD0\xBF\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0");
  testsupport::WriteFile(dir / "\xD0\xBF\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0" / "\xE6\x96\x87.txt", "");
  // A link to a folder above is returned but not entered.
  fs::create_directory_symlink(dir.path(), dir / "x" / "loop");

  const std::vector<std::string> names = ListAll(dir.path(), true, 3);
  // Four entries at the top, two in x, two in y, one in y/z and one in the non-Latin folder make
  // 10. Entering the link would list the tree again and raise the number.
  ASSERT_EQ(names.size(), 10u);
  // The top folder's own entries come first.
  EXPECT_EQ(Sorted({names.begin(), names.begin() + 4}),
            (std::vector<std::string>{"top.txt", "x", "y", "\xD0\xBF\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0"}));
  // Gives the position of a name in the listing, or the size of the list when it is absent, which
  // is what the checks against names.size() rely on.
  auto at = [&](const std::string& name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
  EXPECT_LT(at("y.txt"), at("z.txt"));
  EXPECT_NE(at("loop"), static_cast<long>(names.size()));
  EXPECT_NE(at("\xE6\x96\x87.txt"), static_cast<long>(names.size()));
  // Depth first: z (inside y) comes right after y's own entries, before or after x as a whole.
  const bool xFirst = at("x.txt") < at("y.txt");
  // The order of x and y is up to the file system, so either is accepted. What must hold is that
  // one folder is finished, with everything below it, before the other begins.
  if (xFirst) {
    EXPECT_LT(at("loop"), at("y.txt"));
  } else {
    EXPECT_LT(at("z.txt"), at("x.txt"));
  }
}

}  // namespace

namespace {

// Names read from the disk are never read again as paths: a "\" inside one is part of the name.
TEST(QvsDirList, ANameWithBackslashesIsListedAsTheFolderItIs) {
  testsupport::TempDir dir;
  // On this platform a backslash is an ordinary character in a name, so "a\b" is one folder, apart
  // from the folder b inside a that is made below.
  fs::create_directories(dir / "a\\b" / "c");
  testsupport::WriteFile(dir / "a\\b" / "c" / "inside.txt", "");
  fs::create_directories(dir / "a" / "b" / "c");
  testsupport::WriteFile(dir / "a" / "b" / "c" / "elsewhere.txt", "");
  // Asking for files alone still enters the folders; it only leaves their names out. If the
  // backslash were taken as a separator, "elsewhere.txt" would appear twice and "inside.txt" not
  // at all.
  const std::vector<std::string> names = Sorted(ListAll(dir.path(), true, QVS_DIRLIST_FILES));
  EXPECT_EQ(names, (std::vector<std::string>{"elsewhere.txt", "inside.txt"}));
}

}  // namespace
