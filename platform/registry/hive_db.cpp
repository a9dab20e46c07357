/*
 * Keeps a tree of keys and their values in two SQLite tables and turns SQLite failures into
 * WinError codes. Open makes the file, checks or creates the tables and hands out a connection;
 * Read and Write then wrap a caller's function in a transaction. The primitives called from that
 * function run their SQL through Statement, whose failures throw SqliteFailure; Run catches it,
 * rolls back and answers an error. Row ids link the calls: the id from FindChild or CreateChild is
 * the parent or key passed to the next one.
 */
#include "hive_db.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "utf.h"

namespace platform::registry::detail {
namespace {

namespace fs = std::filesystem;

// Equals the decimal 1212238930 that kSchema writes; if only one of the two changed,
// CheckOrCreateSchema would reject every hive it had just made.
constexpr std::int64_t kApplicationId = 0x48414C52;  // "HALR"
constexpr std::int64_t kFormatVersion = 1;

// The root row takes id 1 explicitly to match kRootKeyId. The UNIQUE constraints allow one row per
// folded name under a parent, and their indexes also serve the lookups by parent and folded name.
constexpr const char* kSchema = R"sql(
CREATE TABLE reg_keys(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent INTEGER REFERENCES reg_keys(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  folded TEXT NOT NULL,
  UNIQUE(parent, folded));
CREATE TABLE reg_values(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  key_id INTEGER NOT NULL REFERENCES reg_keys(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  folded TEXT NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  UNIQUE(key_id, folded));
INSERT INTO reg_keys(id, parent, name, folded) VALUES(1, NULL, '', '');
PRAGMA application_id = 1212238930;
PRAGMA user_version = 1;
)sql";

// A failure of SQLite inside a transaction; carried to Run(), which answers it as a WinError.
struct SqliteFailure {
  int code;
};

WinError WinErrorFromSqlite(int code) {
  // The low byte of an extended code is its primary code: SQLITE_READONLY_DIRECTORY is 1544, and
  // 1544 & 0xFF is 8, SQLITE_READONLY.
  switch (code & 0xFF) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW: return kErrorSuccess;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH: return kErrorAccessDenied;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return kErrorLockViolation;
    case SQLITE_FULL: return kErrorDiskFull;
    case SQLITE_NOMEM: return kErrorNotEnoughMemory;
    case SQLITE_CANTOPEN: return kErrorCantOpen;
    case SQLITE_TOOBIG: return kErrorInvalidParameter;
    case SQLITE_IOERR:
      // Telling reads from writes needs the whole extended code, so a plain SQLITE_IOERR counts as
      // a write failure.
      return (code == SQLITE_IOERR_READ || code == SQLITE_IOERR_SHORT_READ) ? kErrorCantRead
                                                                            : kErrorCantWrite;
    default: return kErrorBadDb;  // NOTADB, CORRUPT, SCHEMA, CONSTRAINT and the unexpected
  }
}

// A prepared statement; every failure throws SqliteFailure.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    const int rc = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
    // The destructor does not run when a constructor throws, but nothing leaks: SQLite leaves the
    // statement null when preparing fails.
    if (rc != SQLITE_OK) throw SqliteFailure{sqlite3_extended_errcode(db)};
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int index, std::int64_t value) {
    Check(sqlite3_bind_int64(stmt_, index, value));
    return *this;
  }
  Statement& Bind(int index, std::u16string_view text) {
    const std::string utf8 = text::Utf16ToUtf8(text);
    // SQLITE_TRANSIENT makes SQLite copy the bytes now, since `utf8` is gone before the statement
    // is stepped.
    Check(sqlite3_bind_text(stmt_, index, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT));
    return *this;
  }
  Statement& BindBlob(int index, const std::uint8_t* data, std::uint32_t size) {
    // A null pointer would bind NULL; an empty value is a zero-length blob.
    if (size == 0)
      Check(sqlite3_bind_zeroblob(stmt_, index, 0));
    else
      Check(sqlite3_bind_blob64(stmt_, index, data, size, SQLITE_TRANSIENT));
    return *this;
  }

