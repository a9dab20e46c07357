/*
 * Passes the operations of several classes to the call recorder and turns the recorded number into
 * their result. Where local work follows, as in the exports, the version 3.1 upgrade and the
 * conversion to SQLite, it runs only after a non-zero answer. Some results handed back by
 * reference come from further recorded calls with a suffixed name. Snap tolerance and fix-up flags
 * live in the job database's settings, and PBX derives file names from the path that Open stored.
 * Survey codes are kept in member containers where adding a name that exists leaves the old entry
 * alone.
 */
#include "survey_calls.h"

#include <algorithm>

#include <sqlite3.h>

#include <charconv>
#include <cstdio>
#include <vector>

#include "db_sqlite.h"
#include "export_file.h"
#include "kdx_files.h"
#include "paths.h"
#include "recorder.h"
#include "internal/job_upgrade.h"
#include "internal/sqlite_statement.h"
#include "survey_doc.h"
#include "utf.h"

namespace kdx {

namespace {
CallRecorder& Rec() { return CallRecorder::Instance(); }
}  // namespace

// ---- USurveyDoc's calls out ----

bool USurveyDoc::ExportAcad(const std::u16string& path, USurveyView* view, int mode) {
  bool ok = Rec().Call("USurveyDoc::ExportAcad", {RecArg(path), RecArg(view), RecArg(mode)}, 1) != 0;
  // The file is written only when the recorded call answered non-zero, so scripting 0 leaves no
  // output behind.
  return ok && WriteExportFile(*this, path, u"DWG");
}

bool USurveyDoc::ExportV5(const std::u16string& path, USurveyView* view) {
  bool ok = Rec().Call("USurveyDoc::ExportV5", {RecArg(path), RecArg(view)}, 1) != 0;
  return ok && WriteExportFile(*this, path, u"V5");
}

void USurveyDoc::ConvertCutFilltoSurfaceModel() { Rec().Call("USurveyDoc::ConvertCutFilltoSurfaceModel", {}, 0); }

bool USurveyDoc::UpdateAttributesDisplayProperty() {
  return Rec().Call("USurveyDoc::UpdateAttributesDisplayProperty", {}, 1) != 0;
}

bool USurveyDoc::UpdatePolylinesBreaklineFlag() {
  return Rec().Call("USurveyDoc::UpdatePolylinesBreaklineFlag", {}, 1) != 0;
}

bool USurveyDoc::GetGeodeticParameters(const std::u16string& request, std::u16string& answer, int& value) {
  // The outcome, the text and the number are three separate recorded calls. The last two are made
  // even when the first answers 0, so answer and value are overwritten on failure as well.
  bool ok = Rec().Call("USurveyDoc::GetGeodeticParameters", {RecArg(request)}, 0) != 0;
  answer = Rec().CallText("USurveyDoc::GetGeodeticParameters.answer", {}, u"");
  value = static_cast<int>(Rec().Call("USurveyDoc::GetGeodeticParameters.value", {}, 0));
  return ok;
}

bool USurveyDoc::Load(PBX& config) { return Rec().Call("USurveyDoc::Load(PBX)", {RecArg(&config)}, 1) != 0; }

uint32_t USurveyDoc::GetFixUpFlags() const {
  UDBSQLite* db = GetDatabase();
  return db ? static_cast<uint32_t>(db->GetSettingInt(u"FixUpFlags", 0)) : 0;
}

void USurveyDoc::SetFixUpFlags(uint32_t flags) {
  // Without an open database the flags are dropped silently, and GetFixUpFlags goes on answering
  // 0.
  if (UDBSQLite* db = GetDatabase()) db->SetSettingInt(u"FixUpFlags", flags);
}

int USurveyDoc::GetSnapTolerance() const {
  UDBSQLite* db = GetDatabase();
  // The fallback 5 appears twice on purpose: once for a database without the setting, once for no
  // database. Keep the two equal.
  return db ? static_cast<int>(db->GetSettingInt(u"SnapTolerance", 5)) : 5;
}

void USurveyDoc::SetSnapTolerance(int pixels) {
  if (UDBSQLite* db = GetDatabase()) db->SetSettingInt(u"SnapTolerance", pixels);
}

// ---- upgraders and conversions ----

int UVersionUpgrader_V2_V3::UpgradeVersion2Job(const std::u16string& source, const std::u16string& tempFile,
                                               const std::u16string& sqliteName, std::u16string& jobPath) {
  return static_cast<int>(Rec().Call("UVersionUpgrader_V2_V3::UpgradeVersion2Job",
                                     {RecArg(source), RecArg(tempFile), RecArg(sqliteName), RecArg(jobPath), RecArg(db_)}, 1));
}

int UVersionUpgrader_V3_1_V4::UpgradeVersion31Job(const std::u16string& source, const std::u16string& sqliteName,
                                                  const std::u16string& jobDbName, const std::u16string& dataXmlName,
                                                  const std::u16string& tempFile, bool fromVersion2, std::u16string& jobPath) {
  // The && makes the result 0 or 1 whatever number was scripted, unlike UpgradeVersion2Job, which
  // returns the number itself. The archive entry is rewritten only after a non-zero answer.
  return static_cast<int>(Rec().Call("UVersionUpgrader_V3_1_V4::UpgradeVersion31Job",
                                     {RecArg(source), RecArg(sqliteName), RecArg(jobDbName), RecArg(dataXmlName),
                                      RecArg(tempFile), RecArg(fromVersion2), RecArg(jobPath)},
                                     1) != 0 &&
                          detail::RewriteArchiveJobEntry(jobPath, kCurrentJobVersion));
}

bool CMdbDatabase::ConvertToSQLite(void* progress, bool quiet) {
  if (Rec().Call("CMdbDatabase::ConvertToSQLite", {RecArg(path_), RecArg(progress), RecArg(quiet)}, 1) == 0) return false;
  std::string target = platform::paths::ToPosixPath(ChangeFileExtension(path_, u".db"));
  sqlite3* db = nullptr;
  // A failed sqlite3_open can still hand back a handle, so failure does not return here but runs
  // on to the close below.
  bool ok = sqlite3_open(target.c_str(), &db) == SQLITE_OK &&
            detail::Exec(db, "CREATE TABLE IF NOT EXISTS converted(source TEXT NOT NULL)");
  if (ok) {
    // The inner block ends the statement's lifetime before the connection is released and closed.
    detail::Statement insert(db, "INSERT INTO converted(source) VALUES(?1)");
    ok = insert.Bind(1, path_).Run();
  }
  detail::ReleaseStatements(db);
  sqlite3_close_v2(db);
  return ok;
}

// ---- attribute database ----

bool UDatabase::OpenDatabase(const std::u16string& workingFile, uint32_t tableTypes, bool create) {
  return Rec().Call("UDatabase::OpenDatabase", {RecArg(workingFile), RecArg(tableTypes), RecArg(create)}, 1) != 0;
}

void UDatabase::CloseDatabase() { Rec().Call("UDatabase::CloseDatabase", {}, 0); }

std::u16string UDatabase::GetDatabaseFileName(const std::u16string& workingFile) {
  return ChangeFileExtension(workingFile, u".db");
}

std::u16string UDatabase::GetSurveyCodeDatabaseFileName(const std::u16string& workingFile) {
  // Accepts both separators: "jobs/a.tmp" gives "jobs/SurveyCodes.db". A name without a folder
  // gives just "SurveyCodes.db".
  size_t slash = workingFile.find_last_of(u"/\\");
  return (slash == std::u16string::npos ? std::u16string() : workingFile.substr(0, slash + 1)) + u"SurveyCodes.db";
}

// ---- survey-code library ----

bool USvyCodeLib::LoadFromDB(const std::u16string& path, bool& changed) {
  bool ok = Rec().Call("USvyCodeLib::LoadFromDB", {RecArg(path), RecArg(job_)}, 1) != 0;
  changed = Rec().Call("USvyCodeLib::LoadFromDB.changed", {}, 0) != 0;
  return ok;
}

bool USvyCodeLib::UpdateDataRelatingJobLib(USurveyDoc* doc) {
  return Rec().Call("USvyCodeLib::UpdateDataRelatingJobLib", {RecArg(doc)}, 1) != 0;
}

bool USvyCodeLib::UpdateLayerData(USurveyDoc* doc) { return Rec().Call("USvyCodeLib::UpdateLayerData", {RecArg(doc)}, 0) != 0; }

bool USvyCodeLib::Save(bool a, bool b) { return Rec().Call("USvyCodeLib::Save", {RecArg(a), RecArg(b)}, 1) != 0; }

void USvyCodeLib::SetModified(bool modified) { Rec().Call("USvyCodeLib::SetModified", {RecArg(modified)}, 0); }

// ---- version-5 configuration ----

int PBX::Open(const std::u16string& path, int mode) {
  // Stored before the call and whatever it answers, because MakeFileName builds on this path. Call
  // Open first.
  path_ = path;
  // Unless scripted otherwise, opening succeeds exactly when the file exists.
  return static_cast<int>(Rec().Call("PBX::Open", {RecArg(path), RecArg(mode)}, IsFileExisting(path) ? 1 : 0));
}

std::u16string PBX::GetConfigData(int item) { return Rec().CallText("PBX::GetConfigData", {RecArg(item)}, u""); }

void PBX::MakeFileName(std::string& buffer, const std::string& extension) const {
  buffer = platform::text::U8(ChangeFileExtension(path_, platform::text::U16(extension)));
}

// Reads one line of six tab-separated fields, two texts and then four numbers. The record is
// assigned only after every check has passed, so it is unchanged on false; the line is consumed
// either way.
bool PBX::ReadPlotWinData(std::FILE* file, PBX_PLOT_WIN_DATA& record) {
  if (!file) return false;
  std::string line;
  // The last line needs no newline, and carriage returns are dropped so that Windows line ends do
  // not spoil the sixth field.
  for (int c = std::fgetc(file); c != EOF && c != '\n'; c = std::fgetc(file))
    if (c != '\r') line += static_cast<char>(c);
  std::vector<std::string> fields;
  // Empty fields are kept: "a", tab, tab, "b" gives three. An empty line or end of file gives one
  // empty field and fails the count below.
  for (size_t start = 0;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  if (fields.size() != 6) return false;
  double numbers[4] = {};
  for (int i = 0; i < 4; ++i) {
    const std::string& text = fields[static_cast<size_t>(i) + 2];
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), numbers[i]);
    // The whole field must be a number: "1.5" passes, while "1.5x", " 2" and an empty field are
    // refused. from_chars ignores the locale, so the decimal sign is always a point.
    if (error != std::errc() || end != text.data() + text.size()) return false;
  }
  record = {fields[0], fields[1], numbers[0], numbers[1], numbers[2], numbers[3]};
  return true;
}

