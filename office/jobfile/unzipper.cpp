/*
 * Reads zip archives through minizip: it opens one, moves a single current entry about, and
 * extracts entries to disk. The Select methods set that current entry in unz_, and reading and
 * extracting act on it, so a selection has to come first; a fresh open stands on the first entry.
 * Every extraction ends in ExtractCurrentTo, which writes to a zipos::TargetFile and commits it
 * only once the data has been read without error. Entries with zip64 fields branch off to
 * ExtractZip64EntryTo, which opens the archive again by archive_path_. Names are handed out with
 * "\" although archives store "/".
 */
#include "unzipper.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "zip64_entry.h"
#include "zip_adapt.h"
#include "zip_files.h"
#include "zip_os.h"
#include "paths.h"
#include "qvs_fs_path.h"

namespace jobfile {

using qvs_fs::MakeAbsolutePath;
using qvs_fs::FileNameOf;
using qvs_fs::ExtensionOf;
using qvs_fs::WithoutExtension;
using qvs_fs::JoinPath;
using qvs_fs::PathEqualsNoCase;
using qvs_fs::IsSafeRelativePath;
using qvs_fs::kArchiveEntryPath;
namespace {

// What one read hands over (minizip inflates in 16 KB steps); small enough to stay off the
// large-allocation path of the allocator, since every extracted entry takes one.
constexpr size_t kCopyBlock = 64 << 10;

// The DOS date (high word) and time (low word) taken as local time.
std::time_t LocalTimeOfDos(uint32_t dos) {
  // Seconds are stored halved, months from 1 and years from 1980, while tm counts months from 0
  // and years from 1900. For example 0x52EE4BD6 gives year 41 + 80 = 121, month 7 - 1 = 6, day 14,
  // 9:30 and 22 * 2 = 44 seconds: 14 July 2021, 09:30:44. The -1 lets mktime work out daylight
  // saving time.
  std::tm local{};
  local.tm_sec = static_cast<int>((dos & 0x1F) * 2);
  local.tm_min = static_cast<int>((dos >> 5) & 0x3F);
  local.tm_hour = static_cast<int>((dos >> 11) & 0x1F);
  local.tm_mday = static_cast<int>((dos >> 16) & 0x1F);
  local.tm_mon = static_cast<int>((dos >> 21) & 0x0F) - 1;
  local.tm_year = static_cast<int>((dos >> 25) & 0x7F) + 80;
  local.tm_isdst = -1;
  return std::mktime(&local);
}

// Callers give the extension without its dot ("txt"), since the dot is cut from the entry's own
// before comparing. A null or empty extension accepts every entry, even one without an extension.
bool ExtensionMatches(std::u16string_view name, const char16_t* extension) {
  if (extension == nullptr || *extension == 0) return true;
  std::u16string_view ext = ExtensionOf(name);
  if (ext.empty()) return false;
  ext.remove_prefix(1);
  return PathEqualsNoCase(ext, extension);
}

}  // namespace

// A failed open is not reported here; unz_ stays null and the other methods then return false or
// 0. The io table is kept as a plain pointer and used again during extraction, so it must outlive
// this object.
CUnzipper::CUnzipper(const char16_t* archive_path, zlib_filefunc64_def* io) : io_(io) {
  if (archive_path != nullptr) OpenArchive(archive_path);
}

CUnzipper::~CUnzipper() { CloseArchive(); }

// Whatever was open is closed first, so a failed open leaves no archive rather than the earlier
// one. The path is made absolute because the zip64 route opens the file again later, when the
// working directory may have changed.
bool CUnzipper::OpenArchive(std::u16string_view path) {
  CloseArchive();
  if (path.empty()) return false;
  const std::u16string full = MakeAbsolutePath(path);
  unz_ = unzOpenWide(full.c_str(), io_);
  if (unz_ == nullptr) return false;
  if (!DirectoryHoldsItsCount()) {
    unzClose(unz_);
    unz_ = nullptr;
    return false;
  }
  archive_path_ = full;
  // Every successful open resets the target folder, /work/job.zip giving /work/job, so
  // SetTargetFolder has to be called after it.
  target_folder_ = std::u16string(WithoutExtension(full));
  return true;
}

// Walks the whole directory once per open, so that an archive claiming 5 entries but holding 3 is
// refused at once instead of failing half-way through an extraction. An empty archive passes
// without a walk.
bool CUnzipper::DirectoryHoldsItsCount() {
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(unz_, &global) != UNZ_OK) return false;
  if (global.number_entry == 0) return true;
  uint64_t found = 0;
  int status = unzGoToFirstFile(unz_);
  for (; status == UNZ_OK; status = unzGoToNextFile(unz_)) ++found;
  // A count that overflowed the old 16-bit field (0xFFFF) is not kept by minizip's walk, which
  // then reads on to the end of the directory.
  const bool overflowed = global.number_entry == 0xFFFF && found >= 0xFFFF && status == UNZ_BADZIPFILE;
  // With a count field of 0xFFFF, a directory of 70000 entries passes as overflowed, but one that
  // breaks off after 60000 is refused. The walk leaves the selection at its end, hence the return
  // to the first entry.
  if (!overflowed && (status != UNZ_END_OF_LIST_OF_FILE || found != global.number_entry)) return false;
  return unzGoToFirstFile(unz_) == UNZ_OK;
}

