/*
 * Gives the survey database's messages a common prefix and hands them to the utility library's
 * log.
 */
#include "survey_log.h"

#include "qvs_log.h"

namespace kdx::detail {

void LogSqliteError(sqlite3* db, const char* what) {
  QvsLogPrintfA("KdxSurveyDB: %s: %s\n", what, db ? sqlite3_errmsg(db) : "no database");
}

void LogSurveyMessage(const char* text) { QvsLogPrintfA("KdxSurveyDB: %s\n", text); }

}  // namespace kdx::detail
