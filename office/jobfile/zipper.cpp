/*
 * Builds zip archives from files and folders. OpenArchive sets the root folder that relative
 * sources start from and resets the counters; the add functions turn sources into a disk path and
 * a stored name, and WriteEntries passes them to the parallel writer and sums its counts.
 * AddFolder collects the whole tree before it writes. CloseArchive completes the archive and
 * reports whether that worked; reopening and destruction also close, but drop that result.
 */
#include "zipper.h"

#include <vector>

#include "parallel_pack.h"
#include "utf.h"
#include "zip_adapt.h"
#include "zip_os.h"
#include "paths.h"
#include "qvs_fs_path.h"

namespace jobfile {

using qvs_fs::IsPathSeparator;
using qvs_fs::MakeAbsolutePath;
using qvs_fs::IsAbsolutePath;
using qvs_fs::FileNameOf;
using qvs_fs::FolderOf;
using qvs_fs::JoinPath;
using qvs_fs::WithTrailingSeparator;
using qvs_fs::PathStartsWithNoCase;
namespace {

// The separator is part of the test, so a name such as "..a" does not match.
bool BeginsWithParentStep(std::u16string_view path) {
  return path.size() >= 3 && path[0] == u'.' && path[1] == u'.' && IsPathSeparator(path[2]);
}

// Repeated prefixes go too: "././a" becomes "a", while ".a" is kept because no separator follows
// the dot.
std::u16string_view WithoutDotPrefix(std::u16string_view path) {
  while (path.size() >= 2 && path[0] == u'.' && IsPathSeparator(path[1])) path.remove_prefix(2);
  return path;
}

std::u16string_view WithoutTrailingSeparators(std::u16string_view path) {
  while (path.size() > 1 && IsPathSeparator(path.back())) path.remove_suffix(1);
  return path;
}

}  // namespace

// Gives the ASCII name stored in the archive: "\" becomes "/", and a character outside ASCII
// becomes "X". "\Größe\a.txt" is stored as "GrXXe/a.txt". Separators at the start are dropped, so
// a name made only of separators comes out empty, which the file-adding functions reject. The
// result is never longer than the input, so the reserve is enough.
std::string StoredEntryName(std::u16string_view name) {
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    const char16_t c = name[i];
    if (c >= 0x80) {
      // A surrogate pair is one character.
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF) ++i;
      out += 'X';
    } else if (c == u'\\' || c == u'/') {
      if (!out.empty()) out += '/';
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// A failed opening is not reported from here, but zip_ is then null and the add functions return
// false.
CZipper::CZipper(const char16_t* archive_path, const char16_t* root_folder, int append_mode) {
  if (archive_path != nullptr) OpenArchive(archive_path, root_folder, append_mode);
}

CZipper::~CZipper() { CloseArchive(); }

bool CZipper::OpenArchive(std::u16string_view path, const char16_t* root_folder, int append_mode) {
  // Finishes an archive that is still open, so one object can write several in turn. This relies
  // on zip_ being null whenever nothing is open.
  CloseArchive();
  if (path.empty()) return false;
  const std::u16string full = MakeAbsolutePath(path);
  // The append modes need an existing file, so a missing one is created instead.
  if (append_mode != kZipCreate && !zipos::StatPath(full).exists) append_mode = kZipCreate;
  zip_ = zipOpenWide(full.c_str(), append_mode);
  if (zip_ == nullptr) return false;
  // Null and empty roots differ. For "/jobs/a.zip" a null root gives "/jobs/", so "x/b.txt" is
  // read from "/jobs/x/b.txt"; an empty root leaves relative sources to the current folder.
  if (root_folder == nullptr) {
    root_folder_ = WithTrailingSeparator(FolderOf(full));
  } else {
    root_folder_ = WithTrailingSeparator(root_folder);
  }
  files_added_ = 0;
  folders_added_ = 0;
  bytes_read_ = 0;
  return true;
}

bool CZipper::CloseArchive() {
  if (zip_ == nullptr) return true;
  const int err = zipClose(zip_, nullptr);
  // Cleared even when zipClose failed, as the handle must not be used or closed again. A further
  // call then returns true, so the result of the first one is the one to check.
  zip_ = nullptr;
  return err == ZIP_OK;
}

std::u16string CZipper::EntryNameFromSource(std::u16string_view source, bool ignore_path, bool& ok) const {
  ok = true;
  if (ignore_path) return std::u16string(FileNameOf(source));
  if (IsAbsolutePath(source)) {
    // The root ends with a separator, so "/jobs/" does not match "/jobs2/a". Matching ignores case
    // and goes unit by unit, so cutting the root's length is right: "/JOBS/x/b.txt" gives
    // "x/b.txt".
    if (!PathStartsWithNoCase(source, root_folder_)) {
      ok = false;
      return {};
    }
    return std::u16string(source.substr(root_folder_.size()));
  }
  return std::u16string(WithoutDotPrefix(source));
}

bool CZipper::AddFile(std::u16string_view source, bool ignore_path, const char16_t* entry_name) {
  if (zip_ == nullptr || source.empty()) return false;
  if (!ignore_path && BeginsWithParentStep(source)) return false;
  const std::u16string path = IsAbsolutePath(source) ? std::u16string(source) : root_folder_ + std::u16string(source);
  bool ok = true;
  std::u16string name = EntryNameFromSource(source, ignore_path, ok);
  // Comes before entry_name is applied, so a given name does not admit an absolute source outside
  // the root; for that, pass ignore_path or open with an empty root.
  if (!ok) return false;
  if (entry_name != nullptr && *entry_name != 0) name = entry_name;
  return AddEntryFromFile(path, name);
}

bool CZipper::AddFileUnderFolder(std::u16string_view source, std::u16string_view folder) {
  // A folder with ":" is refused, which keeps drive prefixes out of entry names. The source may
  // lie outside the root, since its file name alone is used: folder "\docs" and source "/x/a.txt"
  // give "docs/a.txt".
  if (zip_ == nullptr || source.empty() || folder.find(u':') != std::u16string_view::npos) return false;
  while (!folder.empty() && IsPathSeparator(folder.front())) folder.remove_prefix(1);
  const std::u16string path = IsAbsolutePath(source) ? std::u16string(source) : root_folder_ + std::u16string(source);
  return AddEntryFromFile(path, JoinPath(folder, FileNameOf(source)));
}

bool CZipper::AddEntryFromFile(const std::u16string& source_path, std::u16string_view entry_name) {
  std::string stored = StoredEntryName(entry_name);
  if (stored.empty()) return false;
  // front() relies on WriteEntries returning one result per entry.
  return WriteEntries({PackEntry{source_path, std::move(stored), false}}).front();
}

std::vector<bool> CZipper::WriteEntries(const std::vector<PackEntry>& entries) {
  // One false per entry keeps the results aligned with the input, which AddFiles and
  // AddEntryFromFile index into.
  if (zip_ == nullptr) return std::vector<bool>(entries.size(), false);
  PackCounts counts;
  PackOptions options;
  options.threads = threads_;
  std::vector<bool> results = WriteEntriesInParallel(zip_, entries, counts, options);
  files_added_ += counts.files_added;
  bytes_read_ += counts.bytes_read;
  return results;
}

std::vector<bool> CZipper::AddFiles(const std::vector<ZipItem>& items) {
  std::vector<PackEntry> entries;
  // Maps items to entries, with SIZE_MAX for an item that was skipped. If the second of three has
  // no path, the index is 0, SIZE_MAX, 1, and the results are written[0], false, written[1].
  std::vector<size_t> index(items.size(), SIZE_MAX);
  for (size_t i = 0; i < items.size(); ++i) {
    const ZipItem& item = items[i];
    // An item without an entry name is stored under its file name alone, so no root check applies
    // here, unlike in AddFile.
    std::string stored =
        StoredEntryName(item.entry_name.empty() ? FileNameOf(item.file_path) : std::u16string_view(item.entry_name));
    if (zip_ == nullptr || item.file_path.empty() || stored.empty()) continue;
    const std::u16string path =
        IsAbsolutePath(item.file_path) ? item.file_path : root_folder_ + item.file_path;
    index[i] = entries.size();
    entries.push_back({path, std::move(stored), false});
  }
  const std::vector<bool> written = WriteEntries(entries);
  std::vector<bool> results(items.size(), false);
  for (size_t i = 0; i < items.size(); ++i)
    if (index[i] != SIZE_MAX) results[i] = written[index[i]];
  return results;
}

bool CZipper::AddFolder(std::u16string_view folder, bool ignore_path) {
  if (zip_ == nullptr) return false;
  std::vector<PackEntry> entries;
  if (!CollectFolder(folder, ignore_path, entries)) return false;
  WriteEntries(entries);
  return true;
}

// Appends the folder's own entry, then its contents, recursing into subfolders. With ignore_path,
// names shrink to their last component, so "/a/b/c" is stored as "c/" and files lose their
// folders.
bool CZipper::CollectFolder(std::u16string_view folder, bool ignore_path, std::vector<PackEntry>& entries) {
  ++folders_added_;
  folder = WithoutTrailingSeparators(folder);
  const std::u16string path = IsAbsolutePath(folder) ? std::u16string(folder) : root_folder_ + std::u16string(folder);
  bool ok = true;
  std::u16string name = EntryNameFromSource(folder, ignore_path, ok);
  if (!ok) return false;
  // The trailing "/" marks the entry as a folder in the zip format.
  name += u'/';

  entries.push_back({path, StoredEntryName(name), true});
  for (const std::u16string& item : zipos::ListFolder(path)) {
    // Files and folders whose names begin with a dot are left out of the archive.
    if (item.empty() || item[0] == u'.') continue;
    const std::u16string item_path = JoinPath(path, item);
    const zipos::PathStatus item_status = zipos::StatPath(item_path);
    if (item_status.is_folder) {
      // A linked folder is not followed: it could lead back up the tree.
      if (!item_status.is_link) CollectFolder(item_path, ignore_path, entries);
    } else {
      bool named = true;
      std::string stored = StoredEntryName(EntryNameFromSource(item_path, ignore_path, named));
      if (named && !stored.empty()) entries.push_back({item_path, std::move(stored), false});
    }
  }
  return true;
}

// The numbers run from the last successful OpenArchive and can still be read after CloseArchive,
// which does not reset them.
void CZipper::GetStatistics(uint32_t& files_added, uint32_t& folders_added, uint64_t& bytes_read) const {
  files_added = files_added_;
  folders_added = folders_added_;
  bytes_read = bytes_read_;
}

}  // namespace jobfile