void PBX::Close() { Rec().Call("PBX::Close", {}, 0); }

// ---- survey codes ----

int UDatabase::AddSurveyCodeData(const SurveyCodeList& codes) {
  int count = 0;
  // emplace keeps an existing entry, so only names that were new are counted.
  for (const auto& [name, data] : codes) count += codes_.emplace(name, data).second ? 1 : 0;
  return count;
}

int UDatabase::DeleteSurveyCodeData(const SurveyCodeList& codes) {
  int count = 0;
  for (const auto& entry : codes) count += static_cast<int>(codes_.erase(entry.first));
  return count;
}

bool USvyCodeLib::HasCode(const std::u16string& name) const {
  return std::any_of(codes_.begin(), codes_.end(), [&](const USvyCode& c) { return c.name == name; });
}

int USvyCodeLib::AddSurveyCodeData(const SurveyCodeList& codes, SurveyCodeList& added) {
  // The result list is emptied before codes is read, so the two must be different lists.
  added.clear();
  for (const auto& [name, data] : codes) {
    // Also catches repeats within codes, as the first one is already in codes_ by then. Adding A,
    // A and B to a library that has B reports just A and returns 1.
    if (HasCode(name)) continue;
    codes_.push_back(USvyCode{name, data.m_strDescription, data.m_strLayer, data.m_nType});
    added.emplace_back(name, data);
  }
  return static_cast<int>(added.size());
}

int USvyCodeLib::DeleteSurveyCodeData(const SurveyCodeList& codes, SurveyCodeList& deleted, int) {
  deleted.clear();
  for (const auto& entry : codes) {
    auto it = std::find_if(codes_.begin(), codes_.end(), [&](const USvyCode& c) { return c.name == entry.first; });
    if (it == codes_.end()) continue;
    // Copied before the erase, which invalidates the iterator. The caller gets the library's own
    // data, not what it passed in; names that are not found are skipped.
    deleted.emplace_back(it->name, USvyCodeData{it->description, it->layer, it->type});
    codes_.erase(it);
  }
  return static_cast<int>(deleted.size());
}

}  // namespace kdx
