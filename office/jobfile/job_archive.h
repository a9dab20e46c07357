// The job archive: packing a job's working files into one zip archive and taking it apart again.
// Entry order: P.kdx11, the other main files (P + their extension), the attachments, the road
// separate files ("$HXO3RD$" n "-" name), the survey-code database ("$CSVYCODES$1-" name) and
// the job database, where P is the project name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "zip_item.h"

namespace jobfile {

inline constexpr std::u16string_view kJobEntryExtension = u".kdx11";
inline constexpr std::u16string_view kJobDatabaseName = u"HXO.db";
inline constexpr std::u16string_view kRoadFileMarker = u"$HXO3RD$";
inline constexpr std::u16string_view kSurveyCodeMarker = u"$CSVYCODES$";
inline constexpr std::u16string_view kDataXmlName = u"HalcyraOfficeData.xml";

struct JobArchiveContent {
  std::u16string project_name;
  std::u16string job_file;                 // the working compound file, stored as P.kdx11
  std::vector<std::u16string> main_files;  // companions, each stored as P + its own extension
  std::vector<ZipItem> attachments;
  std::vector<std::u16string> road_files;
  std::vector<std::u16string> road_names;  // same length as road_files
  std::u16string survey_code_db;           // may be empty
  std::u16string survey_code_entry;
  std::u16string job_db;                   // may be empty
  std::u16string job_db_entry;
};

// True for ".kdx11", ".kdxd", ".kdxx" and ".rvp", compared without regard to case.
bool IsJobFileExtension(std::u16string_view extension);

// The names a job archive of project P reserves for its own entries (compared without case).
bool IsReservedEntryName(std::u16string_view name, std::u16string_view project);

// Writes the archive at `archive`. Every listed source that exists must go in: the pack fails
// when the job entry or any existing source cannot be added. An attachment whose entry name is
// reserved (or already used) is stored as "title (n)ext" instead, so it never replaces a job entry.
bool PackJobArchive(const JobArchiveContent& content, std::u16string_view archive);

// File entry names in archive order (folders skipped); false when the archive cannot be read.
bool ListArchiveEntries(std::u16string_view archive, std::vector<std::u16string>& names);

// The project name: the first root entry ending in ".kdx11", without that extension; empty when
// the archive has none.
std::u16string FindProjectName(const std::vector<std::u16string>& names);

// Extracts the entry of exactly that name (case ignored) to `target`; false when missing or failed.
bool ExtractNamedEntry(std::u16string_view archive, std::u16string_view entry, std::u16string_view target);

// Extracts every entry that is not one of the job's own into `folder` under its file title with
// " ( i )" before the extension, and lists them (path on disk, entry name). Returns the count.
size_t ExtractAttachments(std::u16string_view archive, std::u16string_view folder, std::u16string_view project,
                          std::vector<ZipItem>& items);

}  // namespace jobfile
