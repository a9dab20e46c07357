#include "zipper.h"

#include <ctime>
#include <vector>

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

// Large blocks keep the copy cheap; the deflate output is buffered by minizip itself.
constexpr size_t kCopyBlock = 1 << 20;

zip_fileinfo EntryHeaderFor(const zipos::PathStatus& status) {
  zip_fileinfo info{};
  std::tm local{};
  const std::time_t when = status.modified;
  localtime_r(&when, &local);
  // DOS dates cover 1980 to 2107.
  int year = local.tm_year + 1900;
  if (year < 1980) {
    local = std::tm{};
    local.tm_mday = 1;
    year = 1980;
  } else if (year > 2107) {
    year = 2107;
  }
  info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
  info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
  info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
  info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
  info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
  info.tmz_date.tm_year = static_cast<uInt>(year);
  info.dosDate = 0;
  info.internal_fa = 0;
  info.external_fa = status.attributes;
  return info;
}

bool BeginsWithParentStep(std::u16string_view path) {
  return path.size() >= 3 && path[0] == u'.' && path[1] == u'.' && IsPathSeparator(path[2]);
}

std::u16string_view WithoutDotPrefix(std::u16string_view path) {
  while (path.size() >= 2 && path[0] == u'.' && IsPathSeparator(path[1])) path.remove_prefix(2);
  return path;
}

std::u16string_view WithoutTrailingSeparators(std::u16string_view path) {
  while (path.size() > 1 && IsPathSeparator(path.back())) path.remove_suffix(1);
  return path;
}

}  // namespace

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

CZipper::CZipper(const char16_t* archive_path, const char16_t* root_folder, int append_mode) {
  if (archive_path != nullptr) OpenArchive(archive_path, root_folder, append_mode);
}

CZipper::~CZipper() { CloseArchive(); }

bool CZipper::OpenArchive(std::u16string_view path, const char16_t* root_folder, int append_mode) {
  CloseArchive();
  if (path.empty()) return false;
  const std::u16string full = MakeAbsolutePath(path);
  if (append_mode != kZipCreate && !zipos::StatPath(full).exists) append_mode = kZipCreate;
  zip_ = zipOpenWide(full.c_str(), append_mode);
  if (zip_ == nullptr) return false;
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
  zip_ = nullptr;
  return err == ZIP_OK;
}

std::u16string CZipper::EntryNameFromSource(std::u16string_view source, bool ignore_path, bool& ok) const {
  ok = true;
  if (ignore_path) return std::u16string(FileNameOf(source));
  if (IsAbsolutePath(source)) {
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
  if (!ok) return false;
  if (entry_name != nullptr && *entry_name != 0) name = entry_name;
  return AddEntryFromFile(path, name);
}

bool CZipper::AddFileUnderFolder(std::u16string_view source, std::u16string_view folder) {
  if (zip_ == nullptr || source.empty() || folder.find(u':') != std::u16string_view::npos) return false;
  while (!folder.empty() && IsPathSeparator(folder.front())) folder.remove_prefix(1);
  const std::u16string path = IsAbsolutePath(source) ? std::u16string(source) : root_folder_ + std::u16string(source);
  return AddEntryFromFile(path, JoinPath(folder, FileNameOf(source)));
}

bool CZipper::AddEntryFromFile(const std::u16string& source_path, std::u16string_view entry_name) {
  const std::string stored = StoredEntryName(entry_name);
  if (stored.empty()) return false;
  const zipos::PathStatus status = zipos::StatPath(source_path);
  if (!status.exists || status.is_folder) return false;
  const zip_fileinfo header = EntryHeaderFor(status);
  zipos::SourceFile source;
  if (!source.Open(source_path)) return false;
  if (zipOpenNewEntry(zip_, stored.c_str(), &header, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION,
                      NeedsZip64(status.size) ? 1 : 0) != ZIP_OK) {
    return false;
  }
  ++files_added_;
  std::vector<char> buffer(kCopyBlock);
  bool ok = true;
  for (;;) {
    const long long n = source.Read(buffer.data(), buffer.size());
    if (n < 0) {
      ok = false;  // a source that cannot be read whole is not reported as added
      break;
    }
    if (n == 0) break;
    if (zipWriteInFileInZip(zip_, buffer.data(), static_cast<unsigned>(n)) != ZIP_OK) {
      ok = false;
      break;
    }
    bytes_read_ += static_cast<uint64_t>(n);
  }
  if (zipCloseFileInZip(zip_) != ZIP_OK) ok = false;
  return ok;
}

bool CZipper::AddFolder(std::u16string_view folder, bool ignore_path) {
  if (zip_ == nullptr) return false;
  ++folders_added_;
  folder = WithoutTrailingSeparators(folder);
  const std::u16string path = IsAbsolutePath(folder) ? std::u16string(folder) : root_folder_ + std::u16string(folder);
  bool ok = true;
  std::u16string name = EntryNameFromSource(folder, ignore_path, ok);
  if (!ok) return false;
  name += u'/';

  const zipos::PathStatus status = zipos::StatPath(path);
  const std::string stored = StoredEntryName(name);
  if (status.is_folder && stored != "/") {
    const zip_fileinfo header = EntryHeaderFor(status);
    if (zipOpenNewEntry(zip_, stored.c_str(), &header, nullptr, 0, nullptr, 0, nullptr, 0, 0) == ZIP_OK) {
      zipCloseFileInZip(zip_);
    }
  }
  for (const std::u16string& item : zipos::ListFolder(path)) {
    if (item.empty() || item[0] == u'.') continue;
    const std::u16string item_path = JoinPath(path, item);
    const zipos::PathStatus item_status = zipos::StatPath(item_path);
    if (item_status.is_folder) {
      // A linked folder is not followed: it could lead back up the tree.
      if (!item_status.is_link) AddFolder(item_path, ignore_path);
    } else {
      AddFile(item_path, ignore_path);
    }
  }
  return true;
}

void CZipper::GetStatistics(uint32_t& files_added, uint32_t& folders_added, uint64_t& bytes_read) const {
  files_added = files_added_;
  folders_added = folders_added_;
  bytes_read = bytes_read_;
}

}  // namespace jobfile
