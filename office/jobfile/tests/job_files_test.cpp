// Working names, backup paths and the safe replacement of a job file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files.h"
#include "job_files.h"
#include "message_types.h"
#include "small_disk.h"
#include "testsupport.h"
#include "utf.h"

namespace jobfile {
namespace {

using platform::text::U16;
using platform::text::U8;

// The test creates none of the source files, so with the last argument false a name is produced
// without needing a source to copy.
TEST(JobFilesTest, WorkingNamesKeepOnlyJobExtensionsAndSkipHeldFiles) {
  testsupport::TempDir dir;
  const std::u16string folder = U16(dir.path().string());
  const struct {
    const char* source;
    const char* expected;
  } cases[] = {{"/jobs/job.kdx11", "job_tmp1.kdx11"}, {"/jobs/Road.RVP", "Road_tmp1.RVP"},
               {"/jobs/notes.txt", "notes_tmp1"}, {"untitled", "untitled_tmp1"}};
  for (const auto& c : cases) {
    std::u16string out;
    ASSERT_TRUE(CopyToUniqueFile(U16(c.source), folder, out, u"tmp", false)) << c.source;
    EXPECT_EQ(U8(out), (dir.path() / c.expected).string());
  }
  // An existing file nobody holds is deleted and its name reused; a held one is skipped.
  testsupport::WriteFile(dir / "job_tmp1.kdx11", "old");
  // The first call finds the file closed and takes its name again. The file is then written anew,
  // so that the second call meets the same name while it is open.
  std::u16string out;
  ASSERT_TRUE(CopyToUniqueFile(u"/jobs/job.kdx11", folder, out, u"tmp", false));
  EXPECT_EQ(U8(out), (dir / "job_tmp1.kdx11").string());
  testsupport::WriteFile(dir / "job_tmp1.kdx11", "held");
  // The handle must stay in scope until the checks are done; once it closed, job_tmp1 would be
  // free to reuse and the expected job_tmp2 would be wrong.
  auto held = platform::files::OpenFile((dir / "job_tmp1.kdx11").string(), platform::files::kGenericRead,
                                        platform::files::kShareRead, platform::files::Disposition::kOpenExisting);
  ASSERT_TRUE(held);
  ASSERT_TRUE(CopyToUniqueFile(u"/jobs/job.kdx11", folder, out, u"tmp", false));
  EXPECT_EQ(U8(out), (dir / "job_tmp2.kdx11").string());
  EXPECT_EQ(testsupport::ReadFile(dir / "job_tmp1.kdx11"), "held");
  // A folder name made of blanks is refused.
  EXPECT_FALSE(CopyToUniqueFile(u"/jobs/job.kdx11", u"  ", out, u"tmp", false));
}

TEST(JobFilesTest, BackupPathAndSafeReplacement) {
  testsupport::TempDir dir;
  // The dot in the folder name must not be taken for the start of an extension; .bak is added
  // after the full file name.
  EXPECT_EQ(GetBackupFilePath(u"/my.jobs/Road.rvp"), u"/my.jobs/BACKUP/Road.rvp.bak");
  testsupport::WriteFile(dir / "job.rvp", "old");
  testsupport::WriteFile(dir / "new.rvp", "new");
  // The test does not create the BACKUP folder, so the replacement has to make it.
  const std::u16string backup = U16((dir / "BACKUP" / "job.rvp.bak").string());
  ASSERT_TRUE(ReplaceFileSafely(U16((dir / "new.rvp").string()), U16((dir / "job.rvp").string()), backup));
  EXPECT_EQ(testsupport::ReadFile(dir / "job.rvp"), "new");
  EXPECT_EQ(testsupport::ReadFile(dir / "BACKUP" / "job.rvp.bak"), "old");
  // A missing replacement changes nothing.
  EXPECT_FALSE(ReplaceFileSafely(U16((dir / "missing").string()), U16((dir / "job.rvp").string()), backup));
  EXPECT_EQ(testsupport::ReadFile(dir / "job.rvp"), "new");
}

// A copy onto a file system without room for it asks the program's two-button question (no
// caption, "Retry" and "Cancel"), asking for the source's size in whole Mbytes plus one: Retry
// after room was made completes the copy, Cancel gives it up and leaves nothing behind.
TEST(JobFilesTest, ACopyOntoAFullDiskAsksForRoomAndRetryCompletesIt) {
  testsupport::TempDir dir;
  const std::filesystem::path disk = dir / "small";
  std::filesystem::create_directory(disk);
  // Four MiB is small enough to fill quickly, yet holds the largest source here. Skipping at this
  // point leaves no question handler to undo.
  if (!testsupport::MountSmallDisk(disk, 4 << 20)) GTEST_SKIP() << "mounting a tmpfs is not allowed here";
  const std::filesystem::path filler = disk / "filler";
  struct Asked {
    std::string message, caption, first, second;
  };
  std::vector<Asked> asked;
  int answer = 0;
  SetTwoButtonQuestion([&](const std::u16string& message, const std::u16string& caption, const std::u16string& first,
                           const std::u16string& second) {
    // The filler is removed whatever the answer is. In the Cancel case there is room again, so it
    // is the answer and not the full disk that stops the copy.
    asked.push_back({U8(message), U8(caption), U8(first), U8(second)});
    std::filesystem::remove(filler);
    return answer;
  });
  // Ten bytes are 0 whole Mbytes, plus one gives 1; 1048576 bytes are exactly 1, plus one gives 2.
  const struct {
    std::size_t size;
    const char* megabytes;
    int answer;
  } cases[] = {
      {10, "1", platform::ui::kIdOk}, {1048576, "2", platform::ui::kIdOk}, {1048576, "2", platform::ui::kIdCancel}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes, answer " + std::to_string(c.answer));
    // Cleared for each case, so the count below covers this copy alone.
    asked.clear();
    answer = c.answer;
    const std::filesystem::path source = dir / "job.rvp";
    testsupport::WriteFile(source, std::string(c.size, 'j'));
    // Asks for free space of half the source, 5 bytes or 524288, so that the first attempt cannot
    // fit.
    ASSERT_TRUE(testsupport::FillDiskLeaving(disk, filler, c.size / 2));
    const std::u16string folder = U16((disk / "work").string());
    std::u16string out;
    // The blanks around the folder must be trimmed: neither the message nor the resulting path
    // contains them.
    const bool copied = CopyToUniqueFile(U16(source.string()), u" " + folder + u" ", out, u"tmp", true);
    // Exactly one question shows that the retry succeeded without asking again, and it must hold
    // before asked[0] is read.
    ASSERT_EQ(asked.size(), 1u);
    // The first path is the working folder and the second is the mount point of the full disk.
    EXPECT_EQ(asked[0].message, "There is not enough space on " + U8(folder) + " to run the program. " + c.megabytes +
                                    " Mbytes are required. \nPlease make more space available on " + disk.string() +
                                    " and click Retry.\nYou may also change the temporary directory in Program "
                                    "Settings.");
    EXPECT_EQ(asked[0].caption, "");
    EXPECT_EQ(asked[0].first, "Retry");
    EXPECT_EQ(asked[0].second, "Cancel");
    EXPECT_EQ(copied, c.answer == platform::ui::kIdOk);
    if (copied) {
      EXPECT_EQ(U8(out), (disk / "work" / "job_tmp1.rvp").string());
      EXPECT_EQ(testsupport::ReadFile(disk / "work" / "job_tmp1.rvp"), std::string(c.size, 'j'));
      // Removed so that the next case starts with an empty folder and gets the name job_tmp1
      // again.
      std::filesystem::remove(disk / "work" / "job_tmp1.rvp");
    } else {
      // The working folder itself stays; is_empty would throw if it were missing.
      EXPECT_TRUE(std::filesystem::is_empty(disk / "work"));
    }
  }
  // The handler refers to local variables of this test, so it must be cleared before they go out
  // of scope.
  SetTwoButtonQuestion({});
  testsupport::UnmountSmallDisk(disk);
}

}  // namespace
}  // namespace jobfile
