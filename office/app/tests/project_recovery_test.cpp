// The recovery scan over left-over working folders, and the archive a recovered job is packed into.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "db_objects.h"
#include "db_sqlite.h"
#include "project_recovery.h"
#include "survey_doc.h"
#include "testsupport.h"
#include "utf.h"

namespace office {
namespace {

namespace fs = std::filesystem;
using platform::text::U16;
using platform::text::U8;

TEST(ProjectRecovery, OnlyWorkingFoldersThatNameTheirJobAreOffered) {
  testsupport::TempDir dir;
  const fs::path t = dir.path();
  // Each folder gets an "HXO.db", so one missing from the result was left out for its name, its
  // "ProjectName.txt" or the open list, not for want of a database.
  const auto folder = [&](const std::string& name, const char* projectName) {
    fs::create_directories(t / name);
    testsupport::WriteFile(t / name / "HXO.db", "db");
    if (projectName) testsupport::WriteFile(t / name / "ProjectName.txt", projectName);
  };
  folder("$HXOsite_1", "/jobs/site.rvp\nsecond line\n");
  // The expected name ends at ".kdxx", so the carriage return of a CRLF line must go as well as
  // the line feed.
  folder("$HXOroad_2", "/jobs/road.kdxx\r\n");
  folder("$HXOempty_1", "\n/jobs/late.rvp\n");  // an empty first line names nothing
  folder("$HXOnone_1", nullptr);                // no "ProjectName.txt"
  folder("$HXOopen_1", "/jobs/open.rvp");       // a job open in this run
  folder("plain", "/jobs/plain.rvp");           // not a working folder
  folder("$hxolower_1", "/jobs/lower.rvp");      // the mark is compared with case
  testsupport::WriteFile(t / "$HXOfile", "/jobs/file.rvp");  // a file, not a folder
  // The link leads to a folder that qualifies; following it would offer the site job twice and
  // make three records.
  fs::create_directory_symlink(t / "$HXOsite_1", t / "$HXOlink_1");

  std::vector<ProjectFileRecovery> records(1);  // emptied first
  // The open folder is passed with a trailing slash, so the match must not depend on how the path
  // ends.
  ScanRecoverableProjects(U16(t.string()), {U16((t / "$HXOopen_1").string()) + u"/"}, records);
  ASSERT_EQ(records.size(), 2u);
  // Road comes before site although it was made second: the records are sorted, not in order of
  // creation.
  EXPECT_EQ(U8(records[0].projectName), "/jobs/road.kdxx");
  EXPECT_EQ(U8(records[0].workingPath), (t / "$HXOroad_2").string());
  EXPECT_EQ(U8(records[1].projectName), "/jobs/site.rvp");
  struct stat st {};
  ASSERT_EQ(::stat((t / "$HXOsite_1" / "ProjectName.txt").c_str(), &st), 0);
  // The time is that of "ProjectName.txt", in whole seconds.
  EXPECT_EQ(records[1].lastSaved, st.st_mtime);
  EXPECT_TRUE(records[1].lastSavedText.empty());
  // A folder that does not exist does not count as empty; the same path does once it has been
  // created.
  EXPECT_TRUE(IsFolderEmpty(U16((t / "nothing").string())) == false);
  fs::create_directory(t / "nothing");
  EXPECT_TRUE(IsFolderEmpty(U16((t / "nothing").string())));
}

TEST(ProjectRecovery, LastSavedTextHasTheDialogsForm) {
  // 5 March 2015, 13:04:05 local time.
  std::tm when{};
  // Years count from 1900 and months from 0, so 115 and 2 give March 2015.
  when.tm_year = 115;
  when.tm_mon = 2;
  when.tm_mday = 5;
  when.tm_hour = 13;
  when.tm_min = 4;
  when.tm_sec = 5;
  // A negative value lets mktime work out whether daylight saving applies. The weekday is left
  // unset, since mktime ignores it on input.
  when.tm_isdst = -1;
  EXPECT_EQ(U8(FormatLastSaved(std::mktime(&when))), "Thursday, 05-Mar-2015,01:04:05 PM");
}

TEST(ProjectRecovery, EntryNamesDropTheWorkingCopysMark) {
  const struct {
    const char* file;
    const char* entry;
  } cases[] = {{"site_tmp1.kdx11", "site.kdx11"}, {"JOB_tmp12", "JOB.kdx6"},     {"HXO.db", "HXO.db"},
               {"a_tmp1.rvp", "a_tmp1.rvp"},      {"ab_tmp1.rvp", "ab.rvp"},       {"_tmpx.db", "_tmpx.db"}};
  // Two characters before "_tmp" are enough for the mark to be dropped ("ab_tmp1.rvp"), while one
  // or none keeps the name whole. A marked name without an extension gets ".kdx6".
  for (const auto& c : cases) EXPECT_EQ(U8(RecoveryEntryName(U16(c.file))), c.entry) << c.file;
}

TEST(ProjectRecovery, PackedArchiveHoldsTheJobsFilesUnderTheirNames) {
  testsupport::TempDir dir;
  const fs::path work = dir.path() / "$HXOsite_1";
  fs::create_directories(work);
  testsupport::WriteFile(work / "site_tmp1.kdx11", "storage");
  // This is not a real database, yet its bytes must arrive in the archive unchanged.
  testsupport::WriteFile(work / "HXO.db", "database");
  testsupport::WriteFile(work / "ProjectName.txt", "/jobs/site.rvp");
  testsupport::WriteFile(work / "lock.ldb", "lock");
  testsupport::WriteFile(work / "KEEP.LDB", "kept: the rule compares with case");
  const fs::path target = dir.path() / "out" / "site.rvp";
  fs::create_directories(target.parent_path());
  // The target already exists, so packing has to replace it rather than refuse.
  testsupport::WriteFile(target, "old");
  ASSERT_TRUE(PackRecoveryFolder(U16(work.string()), U16(target.string())));
  // Python's zipfile reads the archive independently of the packing code, and sorting makes the
  // result independent of entry order.
  const auto listing = testsupport::RunTool(
      {"/usr/bin/python3", "-c",
       "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1])\nprint(' '.join(sorted(n+'='+z.read(n).decode() "
       "for n in z.namelist())))",
       target.string()});
  ASSERT_EQ(listing.exit_code, 0) << listing.output;
  EXPECT_EQ(listing.output, "HXO.db=database KEEP.LDB=kept: the rule compares with case site.kdx11=storage\n");
  // A target that cannot be written leaves nothing and says so.
  EXPECT_FALSE(PackRecoveryFolder(U16(work.string()), U16((dir.path() / "missing" / "x.rvp").string())));
  // Neither the successful pack nor the failed one removes the working files.
  EXPECT_TRUE(fs::exists(work / "HXO.db"));
}

// A run killed with its job open leaves the job database with its write-ahead log beside it: the
// recovered archive carries every committed point in "HXO.db" itself and no log of it.
TEST(ProjectRecovery, TheDatabaseOfAKilledRunIsPackedWithItsLastCommits) {
  testsupport::TempDir dir;
  const fs::path work = dir.path() / "$HXOsite_1";
  fs::create_directories(work);
  testsupport::WriteFile(work / "site_tmp1.kdx11", "storage");
  testsupport::WriteFile(work / "ProjectName.txt", "/jobs/site.rvp");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The document points to the database and each point to the document, so they are declared in
    // that order.
    kdx::UDBSQLite db;
    kdx::USurveyDoc doc(&db);
    // _exit skips the exit handlers and stdio buffers inherited from the test process. The codes 3
    // and 4 tell the failed step, appearing in the raw wait status as 768 and 1024.
    if (!db.openDB(U16((work / "HXO.db").string()))) _exit(3);
    for (int i = 0; i < 50; ++i) {
      kdx::UDBPoint point(&doc);
      point.SetName(U16("R" + std::to_string(i)));
      // The second coordinate is twice the first, so the y values add up to 2 * (0 + ... + 49) =
      // 2450, while x would give only 1225.
      point.SetPosition(i, 2 * i);
      if (!point.Save(1)) _exit(4);
    }
    // SIGKILL cannot be caught, so no destructor runs and the database is never closed, which
    // could fold the log into it and delete it.
    raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  // Without a log left behind, the checks below would prove nothing about recovering commits from
  // it.
  ASSERT_TRUE(fs::exists(work / "HXO.db-wal"));

  const fs::path target = dir.path() / "site.rvp";
  ASSERT_TRUE(PackRecoveryFolder(U16(work.string()), U16(target.string())));
  const fs::path out = dir.path() / "out";
  fs::create_directories(out);
  const auto unzip = testsupport::RunTool({"unzip", "-o", target.string(), "-d", out.string()});
  ASSERT_EQ(unzip.exit_code, 0) << unzip.output;
  std::vector<std::string> names;
  // Directory iteration has no fixed order, hence the sort before comparing.
  for (const auto& entry : fs::directory_iterator(out)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"HXO.db", "site.kdx11"}));
  const auto read = testsupport::RunTool(
      {"sqlite3", (out / "HXO.db").string(), "PRAGMA journal_mode; SELECT count(*), sum(y) FROM points;"});
  // "delete" shows that the packed database is no longer in write-ahead mode, so it opens complete
  // without a log beside it.
  EXPECT_EQ(read.output, "delete\n50|2450.0\n");
}

}  // namespace
}  // namespace office
