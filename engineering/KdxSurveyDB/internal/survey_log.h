// Where the survey database reports what went wrong: the utility library's log.
#pragma once

#include <sqlite3.h>

namespace kdx::detail {

// Writes "KdxSurveyDB: <what>: <SQLite's message>" to the process log.
void LogSqliteError(sqlite3* db, const char* what);
void LogSurveyMessage(const char* text);

}  // namespace kdx::detail
