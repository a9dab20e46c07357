// The job database "HXO.db": one SQLite file beside a job's working file that holds the job's
// survey data (see internal/survey_schema.cpp for its tables).
//
// A UDBSQLite is a connection: openDB opens (or creates) the file, closeDB closes it. Job-wide
// settings (current layer, next point number, ...) are kept in memory while the job is open and
// written to the table `settings` by saveSettings. Every change goes through transactions
// (UDBSQLiteTransaction, db_transaction.h); nested scopes become savepoints.
//
// An open job holds its database exclusively. The file is a private working copy (the job's
// save makes the user's data durable), so its commits go to a write-ahead log that is not synced
// at each commit: a killed program loses nothing committed, and a power loss can lose only the
// last commits, never the file. Before the file is copied, SettleFile puts every commit into the
// file itself and makes it a plain rollback-journal database again; closing does the same. So
// every copy and every file at rest is one whole database that any reader can open.
#pragma once

#include <cstdint>
#include <map>
#include <string>

struct sqlite3;

namespace kdx {

class UDBSQLite {
 public:
  // The schema version this library writes, kept in `PRAGMA user_version`.
  static constexpr int kSchemaVersion = 4;

  UDBSQLite() = default;
  ~UDBSQLite();  // closes
  UDBSQLite(const UDBSQLite&) = delete;
  UDBSQLite& operator=(const UDBSQLite&) = delete;

  // Whether the database at `path` can be used by this program: 0 usable (also a missing file,
  // which openDB creates), negative for an obsolete interim format (a user_version below
  // kSchemaVersion, or a file that is not one of our databases), positive when a newer program
  // wrote it (user_version above kSchemaVersion).
  static int checkVersion(const std::u16string& path);

  // Opens the database at `path`, creating the file and its tables when missing; reads the
  // settings. False (and closed) when the file cannot be opened or checkVersion refuses it.
  bool openDB(const std::u16string& path);
  // Copies every commit from the write-ahead log into the database file, syncs it, removes the
  // log and leaves the file in rollback-journal form, so that a copy of the file alone is the
  // whole database; the next transaction goes back to the log. False when the database is not
  // open, a transaction is open, or SQLite refused (the file alone may then lack the latest
  // commits).
  bool SettleFile();
  // Folds what a killed program left beside the database file at `path` (a write-ahead log and
  // its index, a hot rollback journal) into that file and leaves the file alone, as a plain
  // rollback-journal database. True when nothing is left beside it, also when there was nothing
  // to fold; false when the file could not be opened or folded (the log is then kept).
  static bool SettleLeftFile(const std::u16string& path);
  // Writes the settings held in memory into the database, in one transaction; false on failure.
  bool saveSettings();
  // Removes rows that belong to no object any more (vertices, extended data, links) and, with
  // `compact`, gives free pages back to the file system (VACUUM). `message` receives a short
  // summary. False when the database is not open or a step failed (nothing is then changed).
  bool purge(bool compact, std::u16string& message);
  // Closes the connection, leaving the file settled (see SettleFile); a transaction still open
  // is rolled back. Safe when not open.
  void closeDB();
  // Replaces the whole content of this database with that of `source` (SQLite's online backup)
  // and reads its settings again. False when either is not open, a transaction is open on
  // either, or the copy failed (this database is then as it was).
  bool CopyFrom(const UDBSQLite& source);

  bool isOpen() const { return db_ != nullptr; }
  const std::u16string& path() const { return path_; }
  sqlite3* handle() const { return db_; }

  // Job-wide settings by name, kept in memory until saveSettings.
  std::u16string GetSetting(const std::u16string& name, const std::u16string& fallback = {}) const;
  void SetSetting(const std::u16string& name, const std::u16string& value);
  int64_t GetSettingInt(const std::u16string& name, int64_t fallback) const;
  void SetSettingInt(const std::u16string& name, int64_t value);

  // Transaction nesting, used by UDBSQLiteTransaction: Begin opens the outermost transaction
  // (BEGIN IMMEDIATE) or a savepoint inside it; End commits (or releases) the innermost one, or
  // rolls it back when `commit` is false. False when SQLite refused.
  bool BeginTransaction();
  bool EndTransaction(bool commit);
  int TransactionDepth() const { return depth_; }

 private:
  sqlite3* db_ = nullptr;
  std::u16string path_;
  std::map<std::u16string, std::u16string> settings_;
  int depth_ = 0;
  bool settled_ = false;  // in rollback-journal form until the next transaction
};

}  // namespace kdx
