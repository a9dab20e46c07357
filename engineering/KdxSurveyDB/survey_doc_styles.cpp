/*
 * Translates between a style's name and its number in the styles table, always within one list, so
 * an entry of another list never matches.
 */
#include "db_sqlite.h"
#include "internal/sqlite_statement.h"
#include "survey_doc.h"

namespace kdx {

using detail::Statement;

// Gives -1 for an unknown or empty name.
int USurveyDoc::GetStyleNumber(StyleList list, const std::u16string& name) const {
  UDBSQLite* db = GetDatabase();
  if (!db || name.empty()) return -1;
  Statement stmt(db->handle(), "SELECT number FROM styles WHERE list = ?1 AND name = ?2");
  stmt.Bind(1, static_cast<int64_t>(list)).Bind(2, name);
  return stmt.Step() ? static_cast<int>(stmt.Int(0)) : -1;
}

// An empty name means no such number or no database.
std::u16string USurveyDoc::GetStyleName(StyleList list, int number) const {
  UDBSQLite* db = GetDatabase();
  if (!db) return {};
  Statement stmt(db->handle(), "SELECT name FROM styles WHERE list = ?1 AND number = ?2");
  stmt.Bind(1, static_cast<int64_t>(list)).Bind(2, int64_t{number});
  return stmt.Step() ? stmt.Text(0) : std::u16string();
}

}  // namespace kdx
