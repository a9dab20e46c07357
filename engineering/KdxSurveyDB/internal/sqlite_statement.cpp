/*
 * Wraps SQLite prepared statements and keeps them in a process-wide cache, by connection and then
 * SQL text, under one mutex. The constructor borrows an idle statement or prepares one; the
 * destructor hands it back, or finalizes it when it was not cached. A failed bind or step is
 * remembered in failed_, so chained Bind calls need no checks: Step and Run then return false
 * until Reset clears it.
 */
#include "sqlite_statement.h"

#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

#include "survey_log.h"

namespace kdx::detail {

namespace {

struct CachedStatement {
  sqlite3_stmt* stmt = nullptr;
  bool busy = false;
};

std::mutex g_cacheLock;
std::map<sqlite3*, std::unordered_map<std::string, CachedStatement>> g_cache;

}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  if (!db) return;
  std::lock_guard lock(g_cacheLock);
  CachedStatement& cached = g_cache[db][std::string(sql)];
  // A busy entry is in use by another live Statement with the same text, such as an outer loop.
  // Sharing it would disturb that one's rows, so this one prepares its own, which stays out of the
  // cache.
  if (cached.stmt && !cached.busy) {
    stmt_ = cached.stmt;
    cached.busy = cached_ = true;
    return;
  }
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK) {
    LogSqliteError(db, "prepare");
    stmt_ = nullptr;
    return;
  }
  if (!cached.stmt) {
    cached.stmt = stmt_;
    cached.busy = cached_ = true;
  }
}

Statement::~Statement() {
  if (!cached_) {
    sqlite3_finalize(stmt_);
    return;
  }
  // Rewinding and unbinding come before busy is cleared, since another Statement may borrow the
  // entry from then on.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  std::lock_guard lock(g_cacheLock);
  for (auto& [sql, cached] : g_cache[db_]) {
    if (cached.stmt == stmt_) {
      cached.busy = false;
      break;
    }
  }
}

// SQLite does not close a connection fully while it has unfinalized statements. No Statement
// borrowed from this cache may still be alive here, because its pointer would dangle.
void ReleaseStatements(sqlite3* db) {
  std::lock_guard lock(g_cacheLock);
  auto it = g_cache.find(db);
  if (it == g_cache.end()) return;
  for (auto& [sql, cached] : it->second) sqlite3_finalize(cached.stmt);
  g_cache.erase(it);
}

Statement& Statement::Bind(int index, int64_t value) {
  if (stmt_ && sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) failed_ = true;
  return *this;
}

Statement& Statement::Bind(int index, double value) {
  if (!stmt_) return *this;
  int rc = std::isnan(value) ? sqlite3_bind_null(stmt_, index) : sqlite3_bind_double(stmt_, index, value);
  if (rc != SQLITE_OK) failed_ = true;
  return *this;
}

Statement& Statement::Bind(int index, std::u16string_view text) {
  // The length is in bytes, two for each UTF-16 unit. SQLITE_TRANSIENT makes SQLite copy the text,
  // so the view need not outlive the call.
  if (stmt_ && sqlite3_bind_text16(stmt_, index, text.data(), static_cast<int>(text.size() * 2),
                                   SQLITE_TRANSIENT) != SQLITE_OK)
    failed_ = true;
  return *this;
}

Statement& Statement::BindNull(int index) {
  if (stmt_ && sqlite3_bind_null(stmt_, index) != SQLITE_OK) failed_ = true;
  return *this;
}

// False means the end of the rows or an error; Run tells the two apart through failed_.
bool Statement::Step() {
  if (!stmt_ || failed_) return false;
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) {
    LogSqliteError(db_, "step");
    failed_ = true;
  }
  return false;
}

bool Statement::Run() {
  while (Step()) {
  }
  return stmt_ && !failed_;
}

void Statement::Reset() {
  if (!stmt_) return;
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  failed_ = false;
}

int64_t Statement::Int(int column) const { return sqlite3_column_int64(stmt_, column); }

double Statement::Real(int column) const {
  if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::nan("");
  return sqlite3_column_double(stmt_, column);
}

std::u16string Statement::Text(int column) const {
  auto* text = static_cast<const char16_t*>(sqlite3_column_text16(stmt_, column));
  if (!text) return {};
  return std::u16string(text, static_cast<size_t>(sqlite3_column_bytes16(stmt_, column)) / 2);
}

bool Statement::IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

bool Exec(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  LogSqliteError(db, sql);
  sqlite3_free(message);
  return false;
}

}  // namespace kdx::detail
