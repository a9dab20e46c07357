/*
 * Takes entries of a job archive back out to disk. Companions and road files are read through one
 * opened CUnzipper, selected by name or met on a walk over the directory. The survey-code database
 * and the preview are instead picked from the list ListArchiveEntries gives, and ExtractNamedEntry
 * then extracts the chosen name. Marked entries pass through MarkedName first, and an entry it
 * turns down is not extracted. Nothing is kept between calls.
 */
#include "job_archive_extract.h"

#include <map>

#include "job_archive.h"
#include "qvs_fs_path.h"
#include "qvs_string.h"
#include "unzipper.h"
#include "zip_files.h"

namespace jobfile {
namespace {

using qvs_fs::PathEqualsNoCase;
using qvs_fs::PathStartsWithNoCase;

// The result is a view into `path`, so it must not outlive the string behind it.
std::u16string_view FileName(std::u16string_view path) {
  const size_t slash = path.find_last_of(u"/\\");
  return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

// The name after a marker's "n-" ("$HXO3RD$2-Main.rd" gives "Main.rd"); empty when the entry
// lies in a folder or the name is not a plain file name.
std::u16string_view MarkedName(std::u16string_view entry, std::u16string_view marker) {
  if (entry.find_first_of(u"/\\") != std::u16string_view::npos) return {};
  // The first dash after the marker ends the number, so later dashes stay in the name:
  // "$HXO3RD$2-A-1.rd" gives "A-1.rd".
  const size_t dash = entry.find(u'-', marker.size());
  if (dash == std::u16string_view::npos) return {};
  const std::u16string_view name = entry.substr(dash + 1);
  // Joined to a folder, "." and ".." would mean the folder itself or its parent, not a file in it.
  if (name.empty() || name == u"." || name == u"..") return {};
  return name;
}

std::u16string WithExtension(std::u16string_view path, std::u16string_view ext) {
  const std::u16string_view name = FileName(path);
  const size_t dot = name.rfind(u'.');
  // The dot is looked for in the file name alone, then counted back into the whole path: for
  // "/w/job.tmp" the cut is 10 - 7 + 3 = 6, leaving "/w/job". A leading dot belongs to the name,
  // so "/w/.tmp" only gets the extension appended.
  const size_t cut = dot == std::u16string_view::npos || dot == 0 ? path.size() : path.size() - name.size() + dot;
  return std::u16string(path.substr(0, cut)) + std::u16string(ext);
}

std::u16string Join(std::u16string_view folder, std::u16string_view name) {
  std::u16string path(folder);
  // An empty folder gets no slash, which would turn a relative name into one at the root.
  if (!path.empty() && path.back() != u'/' && path.back() != u'\\') path += u'/';
  return path + std::u16string(name);
}

}  // namespace

std::vector<std::u16string> ExtractJobCompanions(std::u16string_view archive, std::u16string_view project,
                                                 std::u16string_view working) {
  std::vector<std::u16string> written;
  CUnzipper unzip;
  if (!unzip.OpenArchive(archive)) return written;
  for (std::u16string_view ext : {u".kdxi", u".db", u".mdb", u".kdxd"}) {
    const std::u16string entry = std::u16string(project) + std::u16string(ext);
    const std::u16string target = WithExtension(working, ext);
    // A companion that is missing or fails to extract is left out of the result and does not stop
    // the others.
    if (unzip.SelectEntryByName(entry) && unzip.ExtractEntryToFile(target)) written.push_back(target);
  }
  unzip.CloseArchive();
  return written;
}

std::u16string ExtractSurveyCodeDatabase(std::u16string_view archive, std::u16string_view folder,
                                         std::u16string_view name) {
  std::vector<std::u16string> names;
  if (!ListArchiveEntries(archive, names)) return {};
  for (const std::u16string& entry : names) {
    if (!PathStartsWithNoCase(entry, kSurveyCodeMarker) || MarkedName(entry, kSurveyCodeMarker).empty()) continue;
    const std::u16string_view entryName = FileName(entry);
    const bool older = entryName.size() > 4 && PathEqualsNoCase(entryName.substr(entryName.size() - 4), u".mdb");
    // The file takes the caller's name, not the entry's: with "SurveyCodes.db", an entry
    // "$CSVYCODES$1-Codes.mdb" is written as "SurveyCodes.mdb".
    const std::u16string target = older ? WithExtension(Join(folder, name), u".mdb") : Join(folder, name);
    // The first usable entry decides; when its extraction fails, later ones are not tried.
    return ExtractNamedEntry(archive, entry, target) ? target : std::u16string();
  }
  return {};
}

void ExtractRoadFiles(std::u16string_view archive, std::u16string_view folder, std::vector<ZipItem>& items) {
  items.clear();
  CUnzipper unzip;
  if (!unzip.OpenArchive(archive)) return;
  // One walk over the directory, each road entry extracted where the walk stands.
  ZipEntryInfo info;
  std::map<std::u16string, unsigned> nextNumber;
  for (bool more = unzip.SelectFirstEntry(); more; more = unzip.SelectNextEntry()) {
    if (!unzip.ReadEntryInfo(info) || info.is_folder || !PathStartsWithNoCase(info.name, kRoadFileMarker)) continue;
    const std::u16string_view name = MarkedName(info.name, kRoadFileMarker);
    std::u16string path;
    // Each distinct name has its own counter, which starts at zero and lasts for this walk. `name`
    // is a view into info.name, so it is valid only until the next entry is read.
    if (name.empty() || !MakeUniqueFileName(folder, name, path, &nextNumber[std::u16string(name)])) continue;
    // The full entry name is kept because AllRoadFilesExtracted matches on it; an entry that
    // failed has no item and is noticed there.
    if (unzip.ExtractEntryToFile(path)) items.push_back({path, info.name});
  }
  unzip.CloseArchive();
}

std::u16string RoadFileNameOf(std::u16string_view entry) {
  if (!PathStartsWithNoCase(entry, kRoadFileMarker)) return {};
  return std::u16string(MarkedName(entry, kRoadFileMarker));
}

bool AllRoadFilesExtracted(const std::vector<std::u16string>& names, const std::vector<ZipItem>& items) {
  // The first item of each entry name (case ignored) is the one that counts.
  std::map<std::u16string, const ZipItem*> byName;
  // The map holds pointers into `items`, which must stay unchanged while it is used.
  for (const ZipItem& item : items) byName.emplace(qvs_text::QvsToLower(item.entry_name), &item);
  for (const std::u16string& entry : names) {
    if (!PathStartsWithNoCase(entry, kRoadFileMarker)) continue;
    const auto match = byName.find(qvs_text::QvsToLower(entry));
    if (match == byName.end() || !FileExists(match->second->file_path)) return false;
  }
  return true;
}

bool ExtractArchivePreviewFile(std::u16string_view archive, std::u16string_view target) {
  std::vector<std::u16string> names;
  if (!ListArchiveEntries(archive, names)) return false;
  for (const std::u16string& entry : names) {
    // The length is tested first because size() - 4 would wrap around on a shorter name.
    if (entry.size() <= 4 || entry.find_first_of(u"/\\") != std::u16string::npos ||
        !PathEqualsNoCase(std::u16string_view(entry).substr(entry.size() - 4), u".prv"))
      continue;
    return ExtractNamedEntry(archive, entry, target);
  }
  return false;
}

}  // namespace jobfile
