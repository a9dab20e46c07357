/*
 * Keeps one SQLite job database open, with its settings mirrored in a map that reaches the table
 * only through saveSettings. openDB tests the file with checkVersion, enters write-ahead logging,
 * completes the schema and loads the settings; closeDB rolls back what is pending and returns the
 * file to a rollback journal. Transactions nest by depth_: the outermost is a real transaction,
 * the inner ones are savepoints. settled_ records that SettleFile has taken the file out of log
 * mode, which the next outermost BeginTransaction enters again.
 */
#include "db_sqlite.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "paths.h"
#include "internal/sqlite_statement.h"
#include "internal/survey_log.h"
#include "internal/survey_schema.h"
#include "utf.h"

namespace kdx {

namespace {

constexpr int kBusyTimeoutMs = 10000;

// Every id that names an object, for the purge of rows left behind.
constexpr const char* kAllObjectIds =
    "(SELECT id FROM layers UNION ALL SELECT id FROM points UNION ALL SELECT id FROM lines "
    "UNION ALL SELECT id FROM arcs UNION ALL SELECT id FROM circles UNION ALL SELECT id FROM texts "
    "UNION ALL SELECT id FROM polylines UNION ALL SELECT id FROM alignments)";

std::string SystemPath(const std::u16string& path) { return platform::paths::ToPosixPath(path); }

// user_version of an open database, or nullopt-like -1 when the file is not a database.
int ReadUserVersion(sqlite3* db) {
  detail::Statement stmt(db, "PRAGMA user_version");
  if (!stmt.Step()) return -1;
  return static_cast<int>(stmt.Int(0));
}

bool IsEmptyDatabase(sqlite3* db) {
  detail::Statement stmt(db, "SELECT count(*) FROM sqlite_master");
  return stmt.Step() && stmt.Int(0) == 0;
}

bool SetJournalMode(sqlite3* db, const char* sql, std::u16string_view mode) {
  detail::Statement stmt(db, sql);
  return stmt.Step() && stmt.Text(0) == mode;
}

// Commits are appended to the write-ahead log, which is synced only when it is copied into the
// file (a checkpoint), not at each commit.
bool EnterWriteAheadLog(sqlite3* db) {
  return SetJournalMode(db, "PRAGMA journal_mode=WAL", u"wal") && detail::Exec(db, "PRAGMA synchronous=NORMAL");
}

// The log is copied into the file, synced and removed; the file is a rollback-journal database
// again, with every commit synced.
bool LeaveWriteAheadLog(sqlite3* db) {
  return SetJournalMode(db, "PRAGMA journal_mode=DELETE", u"delete") && detail::Exec(db, "PRAGMA synchronous=FULL");
}

// lstat does not follow links, so a symbolic link counts as existing even when its target is gone.
bool Exists(const std::string& file) {
  struct stat st {};
  return ::lstat(file.c_str(), &st) == 0;
}

}  // namespace

UDBSQLite::~UDBSQLite() { closeDB(); }

// Answers 0 when openDB may go on, 1 when the schema is newer than this code knows, and -1
// otherwise: an unreadable file, an older version, missing tables, or version 0 with content.
int UDBSQLite::checkVersion(const std::u16string& path) {
  std::string file = SystemPath(path);
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return 0;  // openDB creates it
  sqlite3* db = nullptr;
  int result = -1;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    int version = ReadUserVersion(db);
    if (version > kSchemaVersion) {
      result = 1;
    } else if (version == kSchemaVersion) {
      result = detail::HasSurveySchema(db) ? 0 : -1;
    } else if (version == 0 && IsEmptyDatabase(db)) {
      result = 0;  // an empty file: openDB lays the tables out
    }
  }
  detail::ReleaseStatements(db);
  sqlite3_close_v2(db);
  return result;
}