  // True while there is a row to read.
  bool Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw SqliteFailure{sqlite3_extended_errcode(db_)};
  }

  std::int64_t Int(int column) { return sqlite3_column_int64(stmt_, column); }
  std::u16string Text(int column) {
    // Fetch the text before its size: sqlite3_column_text may convert the column, and
    // sqlite3_column_bytes then counts the UTF-8 form.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    const int n = sqlite3_column_bytes(stmt_, column);
    return p ? text::Utf8ToUtf16(std::string_view(p, static_cast<size_t>(n))) : std::u16string();
  }
  std::vector<std::uint8_t> Blob(int column) {
    const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column));
    const int n = sqlite3_column_bytes(stmt_, column);
    // SQLite returns a null pointer for a zero-length blob, so an empty value comes back as an
    // empty vector.
    return p ? std::vector<std::uint8_t>(p, p + n) : std::vector<std::uint8_t>();
  }

 private:
  void Check(int rc) {
    if (rc != SQLITE_OK) throw SqliteFailure{rc};
  }
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

void Exec(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
    throw SqliteFailure{sqlite3_extended_errcode(db)};
}

std::int64_t QueryInt(sqlite3* db, const char* sql) {
  Statement s(db, sql);
  return s.Step() ? s.Int(0) : 0;
}

