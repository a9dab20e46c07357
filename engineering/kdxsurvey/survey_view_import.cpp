// What the survey view does with files dropped on the main window: pictures go into the job's
// pictures, survey text files become points, exchange and drawing files go to their importers.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "db_transaction.h"
#include "image_container.h"
#include "paths.h"
#include "point_entry.h"
#include "qvs_log.h"
#include "recorder.h"
#include "survey1_options.h"
#include "survey_doc.h"
#include "survey_view.h"
#include "udocument.h"
#include "utf.h"

namespace kdx {

namespace {

// The whole file, or nothing when it cannot be read.
bool ReadWholeFile(const std::u16string& path, std::string& bytes) {
  // O_CLOEXEC keeps the descriptor out of programs this process may start, and O_NOCTTY keeps a
  // dropped terminal device from becoming the controlling terminal.
  const int fd = ::open(platform::paths::ToPosixPath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  char buffer[65536];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A failed read and the end of the file both leave the loop, so the descriptor is closed on
    // either way out. After a failure the bytes already read stay in the string; callers must go
    // by the result and not by the content.
    if (n < 0) ok = false;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return ok;
}

// Answers the extension with its dot and in lower case, so that ImportDroppedFile can compare it
// directly: "C:\jobs\SITE.PTS" gives ".pts". A name without a dot gives an empty string.
std::u16string LowerExtension(const std::u16string& path) {
  const std::size_t slash = path.find_last_of(u"/\\");
  const std::size_t dot = path.rfind(u'.');
  // A dot before the last separator belongs to a folder, so "jobs.v2/readme" has no extension.
  if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) return {};
  std::u16string ext = path.substr(dot);
  // Letters outside A to Z are left alone, which is enough for the extensions compared here.
  for (char16_t& c : ext)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return ext;
}

std::u16string FileName(const std::u16string& path) {
  const std::size_t slash = path.find_last_of(u"/\\");
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// One point of a survey text file: "number, easting, northing[, height[, code]]", the fields
// separated by commas, tabs or blanks. False for a line that is no point (a heading, a comment).
bool ParsePointLine(const std::string& line, UPointEntryDataObject& point) {
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false;
  // Quotes are dropped but protect the separators between them, so a code such as "OAK TREE" stays
  // one field.
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && (c == ',' || c == '\t' || c == ' ' || c == ';' || c == '\r')) {
      // A comma or semicolon ends a field even when it is empty, which keeps later fields in their
      // places, while a run of blanks adds nothing. "12,100.5,200.25,,TREE" gives five fields with
      // an empty fourth: the point has no height from the file but keeps its code. Counting '\r'
      // as a separator takes the line end of Windows files off the last field.
      if (!field.empty() || c == ',' || c == ';') fields.push_back(field);
      field.clear();
    } else {
      field += c;
    }
  }
  if (!field.empty()) fields.push_back(field);
  if (fields.size() < 3 || fields[0].empty()) return false;
  // The text must be a number to its very end: "12.5" passes, "12.5m" does not. This is what turns
  // away a heading such as "Number,Easting,Northing", whose second field is no number.
  const auto number = [](const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end && *end == '\0';
  };
  // A failure here can leave the point half filled; the caller drops it when the result is false.
  if (!number(fields[1], point.x) || !number(fields[2], point.y)) return false;
  double height = 0.0;
  // A height that is missing or is no number does not reject the line; the point then keeps the
  // height it was constructed with.
  if (fields.size() > 3 && number(fields[3], height)) point.height = height;
  if (fields.size() > 4) point.code = platform::text::U16(fields[4]);
  point.number = UPointNumber(platform::text::U16(fields[0]));
  return true;
}

}  // namespace

// Answers the number of points stored, 0 when no line holds a point, and -1 without a survey
// document or a readable file. ImportDroppedFile therefore tests for more than 0 and not for
// nonzero.
int USurveyView::ImportPointTextFile(const std::u16string& path) {
  USurveyDoc* survey = GetSurveyDocument();
  std::string bytes;
  if (!survey || !ReadWholeFile(path, bytes)) {
    QvsLogPrintf(u"Survey view: the text file %s cannot be read", path.c_str());
    return -1;
  }
  std::vector<UPointEntryDataObject> points;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    // The last line may lack its '\n'. It then ends at the size of the text, and the next start
    // lies one past that, which ends the loop.
    if (end == std::string::npos) end = bytes.size();
    UPointEntryDataObject point;
    if (ParsePointLine(bytes.substr(start, end - start), point)) points.push_back(std::move(point));
    start = end + 1;
  }
  const int stored = points.empty() ? 0 : survey->ImportPointFromDataObjects(this, points, false, false, false, false, false);
  // The document is marked and the view refreshed only when something was stored, so a file
  // without points leaves the job unmodified.
  if (stored > 0) {
    if (kdxutils::UDocument* doc = GetDocument()) doc->SetModified(1);
    OnUpdate(nullptr, 0, nullptr);
  }
  QvsLogPrintf(u"Survey view: %d points imported from %s", stored, path.c_str());
  return stored;
}

bool USurveyView::ImportPicture(const std::u16string& path) {
  kdxutils::UDocument* doc = GetDocument();
  UImageContainer* pictures = doc ? doc->GetImageContainer() : nullptr;
  std::string bytes;
  // The container is tested before the file is read, so nothing is loaded when there is nowhere to
  // put it.
  if (!pictures || !ReadWholeFile(path, bytes)) return false;
  pictures->AddImage(FileName(path), std::move(bytes));
  doc->SetModified(1);
  return true;
}

bool USurveyView::ImportDroppedFile(const std::u16string& path) {
  USurveyDoc* survey = GetSurveyDocument();
  if (!survey) return false;
  const std::u16string ext = LowerExtension(path);
  // Point files leave before the transaction below is opened and skip the shared ending, because
  // ImportPointTextFile marks the document and refreshes the view itself.
  if (ext == u".pts") return ImportPointTextFile(path) > 0;
  bool imported = false;
  {
    // The enclosing block ends the transaction object's life before the document is marked and the
    // view is refreshed.
    UDBSQLiteTransaction transaction(survey);
    int count = 0;
    if (ext == u".kqz") {
      imported = USurvey1Options::ImportOrtecUniqueFile(survey, path, this, count, false);
    } else if (ext == u".dwg" || ext == u".dxf") {
      // The format name is passed without its dot: ".dxf" becomes "dxf".
      std::u16string file = path;
      imported = ImportAutoCAD(ext.substr(1), u"CL2", survey, this, file, &count, nullptr, 0.0, 0.0, false, 0);
    } else if (ext == u".rvd" || ext == u".rkj") {
      ImportTervikJob(path, this, 0);
      imported = true;
    } else if (ext == u".xml") {
      imported = ImportHcXMLFileAsExchange(path, survey, this, 0) != 0;
    } else if (ext == u".hxl") {
      imported = ImportFromHXOExchangeFormat(survey, this, path, u"", false) != 0;
    } else {
      // Design files and PDF drawings go to their importers of the libraries.
      imported = CallRecorder::Instance().Call("USurveyView::ImportDroppedFile", {RecArg(path)}, 1) != 0;
    }
  }
  if (imported) {
    if (kdxutils::UDocument* doc = GetDocument()) doc->SetModified(1);
    OnUpdate(nullptr, 0, nullptr);
  }
  return imported;
}

}  // namespace kdx