bool UDBSQLite::openDB(const std::u16string& path) {
  // The current database is closed before the new path is tested, so a refused path leaves nothing
  // open.
  closeDB();
  if (checkVersion(path) != 0) {
    detail::LogSurveyMessage("openDB: the job database is of another version");
    return false;
  }
  std::string file = SystemPath(path);
  if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    detail::LogSqliteError(db_, "openDB");
    detail::ReleaseStatements(db_);
    sqlite3_close_v2(db_);
    db_ = nullptr;
    return false;
  }
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  // Held exclusively, the log needs no shared-memory index beside the file.
  detail::Exec(db_, "PRAGMA locking_mode=EXCLUSIVE");
  // The exclusive lock has to be set before the first access in log mode, or the index file would
  // be made after all. Without the log the open still succeeds.
  if (!EnterWriteAheadLog(db_)) detail::LogSurveyMessage("openDB: the job database works without its write-ahead log");
  settled_ = false;
  // Tables are created only when the schema is missing; the other two steps run at each open, in
  // this order, and the first failure closes the database.
  if ((!detail::HasSurveySchema(db_) && !detail::CreateSurveySchema(db_)) || !detail::EnsureAnnotationSchema(db_) ||
      !detail::UpgradeSurveySchema(db_)) {
    closeDB();
    return false;
  }
  path_ = path;
  settings_.clear();
  detail::Statement stmt(db_, "SELECT name, value FROM settings");
  while (stmt.Step()) settings_[stmt.Text(0)] = stmt.Text(1);
  return true;
}

// The journal mode cannot change inside a transaction, so an open one is refused. The connection
// stays open afterwards.
bool UDBSQLite::SettleFile() {
  if (!db_ || depth_ != 0) return false;
  if (!LeaveWriteAheadLog(db_)) {
    detail::LogSqliteError(db_, "SettleFile");
    return false;
  }
  settled_ = true;
  return true;
}

bool UDBSQLite::SettleLeftFile(const std::u16string& path) {
  const std::string file = SystemPath(path);
  if (!Exists(file + "-wal") && !Exists(file + "-shm") && !Exists(file + "-journal")) return true;
  sqlite3* db = nullptr;
  // Without the create flag a missing main file fails here instead of being made empty beside its
  // leftover log.
  bool ok = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
  if (ok) {
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // Reading reads the log back, or rolls a hot journal back; leaving the log's mode copies the
    // log into the file and removes it.
    detail::Statement read(db, "SELECT count(*) FROM sqlite_master");
    ok = read.Step();
  }
  ok = ok && LeaveWriteAheadLog(db);
  if (!ok) detail::LogSqliteError(db, "SettleLeftFile");
  detail::ReleaseStatements(db);
  // The close stands first so that it runs even after a failure. In that case the side files stay,
  // since they may still hold commits.
  ok = sqlite3_close_v2(db) == SQLITE_OK && ok;
  if (!ok) return false;
  // What may be left holds nothing now: a journal that was not hot, the index of a log that is
  // gone.
  ::unlink((file + "-journal").c_str());
  ::unlink((file + "-shm").c_str());
  return !Exists(file + "-wal");
}

// Replaces the whole content of this database with that of the source; both must be open and
// outside a transaction.
bool UDBSQLite::CopyFrom(const UDBSQLite& source) {
  if (!db_ || !source.db_ || depth_ != 0 || source.depth_ != 0 || &source == this) return false;
  sqlite3_backup* backup = sqlite3_backup_init(db_, "main", source.db_, "main");
  if (!backup) {
    detail::LogSqliteError(db_, "CopyFrom");
    return false;
  }
  const int stepped = sqlite3_backup_step(backup, -1);
  // finish comes first because it must always release the backup. It does not report a busy or
  // locked step, so the step's own result is checked too.
  const bool copied = sqlite3_backup_finish(backup) == SQLITE_OK && stepped == SQLITE_DONE;
  if (!copied) {
    detail::LogSqliteError(db_, "CopyFrom");
    return false;
  }
  // The settings table was replaced with the rest, so the map is read again and unsaved changes in
  // it are lost.
  settings_.clear();
  detail::Statement stmt(db_, "SELECT name, value FROM settings");
  while (stmt.Step()) settings_[stmt.Text(0)] = stmt.Text(1);
  return true;
}

bool UDBSQLite::saveSettings() {
  if (!db_ || !BeginTransaction()) return false;
  detail::Statement stmt(db_, "INSERT OR REPLACE INTO settings(name, value) VALUES(?1, ?2)");
  bool ok = stmt.ok();
  for (const auto& [name, value] : settings_) {
    if (!ok) break;
    stmt.Reset();
    ok = stmt.Bind(1, name).Bind(2, value).Run();
  }
  // One failed row rolls back all of them. Rows whose name is not in the map are left alone.
  return EndTransaction(ok) && ok;
}