// Makes the missing folders of `folder` with `mode`.
WinError MakeFolders(const fs::path& folder, mode_t mode) {
  if (folder.empty()) return kErrorSuccess;
  struct stat st {};
  if (stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? kErrorSuccess : kErrorPathNotFound;
  // Parents come first: with only /a present, /a/b/c recurses up to /a, then makes /a/b and
  // finally /a/b/c.
  if (folder.has_parent_path() && folder.parent_path() != folder) {
    if (WinError err = MakeFolders(folder.parent_path(), mode)) return err;
  }
  // EEXIST means another process made the folder after the stat above.
  if (mkdir(folder.c_str(), mode) != 0 && errno != EEXIST) return WinErrorFromErrno(errno);
  return kErrorSuccess;
}

// Checks that an opened database is a hive, making the hive's tables in an empty one.
void CheckOrCreateSchema(sqlite3* db, bool read_only) {
  // Reading the header is what finds a file that is not a database at all.
  const std::int64_t tables = QueryInt(db, "SELECT count(*) FROM sqlite_schema");
  if (tables == 0) {
    // Open turns this code into kErrorFileNotFound.
    if (read_only) throw SqliteFailure{SQLITE_READONLY};
    Exec(db, "BEGIN IMMEDIATE");
    try {
      // Another process may have made the tables while this one waited for the lock.
      if (QueryInt(db, "SELECT count(*) FROM sqlite_schema") == 0) Exec(db, kSchema);
      Exec(db, "COMMIT");
    } catch (const SqliteFailure&) {
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }
  // The order matters: the last query can only be prepared once reg_keys is known to exist.
  if (QueryInt(db, "PRAGMA application_id") != kApplicationId ||
      QueryInt(db, "PRAGMA user_version") != kFormatVersion ||
      QueryInt(db,
               "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND "
               "name IN ('reg_keys', 'reg_values')") != 2 ||
      QueryInt(db, "SELECT count(*) FROM reg_keys WHERE id = 1 AND parent IS NULL") != 1)
    throw SqliteFailure{SQLITE_NOTADB};
  // Scans the database on every open, stopping at the first problem; an intact one yields the
  // single row "ok".
  Statement check(db, "PRAGMA quick_check(1)");
  if (!check.Step() || check.Text(0) != u"ok") throw SqliteFailure{SQLITE_CORRUPT};
}

}  // namespace

HiveDb::HiveDb(sqlite3* db) : db_(db), owner_pid_(getpid()) {}

// Closing a null handle does nothing, which covers an open that could not even allocate the
// connection.
HiveDb::~HiveDb() { sqlite3_close_v2(db_); }

WinError HiveDb::Open(const fs::path& file, mode_t folder_mode, mode_t file_mode,
                      std::unique_ptr<HiveDb>* out) {
  if (WinError err = MakeFolders(file.parent_path(), folder_mode)) return err;
  // Create the file ourselves so that it gets its mode; SQLite would use the default one.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, file_mode);
  // The empty file left here is a valid empty database, which CheckOrCreateSchema fills. O_EXCL
  // makes an existing file answer EEXIST, and that file keeps its contents and mode.
  if (fd >= 0)
    ::close(fd);
  else if (errno != EEXIST)
    return WinErrorFromErrno(errno);

  const bool read_only = ::access(file.c_str(), W_OK) != 0;
  sqlite3* raw = nullptr;
  // SQLITE_OPEN_CREATE is left out because the file already exists by now; if it vanishes in
  // between, the open fails.
  const int flags = (read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_FULLMUTEX |
                    SQLITE_OPEN_EXRESCODE;
  int rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
  std::unique_ptr<HiveDb> hive(new HiveDb(raw));  // closes `raw` on every path
  if (rc != SQLITE_OK) return WinErrorFromSqlite(rc);
  // Set before the schema check so that its BEGIN IMMEDIATE also waits for a process that is
  // creating the tables.
  sqlite3_busy_timeout(raw, kBusyTimeoutMs);
  try {
    CheckOrCreateSchema(raw, read_only);
    // SQLite keeps this setting per connection and ignores changes to it inside a transaction. The
    // cascading deletes in DeleteKey and DeleteContents depend on it.
    Exec(raw, "PRAGMA foreign_keys = ON");
  } catch (const SqliteFailure& failure) {
    // A read-only empty file is no hive yet: answer as if it were missing.
    return failure.code == SQLITE_READONLY ? kErrorFileNotFound : WinErrorFromSqlite(failure.code);
  }
  *out = std::move(hive);
  return kErrorSuccess;
}

std::unique_ptr<HiveDb> HiveDb::EmptyReadOnly() {
  sqlite3* raw = nullptr;
  sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  std::unique_ptr<HiveDb> hive(new HiveDb(raw));
  sqlite3_exec(raw, kSchema, nullptr, nullptr, nullptr);
  // Must follow the schema, which it would otherwise refuse. Later changes fail with
  // SQLITE_READONLY, which maps to kErrorAccessDenied.
  sqlite3_exec(raw, "PRAGMA query_only = ON", nullptr, nullptr, nullptr);
  return hive;
}

// `body` must not call Read or Write on the same hive, because SQLite refuses a BEGIN inside an
// open transaction.
WinError HiveDb::Run(const char* begin_sql, const std::function<WinError()>& body) {
  if (sqlite3_exec(db_, begin_sql, nullptr, nullptr, nullptr) != SQLITE_OK)
    return WinErrorFromSqlite(sqlite3_extended_errcode(db_));
  WinError result;
  try {
    result = body();
  } catch (const SqliteFailure& failure) {
    result = WinErrorFromSqlite(failure.code);
  } catch (const std::bad_alloc&) {
    result = kErrorNotEnoughMemory;
  }
  if (result == kErrorSuccess) {
    // A COMMIT can fail and leave the transaction open, for example when another process holds a
    // lock, so this case goes on to the rollback.
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) return kErrorSuccess;
    result = WinErrorFromSqlite(sqlite3_extended_errcode(db_));
  }
  // SQLite may already have rolled back by itself after errors such as a full disk; autocommit is
  // then on again and there is nothing to undo.
  if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  return result;
}

WinError HiveDb::Read(const std::function<WinError()>& body) { return Run("BEGIN", body); }

// Locking at the start avoids upgrading a read lock halfway, which can fail as busy without
// waiting when two processes try it.
WinError HiveDb::Write(const std::function<WinError()>& body) { return Run("BEGIN IMMEDIATE", body); }

bool HiveDb::KeyExists(std::int64_t id) {
  Statement s(db_, "SELECT 1 FROM reg_keys WHERE id = ?");
  return s.Bind(1, id).Step();
}

// Compares exactly, so `folded` must come from FoldName. The UNIQUE constraint means at most one
// row matches.
std::optional<std::int64_t> HiveDb::FindChild(std::int64_t parent, std::u16string_view folded) {
  Statement s(db_, "SELECT id FROM reg_keys WHERE parent = ? AND folded = ?");
  s.Bind(1, parent).Bind(2, folded);
  if (!s.Step()) return std::nullopt;
  return s.Int(0);
}

// Call FindChild first in the same write transaction: a duplicate folded name breaks the UNIQUE
// constraint and ends the transaction with kErrorBadDb.
std::int64_t HiveDb::CreateChild(std::int64_t parent, std::u16string_view name, std::u16string_view folded) {
  Statement s(db_, "INSERT INTO reg_keys(parent, name, folded) VALUES(?, ?, ?)");
  s.Bind(1, parent).Bind(2, name).Bind(3, folded).Step();
  return sqlite3_last_insert_rowid(db_);
}

std::uint32_t HiveDb::ChildCount(std::int64_t id) {
  Statement s(db_, "SELECT count(*) FROM reg_keys WHERE parent = ?");
  s.Bind(1, id).Step();
  return static_cast<std::uint32_t>(s.Int(0));
}

// With children "b" and "A", index 0 gives "A", 1 gives "b" and 2 gives nullopt. Adding or
// deleting keys between calls shifts the positions.
std::optional<std::u16string> HiveDb::ChildAt(std::int64_t parent, std::uint32_t index) {
  Statement s(db_, "SELECT name FROM reg_keys WHERE parent = ? ORDER BY folded, name LIMIT 1 OFFSET ?");
  s.Bind(1, parent).Bind(2, static_cast<std::int64_t>(index));
  if (!s.Step()) return std::nullopt;
  return s.Text(0);
}

// An unknown id deletes nothing and raises no error. Callers must keep the root out, since a hive
// without it fails the check in Open.
void HiveDb::DeleteKey(std::int64_t id) {
  Statement s(db_, "DELETE FROM reg_keys WHERE id = ?");
  s.Bind(1, id).Step();
}

void HiveDb::DeleteContents(std::int64_t id) {
  // Removes only the direct sub-keys by name of their parent; the cascade takes deeper levels. The
  // key's own values need the second statement because its row stays.
  Statement keys(db_, "DELETE FROM reg_keys WHERE parent = ?");
  keys.Bind(1, id).Step();
  Statement values(db_, "DELETE FROM reg_values WHERE key_id = ?");
  values.Bind(1, id).Step();
}

std::optional<ValueRecord> HiveDb::GetValue(std::int64_t key, std::u16string_view folded) {
  Statement s(db_, "SELECT name, type, data FROM reg_values WHERE key_id = ? AND folded = ?");
  s.Bind(1, key).Bind(2, folded);
  if (!s.Step()) return std::nullopt;
  return ValueRecord{s.Text(0), static_cast<std::uint32_t>(s.Int(1)), s.Blob(2)};
}

void HiveDb::SetValue(std::int64_t key, std::u16string_view name, std::u16string_view folded,
                      std::uint32_t type, const std::uint8_t* data, std::uint32_t size) {
  // An update in place keeps the first-written name and the value's place in the enumeration.
  Statement s(db_,
              "INSERT INTO reg_values(key_id, name, folded, type, data) VALUES(?, ?, ?, ?, ?) "
              "ON CONFLICT(key_id, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
  // Widening `type` keeps values above 0x7FFFFFFF positive in SQLite's signed integers.
  s.Bind(1, key).Bind(2, name).Bind(3, folded).Bind(4, static_cast<std::int64_t>(type)).BindBlob(5, data, size);
  s.Step();
}

bool HiveDb::DeleteValue(std::int64_t key, std::u16string_view folded) {
  Statement s(db_, "DELETE FROM reg_values WHERE key_id = ? AND folded = ?");
  s.Bind(1, key).Bind(2, folded).Step();
  return sqlite3_changes(db_) > 0;
}

std::optional<ValueRecord> HiveDb::ValueAt(std::int64_t key, std::uint32_t index) {
  // A value deleted and written again gets a new, higher id and so moves to the end.
  Statement s(db_, "SELECT name, type, data FROM reg_values WHERE key_id = ? ORDER BY id LIMIT 1 OFFSET ?");
  s.Bind(1, key).Bind(2, static_cast<std::int64_t>(index));
  if (!s.Step()) return std::nullopt;
  return ValueRecord{s.Text(0), static_cast<std::uint32_t>(s.Int(1)), s.Blob(2)};
}

KeyInfo HiveDb::Info(std::int64_t key) {
  KeyInfo info;
  Statement keys(db_, "SELECT name FROM reg_keys WHERE parent = ?");
  keys.Bind(1, key);
  while (keys.Step()) {
    ++info.sub_keys;
    // Measured after conversion because lengths are in UTF-16 units: U+1F600 counts as 2 here,
    // while SQL length() would say 1.
    info.max_sub_key_len = std::max(info.max_sub_key_len, static_cast<std::uint32_t>(keys.Text(0).size()));
  }
  // For a blob, length() gives the bytes, so the data itself need not be copied out.
  Statement values(db_, "SELECT name, length(data) FROM reg_values WHERE key_id = ?");
  values.Bind(1, key);
  while (values.Step()) {
    ++info.values;
    info.max_value_name_len = std::max(info.max_value_name_len, static_cast<std::uint32_t>(values.Text(0).size()));
    info.max_value_len = std::max(info.max_value_len, static_cast<std::uint32_t>(values.Int(1)));
  }
  return info;
}

}  // namespace platform::registry::detail
