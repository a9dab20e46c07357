// A prepared SQLite statement with bound parameters (private to the survey database).
//
// Prepared statements are kept per connection and SQL text and reused (reset and unbound after
// each use); a statement whose text is already in use further up the stack gets a fresh one.
// ReleaseStatements must run before the connection closes.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace kdx::detail {

class Statement {
 public:
  // Prepares `sql` on `db`; ok() is false when that failed (the reason is in the log).
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return stmt_ != nullptr; }

  // Parameters count from 1, as SQLite counts them.
  Statement& Bind(int index, int64_t value);
  Statement& Bind(int index, double value);
  Statement& Bind(int index, std::u16string_view text);
  Statement& BindNull(int index);

  // One step: true while a row is available.
  bool Step();
  // Runs the statement to its end; true when it finished without error.
  bool Run();
  void Reset();

  int64_t Int(int column) const;
  double Real(int column) const;  // NULL reads as a quiet NaN
  std::u16string Text(int column) const;
  bool IsNull(int column) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  bool cached_ = false;
  bool failed_ = false;
};

// Finalizes the statements kept for `db`.
void ReleaseStatements(sqlite3* db);

// Runs SQL text without parameters (schema and transaction control only); true on success.
bool Exec(sqlite3* db, const char* sql);

}  // namespace kdx::detail