bool CUnzipper::CloseArchive() {
  if (unz_ == nullptr) return true;
  const int err = unzClose(unz_);
  // The handle is dropped even when minizip reports an error, so a second close does nothing and
  // returns true.
  unz_ = nullptr;
  archive_path_.clear();
  return err == UNZ_OK;
}

uint32_t CUnzipper::GetEntryCount() const {
  if (unz_ == nullptr) return 0;
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(unz_, &global) != UNZ_OK) return 0;
  return static_cast<uint32_t>(global.number_entry);
}

bool CUnzipper::ReadEntryInfo(ZipEntryInfo& info) const { return ReadCurrentEntry(info, nullptr); }

bool CUnzipper::ReadCurrentEntry(ZipEntryInfo& info, zip64::Fields* zip64_fields) const {
  if (unz_ == nullptr) return false;
  unz_file_info64 raw{};
  if (unzGetCurrentFileInfo64(unz_, &raw, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
  // The first call only supplied the lengths; the second fills buffers of that size. The extra
  // byte leaves room for a closing zero, and the resizes below cut it off again. Nothing is
  // written to info before both calls have succeeded.
  std::string name(raw.size_filename + 1, '\0');
  std::string extra(raw.size_file_extra + 1, '\0');
  std::string comment(raw.size_file_comment + 1, '\0');
  if (unzGetCurrentFileInfo64(unz_, &raw, name.data(), static_cast<uLong>(name.size()), extra.data(),
                              static_cast<uLong>(extra.size()), comment.data(),
                              static_cast<uLong>(comment.size())) != UNZ_OK) {
    return false;
  }
  name.resize(raw.size_filename);
  extra.resize(raw.size_file_extra);
  comment.resize(raw.size_file_comment);
  info.name = DecodeEntryName(raw.flag, raw.version, name);
  for (char16_t& c : info.name) {
    if (c == u'/') c = u'\\';
  }
  info.comment = DecodeEntryName(raw.flag, raw.version, comment);
  info.version_made_by = static_cast<uint32_t>(raw.version);
  info.version_needed = static_cast<uint32_t>(raw.version_needed);
  info.flags = static_cast<uint32_t>(raw.flag);
  info.method = static_cast<uint32_t>(raw.compression_method);
  info.dos_date = static_cast<uint32_t>(raw.dosDate);
  info.crc = static_cast<uint32_t>(raw.crc);
  info.compressed_size = raw.compressed_size;
  info.uncompressed_size = raw.uncompressed_size;
  info.internal_attributes = static_cast<uint32_t>(raw.internal_fa);
  info.external_attributes = static_cast<uint32_t>(raw.external_fa);
  // This goes by the attribute bit alone; ExtractEntryInto instead recognises a folder by the "\"
  // at the end of its name.
  info.is_folder = (raw.external_fa & zipos::kAttrDirectory) != 0;
  // An entry too large for the 32-bit size fields keeps its real sizes in the extra field, so the
  // parsed values replace those set above.
  const zip64::Fields fields = zip64::Parse(extra, raw.uncompressed_size, raw.compressed_size);
  info.uncompressed_size = fields.uncompressed;
  info.compressed_size = fields.compressed;
  if (zip64_fields != nullptr) *zip64_fields = fields;
  return true;
}

// The directory can only be walked forward, so index 3 costs three steps from the first entry, and
// going through all entries by index takes quadratic time. SelectFirstEntry and SelectNextEntry
// avoid that.
bool CUnzipper::SelectEntry(uint32_t index) {
  if (unz_ == nullptr || index >= GetEntryCount()) return false;
  if (unzGoToFirstFile(unz_) != UNZ_OK) return false;
  for (uint32_t i = 0; i < index; ++i) {
    if (unzGoToNextFile(unz_) != UNZ_OK) return false;
  }
  return true;
}

// Takes the result of the move its caller has just made and tests that entry before moving on, so
// both Select methods share one loop. An entry that cannot be read ends the search.
bool CUnzipper::MoveToMatch(int status, const char16_t* extension) {
  ZipEntryInfo info;
  while (status == UNZ_OK) {
    if (!ReadEntryInfo(info)) return false;
    if (ExtensionMatches(info.name, extension)) return true;
    status = unzGoToNextFile(unz_);
  }
  return false;
}

bool CUnzipper::SelectFirstEntry(const char16_t* extension) {
  if (unz_ == nullptr) return false;
  return MoveToMatch(unzGoToFirstFile(unz_), extension);
}

bool CUnzipper::SelectNextEntry(const char16_t* extension) {
  if (unz_ == nullptr) return false;
  return MoveToMatch(unzGoToNextFile(unz_), extension);
}

bool CUnzipper::SelectEntryByName(std::u16string_view name, bool ignore_path) {
  if (unz_ == nullptr || name.empty()) return false;
  // Entries are stored with "/"; callers may name them with "\".
  std::u16string wanted(name);
  for (char16_t& c : wanted) {
    if (c == u'\\') c = u'/';
  }
  // The 2 asks minizip to ignore case. This first try compares the full stored path; only with
  // ignore_path does the loop below compare bare file names, where the first match in archive
  // order wins.
  if (unzLocateFileW(unz_, wanted.c_str(), 2) == UNZ_OK) return true;
  if (!ignore_path) return false;
  ZipEntryInfo info;
  for (int status = unzGoToFirstFile(unz_); status == UNZ_OK; status = unzGoToNextFile(unz_)) {
    if (ReadEntryInfo(info) && PathEqualsNoCase(FileNameOf(info.name), name)) return true;
  }
  return false;
}

bool CUnzipper::ReadEntryInfoAt(uint32_t index, ZipEntryInfo& info) {
  return SelectEntry(index) && ReadEntryInfo(info);
}

bool CUnzipper::ExtractEntryInto(const char16_t* folder, bool ignore_path) {
  if (unz_ == nullptr) return false;
  const std::u16string dir = folder != nullptr ? std::u16string(folder) : target_folder_;
  if (!CreateFolderChain(dir)) return false;
  ZipEntryInfo info;
  if (!ReadEntryInfo(info)) return false;
  // Folder entries succeed without creating anything; folders below dir appear only as parents of
  // extracted files.
  if (!info.name.empty() && info.name.back() == u'\\') return true;
  const std::u16string name = ignore_path ? std::u16string(FileNameOf(info.name)) : info.name;
  // Entry names come from the archive, and one like ..\..\x would lead out of dir once joined. The
  // test therefore looks at the name really used, after ignore_path was applied, and comes before
  // any folder is made for it.
  if (!IsSafeRelativePath(name, kArchiveEntryPath)) return false;
  const std::u16string target = JoinPath(dir, name);
  if (!CreateParentFolders(target)) return false;
  return ExtractCurrentTo(target);
}

bool CUnzipper::ExtractEntryToFile(std::u16string_view file_path) {
  return unz_ != nullptr && !file_path.empty() && ExtractCurrentTo(file_path);
}

bool CUnzipper::ExtractCurrentTo(std::u16string_view file_path) {
  ZipEntryInfo info;
  zip64::Fields fields;
  if (!ReadCurrentEntry(info, &fields)) return false;
  if (fields.present) return ExtractZip64EntryTo(file_path, info, fields);
  if (unzOpenCurrentFile(unz_) != UNZ_OK) return false;
  zipos::TargetFile target;
  bool ok = target.Create(file_path);
  // Left uninitialised: each read fills what it hands over, and most entries are far smaller.
  const std::unique_ptr<char[]> buffer = ok ? std::make_unique_for_overwrite<char[]>(kCopyBlock) : nullptr;
  while (ok) {
    // A positive result is a byte count, 0 the end and a negative one an error. An entry of 150000
    // bytes arrives as 65536, 65536 and 18928, then 0.
    const int n = unzReadCurrentFile(unz_, buffer.get(), static_cast<unsigned>(kCopyBlock));
    if (n < 0) {
      ok = false;
    } else if (n == 0) {
      break;
    } else {
      ok = target.Write(buffer.get(), static_cast<size_t>(n));
    }
  }
  // Closing after the whole entry was read checks its CRC.
  if (unzCloseCurrentFile(unz_) != UNZ_OK) ok = false;
  if (!ok) return false;  // the target's destructor removes the partial file
  return target.Commit(LocalTimeOfDos(info.dos_date));
}

bool CUnzipper::ExtractZip64EntryTo(std::u16string_view file_path, const ZipEntryInfo& info,
                                    const zip64::Fields& fields) {
  if (info.flags & 1) return false;  // encrypted
  // Filled only when the caller gave no io table; it lives on the stack and serves just this call.
  zlib_filefunc64_def standard;
  zlib_filefunc64_def* io = io_;
  if (io == nullptr) {
    fill_wide_filefunc64(&standard);
    io = &standard;
  }
  zip64::EntryData entry;
  entry.method = info.method;
  entry.compressed = info.compressed_size;
  entry.uncompressed = info.uncompressed_size;
  entry.crc = info.crc;
  // minizip finds the data itself when the local header lies below 4 GiB.
  if (unzOpenCurrentFile(unz_) == UNZ_OK) {
    entry.data_start = unzGetCurrentFileZStreamPos64(unz_);
    unzCloseCurrentFile(unz_);
  } else if (!fields.has_offset ||
             !zip64::DataStartFromLocalHeader(*io, archive_path_, fields.offset, entry.data_start)) {
    return false;
  }
  zipos::TargetFile target;
  if (!target.Create(file_path) || !zip64::CopyEntryData(*io, archive_path_, entry, target)) return false;
  return target.Commit(LocalTimeOfDos(info.dos_date));
}

bool CUnzipper::ExtractEntryAt(uint32_t index, const char16_t* folder, bool ignore_path) {
  return SelectEntry(index) && ExtractEntryInto(folder, ignore_path);
}

// Stops at the first entry that fails and leaves the files already extracted in place. An archive
// without entries counts as failure. With ignore_path, a/x.txt and b/x.txt lead to the same target
// path.
bool CUnzipper::ExtractAllInto(std::u16string_view folder, bool ignore_path) {
  if (unz_ == nullptr || GetEntryCount() == 0) return false;
  const std::u16string dir(folder);
  if (!CreateFolderChain(dir)) return false;
  int status = unzGoToFirstFile(unz_);
  for (; status == UNZ_OK; status = unzGoToNextFile(unz_)) {
    if (!ExtractEntryInto(dir.c_str(), ignore_path)) return false;
  }
  return status == UNZ_END_OF_LIST_OF_FILE;
}

bool CUnzipper::ExtractAllToTarget(bool ignore_path) { return ExtractAllInto(target_folder_, ignore_path); }

bool CUnzipper::SetTargetFolder(std::u16string_view folder) {
  const zipos::PathStatus status = zipos::StatPath(folder);
  // A path taken by a file is refused before anything changes; after that the new folder is kept
  // even if creating it fails.
  if (status.exists && !status.is_folder) return false;
  target_folder_ = std::u16string(folder);
  return CreateFolderChain(target_folder_);
}

}  // namespace jobfile
