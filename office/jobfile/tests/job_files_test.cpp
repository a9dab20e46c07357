// Working names, backup paths and the safe replacement of a job file.
#include <gtest/gtest.h>

#include <string>

#include "files.h"
#include "job_files.h"
#include "testsupport.h"
#include "utf.h"

namespace jobfile {
namespace {

using platform::text::U16;
using platform::text::U8;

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
  std::u16string out;
  ASSERT_TRUE(CopyToUniqueFile(u"/jobs/job.kdx11", folder, out, u"tmp", false));
  EXPECT_EQ(U8(out), (dir / "job_tmp1.kdx11").string());
  testsupport::WriteFile(dir / "job_tmp1.kdx11", "held");
  auto held = platform::files::OpenFile((dir / "job_tmp1.kdx11").string(), platform::files::kGenericRead,
                                        platform::files::kShareRead, platform::files::Disposition::kOpenExisting);
  ASSERT_TRUE(held);
  ASSERT_TRUE(CopyToUniqueFile(u"/jobs/job.kdx11", folder, out, u"tmp", false));
  EXPECT_EQ(U8(out), (dir / "job_tmp2.kdx11").string());
  EXPECT_EQ(testsupport::ReadFile(dir / "job_tmp1.kdx11"), "held");
  EXPECT_FALSE(CopyToUniqueFile(u"/jobs/job.kdx11", u"  ", out, u"tmp", false));
}

TEST(JobFilesTest, BackupPathAndSafeReplacement) {
  testsupport::TempDir dir;
  EXPECT_EQ(GetBackupFilePath(u"/my.jobs/Road.rvp"), u"/my.jobs/BACKUP/Road.rvp.bak");
  testsupport::WriteFile(dir / "job.rvp", "old");
  testsupport::WriteFile(dir / "new.rvp", "new");
  const std::u16string backup = U16((dir / "BACKUP" / "job.rvp.bak").string());
  ASSERT_TRUE(ReplaceFileSafely(U16((dir / "new.rvp").string()), U16((dir / "job.rvp").string()), backup));
  EXPECT_EQ(testsupport::ReadFile(dir / "job.rvp"), "new");
  EXPECT_EQ(testsupport::ReadFile(dir / "BACKUP" / "job.rvp.bak"), "old");
  // A missing replacement changes nothing.
  EXPECT_FALSE(ReplaceFileSafely(U16((dir / "missing").string()), U16((dir / "job.rvp").string()), backup));
  EXPECT_EQ(testsupport::ReadFile(dir / "job.rvp"), "new");
}

}  // namespace
}  // namespace jobfile
