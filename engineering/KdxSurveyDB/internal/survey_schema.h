// The tables of the job database (private to the survey database).
#pragma once

struct sqlite3;

namespace kdx::detail {

// Creates the tables of an empty database and sets its user_version; false on failure.
bool CreateSurveySchema(sqlite3* db);
// True when the database holds our tables (so a user_version of 0 marks a foreign file).
bool HasSurveySchema(sqlite3* db);
// Adds the annotation tables to a database that lacks them; false on failure.
bool EnsureAnnotationSchema(sqlite3* db);
// Brings a database of this version written by earlier builds up to date: text styles get their
// colour (7 where none was stored), and dimensions stored under kind 8 move to kind 10 with
// everything that names them. One transaction; false (nothing changed) on failure.
bool UpgradeSurveySchema(sqlite3* db);

}  // namespace kdx::detail
