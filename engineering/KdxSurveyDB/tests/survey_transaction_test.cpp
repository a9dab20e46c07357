#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "db_transaction.h"
#include "survey_fixture.h"
#include "testsupport.h"

namespace kdx::testing {
namespace {

using platform::text::U16;

class SurveyTransactionTest : public SurveyFixture {
 protected:
  bool HasPoint(const char16_t* number) { return doc_.GetPointId(UPointNumber(number)) != 0; }
};

TEST_F(SurveyTransactionTest, AScopeThatThrowsLeavesNothingBehind) {
  try {
    UDBSQLiteTransaction scope(&doc_);
    AddPoint(u"1", 0, 0);
    UDBLine line(&doc_);
    line.SetStartPoint(doc_.GetPoint(u"1"));
    ASSERT_TRUE(line.Save(1));
    ASSERT_TRUE(doc_.AddLayer(u"TEMP"));
    throw std::runtime_error("import failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(HasPoint(u"1"));
  EXPECT_EQ(doc_.GetLayerId(u"TEMP"), 0u);
  Reopen();
  EXPECT_FALSE(HasPoint(u"1"));
  UDBLine cursor(&doc_);
  ASSERT_NE(cursor.Enumerate(UWRect{}, 0x500000), nullptr);
  EXPECT_EQ(cursor.Next(), 0u);
  // New objects take up the identifiers the rolled-back ones had: nothing of them remains.
  EXPECT_EQ(AddPoint(u"2", 0, 0), MakeObjectId(ObjectKind::kPoint, 1));
}

TEST_F(SurveyTransactionTest, AnAbandonedScopeUndoesOnlyItsOwnWork) {
  {
    UDBSQLiteTransaction outer(&doc_);
    AddPoint(u"kept", 0, 0);
    {
      UDBSQLiteTransaction inner(&doc_);
      AddPoint(u"dropped", 0, 0);
      inner.Abandon();
    }
  }
  Reopen();
  EXPECT_TRUE(HasPoint(u"kept"));
  EXPECT_FALSE(HasPoint(u"dropped"));
}

TEST_F(SurveyTransactionTest, NestedScopesAreSavepoints) {
  {
    UDBSQLiteTransaction outer(&doc_);
    AddPoint(u"outer", 0, 0);
    try {
      UDBSQLiteTransaction inner(&doc_);
      AddPoint(u"inner", 0, 0);
      throw std::runtime_error("inner step failed");
    } catch (const std::runtime_error&) {
    }
    {
      UDBSQLiteTransaction kept(&doc_);
      AddPoint(u"kept", 0, 0);
    }
    EXPECT_EQ(db_.TransactionDepth(), 1);
  }
  EXPECT_EQ(db_.TransactionDepth(), 0);
  Reopen();
  EXPECT_TRUE(HasPoint(u"outer"));
  EXPECT_FALSE(HasPoint(u"inner"));
  EXPECT_TRUE(HasPoint(u"kept"));
}

TEST_F(SurveyTransactionTest, ScopeCommitsAtItsEndAndBindsLate) {
  // What another process reading the file sees.
  auto committedPoints = [&] {
    sqlite3* reader = nullptr;
    EXPECT_EQ(sqlite3_open_v2(CommittedReaderUri().c_str(), &reader, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr),
              SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    int count = -1;
    if (sqlite3_prepare_v2(reader, "SELECT count(*) FROM points", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
      count = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    sqlite3_close(reader);
    return count;
  };
  EXPECT_EQ(committedPoints(), 0);
  {
    UDBSQLiteTransaction scope;
    EXPECT_FALSE(scope.active());
    scope.setSurveyDoc(&doc_);
    EXPECT_TRUE(scope.active());
    AddPoint(u"1", 0, 0);
    EXPECT_FALSE(db_.SettleFile());  // nothing is settled in the middle of a transaction
  }
  EXPECT_EQ(committedPoints(), 1);
  // The next change goes to the log again and shows in the file once it is settled anew.
  AddPoint(u"2", 0, 0);
  EXPECT_EQ(committedPoints(), 2);
  UDBSQLiteTransaction none(nullptr);
  EXPECT_FALSE(none.active());
}

// Another process cannot change the database under an open job; once the job closes it can.
TEST_F(SurveyTransactionTest, AnOpenJobHoldsItsDatabaseExclusively) {
  ASSERT_TRUE(testsupport::HaveTool("sqlite3"));
  AddPoint(u"1", 0, 0);
  const std::string file = (dir_ / "HXO.db").string();
  const auto locked = testsupport::RunTool({"sqlite3", file, "DELETE FROM points;"});
  EXPECT_NE(locked.exit_code, 0);
  EXPECT_NE(locked.output.find("locked"), std::string::npos) << locked.output;
  db_.closeDB();
  const auto count = testsupport::RunTool({"sqlite3", file, "SELECT count(*) FROM points;"});
  EXPECT_EQ(count.output, "1\n");
}

// A program killed with its job open loses nothing it committed, though commits are not synced
// one by one: what it left (the file and its write-ahead log) holds every committed point and
// nothing of a transaction still open, for sqlite3 as for SettleLeftFile, which folds the log
// into the file and leaves the file alone.
TEST_F(SurveyTransactionTest, AKilledProgramLosesNoCommit) {
  ASSERT_TRUE(testsupport::HaveTool("sqlite3"));
  db_.closeDB();
  const std::string file = (dir_ / "HXO.db").string();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    UDBSQLite db;
    USurveyDoc doc(&db);
    if (!db.openDB(DbPath())) _exit(3);
    for (int i = 0; i < 300; ++i) {
      UDBPoint point(&doc);
      point.SetName(U16("K" + std::to_string(i)));
      point.SetPosition(i, i);
      if (!point.Save(1)) _exit(4);
    }
    UDBSQLiteTransaction open(&doc);
    UDBPoint uncommitted(&doc);
    uncommitted.SetName(u"OPEN");
    if (!uncommitted.Save(1)) _exit(5);
    raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  ASSERT_TRUE(std::filesystem::exists(file + "-wal"));

  // An outside reader on a copy of what was left (it would fold the log into the file itself).
  const testsupport::TempDir copy;
  for (const char* suffix : {"", "-wal"})
    std::filesystem::copy_file(file + suffix, (copy / "HXO.db").string() + suffix);
  const auto read = testsupport::RunTool(
      {"sqlite3", (copy / "HXO.db").string(), "SELECT count(*), sum(number = 'OPEN') FROM points;"});
  EXPECT_EQ(read.output, "300|0\n");

  ASSERT_TRUE(UDBSQLite::SettleLeftFile(DbPath()));
  EXPECT_EQ(std::vector<std::filesystem::path>{file},
            std::vector<std::filesystem::path>(std::filesystem::directory_iterator(dir_.path()), {}));
  const auto settled = testsupport::RunTool({"sqlite3", file, "PRAGMA journal_mode; SELECT count(*) FROM points;"});
  EXPECT_EQ(settled.output, "delete\n300\n");
  EXPECT_TRUE(UDBSQLite::SettleLeftFile(DbPath())) << "nothing left to fold";
  ASSERT_TRUE(Open());
  EXPECT_TRUE(HasPoint(u"K299"));
  EXPECT_FALSE(HasPoint(u"OPEN"));
}

TEST_F(SurveyTransactionTest, CheckVersionReadsUserVersion) {
  auto setVersion = [&](const std::string& name, int version) {
    std::string file = (dir_ / name).string();
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    std::string sql = "CREATE TABLE t(x); PRAGMA user_version = " + std::to_string(version) + ";";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    return U16(file);
  };
  db_.closeDB();  // an open job holds its database exclusively
  testsupport::WriteFile(dir_ / "text.db", "this is not a database, only some text to fill a page");
  testsupport::WriteFile(dir_ / "empty.db", "");
  struct Case {
    std::u16string path;
    int expected;  // sign only
  } cases[] = {
      {DbPath(), 0},
      {U16((dir_ / "missing.db").string()), 0},
      {U16((dir_ / "empty.db").string()), 0},
      {setVersion("newer.db", UDBSQLite::kSchemaVersion + 1), 1},
      {setVersion("older.db", UDBSQLite::kSchemaVersion - 1), -1},
      {setVersion("foreign.db", 0), -1},
      {U16((dir_ / "text.db").string()), -1},
  };
  for (const Case& c : cases) {
    int result = UDBSQLite::checkVersion(c.path);
    EXPECT_EQ((result > 0) - (result < 0), c.expected) << platform::text::U8(c.path);
    UDBSQLite db;
    EXPECT_EQ(db.openDB(c.path), c.expected == 0) << platform::text::U8(c.path);
  }
}

TEST_F(SurveyTransactionTest, PurgeRemovesRowsOfVanishedObjects) {
  ObjectId point = AddPoint(u"1", 0, 0);
  UDBPoint p(&doc_);
  ASSERT_TRUE(p.Load(point));
  ASSERT_TRUE(p.SaveExtendedData(1, u"note"));
  // A row left behind by another writer.
  ASSERT_EQ(sqlite3_exec(db_.handle(), "INSERT INTO extended_data VALUES(67108999, 1, 'orphan')", nullptr, nullptr, nullptr),
            SQLITE_OK);
  std::u16string message;
  ASSERT_TRUE(db_.purge(false, message));
  EXPECT_EQ(message, u"Removed 1 unused rows");
  EXPECT_EQ(p.GetExtendedData(1), u"note");
  db_.closeDB();
  EXPECT_FALSE(db_.purge(false, message));
  EXPECT_FALSE(db_.saveSettings());
}

// sqlite3 checks a database our store filled and reads its points back; the file is kept as a
// sample for anyone who wants to look at the layout.
TEST_F(SurveyTransactionTest, OutsideToolReadsTheDatabase) {
  ASSERT_TRUE(testsupport::HaveTool("sqlite3"));
  ObjectId layer = doc_.AddLayer(u"BOUNDARY");
  ASSERT_TRUE(doc_.SetCurrentLayerId(layer, false));
  ObjectId a = AddPoint(u"101", 100.0, 200.0, 5.25);
  ObjectId b = AddPoint(u"102", 110.0, 200.0, 5.5);
  ObjectId c = AddPoint(u"103", 110.0, 210.0, std::nan(""));
  UDBLine line(&doc_);
  line.SetStartPoint(a);
  line.SetEndPoint(b);
  line.SetLayer(layer);
  ASSERT_TRUE(line.Save(1));
  UDBPolygon polygon(&doc_);
  polygon.SetLayer(layer);
  for (ObjectId p : {a, b, c}) polygon.Add(p, 0.0);
  ASSERT_TRUE(polygon.Save(1));
  ASSERT_TRUE(db_.saveSettings());
  db_.closeDB();

  std::string file = (dir_ / "HXO.db").string();
  auto check = testsupport::RunTool({"sqlite3", file, "PRAGMA integrity_check;"});
  EXPECT_EQ(check.exit_code, 0);
  EXPECT_EQ(check.output, "ok\n");
  auto points = testsupport::RunTool({"sqlite3", "-separator", ",", file,
                                      "SELECT number, x, y, ifnull(z, 'none') FROM points ORDER BY number;"});
  EXPECT_EQ(points.output, "101,100.0,200.0,5.25\n102,110.0,200.0,5.5\n103,110.0,210.0,none\n");
  auto kinds = testsupport::RunTool({"sqlite3", file,
                                     "SELECT (id >> 26) & 63, count(*) FROM points UNION ALL "
                                     "SELECT (id >> 26) & 63, count(*) FROM polylines;"});
  EXPECT_EQ(kinds.output, "1|3\n6|1\n");
  auto version = testsupport::RunTool({"sqlite3", file, "PRAGMA user_version;"});
  EXPECT_EQ(version.output, std::to_string(UDBSQLite::kSchemaVersion) + "\n");
  testsupport::SaveNamedArtifact(dir_ / "HXO.db", "survey-sample.db");
}

}  // namespace
}  // namespace kdx::testing
