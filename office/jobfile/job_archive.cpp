/*
 * Packs a job into one zip archive and reads such archives back. The parts of a job are told apart
 * purely by entry name: project name plus extension, fixed names, or a marker prefix.
 * IsReservedEntryName holds these rules for both directions: packing renames an attachment that
 * would clash with them, and ExtractAttachments skips the entries they cover. A reader gets the
 * project name it needs by passing the names from ListArchiveEntries to FindProjectName.
 */
#include "job_archive.h"

#include <algorithm>
#include <map>
#include <set>

#include "unzipper.h"
#include "zip_files.h"
#include "qvs_fs_path.h"
#include "qvs_string.h"
#include "zipper.h"

namespace jobfile {
namespace {

using qvs_fs::PathEqualsNoCase;
using qvs_fs::PathStartsWithNoCase;

// The length test comes first, because the subtraction would wrap around for a text shorter than
// the tail.
bool EndsWithNoCase(std::u16string_view text, std::u16string_view tail) {
  return text.size() >= tail.size() && PathEqualsNoCase(text.substr(text.size() - tail.size()), tail);
}

std::u16string_view FileName(std::u16string_view path) {
  const size_t slash = path.find_last_of(u"/\\");
  return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

// Includes the dot. Only the last path component is searched, so "v1.2/plan" has no extension.
std::u16string_view Extension(std::u16string_view path) {
  const std::u16string_view name = FileName(path);
  const size_t dot = name.rfind(u'.');
  return dot == std::u16string_view::npos ? std::u16string_view() : name.substr(dot);
}

// "title (n)ext" for the first n that is neither reserved nor taken.
std::u16string FreeEntryName(std::u16string_view name, std::u16string_view project,
                             const std::set<std::u16string>& taken) {
  const std::u16string_view ext = Extension(name);
  const std::u16string_view title = name.substr(0, name.size() - ext.size());
  // A second "plan.pdf" becomes "plan (1).pdf", then "plan (2).pdf". `taken` holds lower-case
  // names, so the candidate is lowered before the lookup.
  for (int n = 1;; ++n) {
    std::u16string candidate = std::u16string(title) + u" (";
    for (char c : std::to_string(n)) candidate += static_cast<char16_t>(c);
    candidate += u")";
    candidate += ext;
    if (!IsReservedEntryName(candidate, project) && !taken.count(qvs_text::QvsToLower(candidate))) return candidate;
  }
}

}  // namespace

bool IsJobFileExtension(std::u16string_view extension) {
  for (std::u16string_view known : {u".kdx11", u".kdxd", u".kdxx", u".rvp"})
    if (PathEqualsNoCase(extension, known)) return true;
  return false;
}

// Packing and extraction must agree on this list. A name reserved only when extracting would make
// an attachment of that name disappear on reading; one reserved only when packing would bring a
// part of the job out as an attachment.
bool IsReservedEntryName(std::u16string_view name, std::u16string_view project) {
  const std::u16string p(project);
  for (std::u16string_view ext : {u".kdx11", u".kdxi", u".prv", u".db", u".mdb", u".kdxd"})
    if (PathEqualsNoCase(name, p + std::u16string(ext))) return true;
  return PathEqualsNoCase(name, kJobDatabaseName) || PathEqualsNoCase(name, kDataXmlName) ||
         PathStartsWithNoCase(name, kRoadFileMarker) || PathStartsWithNoCase(name, kSurveyCodeMarker);
}

bool PackJobArchive(const JobArchiveContent& c, std::u16string_view archive) {
  // Checked before the archive is opened, so a refused call does not touch the output path.
  if (c.project_name.empty() || c.job_file.empty() || c.road_files.size() != c.road_names.size()) return false;
  CZipper zip;
  if (!zip.OpenArchive(archive, u"")) return false;
  // Everything is gathered first and then deflated in parallel, written in this order.
  std::vector<ZipItem> items;
  std::set<std::u16string> taken;
  // A missing optional file is left out silently. A required one is queued without that check,
  // which leaves it to AddFiles to report on it.
  auto add = [&](const std::u16string& source, const std::u16string& entry, bool required) {
    if (!required && !FileExists(source)) return;
    items.push_back({source, entry});
    taken.insert(qvs_text::QvsToLower(entry));
  };
  // FindProjectName takes the first fitting name, so the job entry is queued ahead of attachments,
  // which may carry the same extension.
  add(c.job_file, c.project_name + std::u16string(kJobEntryExtension), true);
  for (const std::u16string& file : c.main_files) add(file, c.project_name + std::u16string(Extension(file)), false);
  for (const ZipItem& item : c.attachments) {
    std::u16string entry = item.entry_name.empty() ? std::u16string(FileName(item.file_path)) : item.entry_name;
    // The main entries are already in `taken`, so an attachment is checked against them as well as
    // against earlier attachments, without regard to case.
    if (IsReservedEntryName(entry, c.project_name) || taken.count(qvs_text::QvsToLower(entry)))
      entry = FreeEntryName(entry, c.project_name, taken);
    add(item.file_path, entry, true);
  }
  // Entries are numbered by position in the list, so a missing second file leaves the numbers 1
  // and 3, and the others keep theirs.
  for (size_t k = 0; k < c.road_files.size(); ++k) {
    std::u16string entry = std::u16string(kRoadFileMarker);
    for (char ch : std::to_string(k + 1)) entry += static_cast<char16_t>(ch);
    add(c.road_files[k], entry + u"-" + c.road_names[k], false);
  }
  if (!c.survey_code_db.empty())
    add(c.survey_code_db, std::u16string(kSurveyCodeMarker) + u"1-" + c.survey_code_entry, false);
  if (!c.job_db.empty()) add(c.job_db, c.job_db_entry, false);
  const std::vector<bool> added = zip.AddFiles(items);
  const bool ok = std::all_of(added.begin(), added.end(), [](bool b) { return b; });
  // Closed even after a failed entry; keeping the two results apart stops the final && from
  // skipping this call.
  const bool closed = zip.CloseArchive();
  return ok && closed;
}

bool ListArchiveEntries(std::u16string_view archive, std::vector<std::u16string>& names) {
  names.clear();
  std::vector<uint64_t> sizes;
  CUnzipper unzip;
  // Opened only to tell an unreadable archive from one without entries, then closed again before
  // the listing goes back to it by path.
  if (!unzip.OpenArchive(archive)) return false;
  unzip.CloseArchive();
  ListEntriesWithSizes(archive, names, sizes);
  return true;
}

// The name must be longer than the extension, so a project name found here is never empty, and
// entries inside folders are ignored. An empty result means that no job entry exists.
std::u16string FindProjectName(const std::vector<std::u16string>& names) {
  for (const std::u16string& name : names) {
    if (name.size() > kJobEntryExtension.size() && EndsWithNoCase(name, kJobEntryExtension) &&
        name.find_first_of(u"\\/") == std::u16string::npos)
      return name.substr(0, name.size() - kJobEntryExtension.size());
  }
  return {};
}

bool ExtractNamedEntry(std::u16string_view archive, std::u16string_view entry, std::u16string_view target) {
  CUnzipper unzip;
  if (!unzip.OpenArchive(archive)) return false;
  const bool ok = unzip.SelectEntryByName(entry) && unzip.ExtractEntryToFile(target);
  unzip.CloseArchive();
  return ok;
}

size_t ExtractAttachments(std::u16string_view archive, std::u16string_view folder, std::u16string_view project,
                          std::vector<ZipItem>& items) {
  items.clear();
  CUnzipper unzip;
  if (!unzip.OpenArchive(archive)) return 0;
  // One walk over the directory, each entry extracted where the walk stands.
  ZipEntryInfo info;
  // One counter for each bare file name, starting at 0 and handed to MakeUniqueFileName for the
  // whole walk. Entries "a/x.pdf" and "b/x.pdf" share a counter, since both are written as x.pdf
  // in one folder.
  std::map<std::u16string, unsigned> nextNumber;
  for (bool more = unzip.SelectFirstEntry(); more; more = unzip.SelectNextEntry()) {
    if (!unzip.ReadEntryInfo(info) || info.is_folder) continue;
    if (IsReservedEntryName(info.name, project)) continue;
    // Only the file name is used on disk, so an entry can never leave the folder.
    const std::u16string_view name = FileName(info.name);
    // An entry name ending in a slash has an empty file name, and the two dot names would mean
    // folders.
    if (name.empty() || name == u"." || name == u"..") continue;
    std::u16string path;
    if (!MakeUniqueFileName(folder, name, path, &nextNumber[std::u16string(name)])) continue;
    // An entry that cannot be extracted is passed over and the walk continues. The item keeps both
    // the path on disk and the full entry name, which differ when the entry lay in a folder or its
    // file was renumbered.
    if (unzip.ExtractEntryToFile(path)) items.push_back({path, info.name});
  }
  unzip.CloseArchive();
  return items.size();
}

}  // namespace jobfile