bool UDBSQLite::purge(bool compact, std::u16string& message) {
  if (!db_ || !BeginTransaction()) return false;
  const std::string tail = std::string(" NOT IN ") + kAllObjectIds;
  const std::string steps[] = {
      "DELETE FROM vertices WHERE owner NOT IN (SELECT id FROM polylines)",
      "DELETE FROM alignment_hips WHERE owner NOT IN (SELECT id FROM alignments)",
      "DELETE FROM point_symbols WHERE id NOT IN (SELECT id FROM points)",
      "DELETE FROM extended_data WHERE object_id" + tail,
      "DELETE FROM links WHERE object_id" + tail + " OR linked_id" + tail,
  };
  int removed = 0;
  bool ok = true;
  for (const std::string& sql : steps) {
    detail::Statement stmt(db_, sql);
    ok = stmt.Run();
    if (!ok) break;
    // sqlite3_changes covers only the latest statement, so it is added up after each step: 3
    // vertices and 2 links give "Removed 5 unused rows".
    removed += sqlite3_changes(db_);
  }
  if (!EndTransaction(ok) || !ok) return false;
  // VACUUM cannot run inside a transaction, so it is skipped when the caller holds one. If it
  // fails, the deletions are already committed.
  if (compact && depth_ == 0 && !detail::Exec(db_, "VACUUM")) return false;
  message = platform::text::U16("Removed " + std::to_string(removed) + " unused rows");
  return true;
}

void UDBSQLite::closeDB() {
  if (!db_) return;
  // A single ROLLBACK ends the outer transaction together with all its savepoints, and must
  // precede the change of journal mode below.
  if (depth_ > 0) detail::Exec(db_, "ROLLBACK");
  depth_ = 0;
  if (!settled_ && !LeaveWriteAheadLog(db_)) detail::LogSqliteError(db_, "closeDB");
  settled_ = false;
  detail::ReleaseStatements(db_);
  sqlite3_close_v2(db_);
  db_ = nullptr;
  path_.clear();
  settings_.clear();
}

std::u16string UDBSQLite::GetSetting(const std::u16string& name, const std::u16string& fallback) const {
  auto it = settings_.find(name);
  return it == settings_.end() ? fallback : it->second;
}

void UDBSQLite::SetSetting(const std::u16string& name, const std::u16string& value) { settings_[name] = value; }

int64_t UDBSQLite::GetSettingInt(const std::u16string& name, int64_t fallback) const {
  std::string text = platform::text::U8(GetSetting(name));
  if (text.empty()) return fallback;
  try {
    size_t used = 0;
    int64_t value = std::stoll(text, &used);
    // stoll stops at the first character that is no digit: "12" uses 2 of 2 and gives 12, "12mm"
    // uses 2 of 4 and gives the fallback. Overflow throws and ends there too.
    return used == text.size() ? value : fallback;
  } catch (const std::exception&) {
    return fallback;
  }
}

void UDBSQLite::SetSettingInt(const std::u16string& name, int64_t value) {
  SetSetting(name, platform::text::U16(std::to_string(value)));
}

bool UDBSQLite::BeginTransaction() {
  if (!db_) return false;
  if (depth_ == 0 && settled_) {
    // This has to happen before BEGIN. A failure is only logged, and the transaction then runs in
    // the mode the file has.
    if (!EnterWriteAheadLog(db_)) detail::LogSqliteError(db_, "BeginTransaction");
    settled_ = false;
  }
  // IMMEDIATE takes the write lock now, so waiting for another writer happens here and not at the
  // first write.
  std::string sql = depth_ == 0 ? std::string("BEGIN IMMEDIATE") : "SAVEPOINT s" + std::to_string(depth_);
  if (!detail::Statement(db_, sql).Run()) return false;
  ++depth_;
  return true;
}

// True only when the work was committed or released; a requested rollback also answers false.
bool UDBSQLite::EndTransaction(bool commit) {
  if (!db_ || depth_ == 0) return false;
  // Lowered first so that the name matches the one BeginTransaction used: a savepoint opened at
  // depth 1 is s1, and depth 2 becomes 1 again here.
  --depth_;
  if (depth_ == 0) {
    if (commit && detail::Statement(db_, "COMMIT").Run()) return true;
    if (commit) detail::LogSurveyMessage("the transaction could not be committed and was rolled back");
    detail::Exec(db_, "ROLLBACK");
    return false;
  }
  std::string name = "s" + std::to_string(depth_);
  if (commit) return detail::Statement(db_, "RELEASE " + name).Run();
  // ROLLBACK TO undoes the changes but keeps the savepoint on the stack; RELEASE takes it off.
  detail::Exec(db_, ("ROLLBACK TO " + name + "; RELEASE " + name).c_str());
  return false;
}

}  // namespace kdx
