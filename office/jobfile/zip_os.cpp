/*
 * Carries out the file-system work of the zip code: paths come in as UTF-16, are converted for the
 * POSIX or platform::files call, and results go back as plain values or true and false. Status,
 * folder and time functions keep no state. SourceFile holds an open file for block-wise reading.
 * TargetFile is used in the order Create, Write as often as needed, then Commit, and the target
 * appears under its name only at Commit.
 */
#include "zip_os.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "qvs_log.h"
#include "utf.h"
#include "paths.h"
#include "qvs_fs_path.h"

namespace jobfile::zipos {

using platform::paths::ToPosixPath;
namespace {

namespace files = platform::files;

// `what` is worded to run into the path, as in "copy to" or "extract to"; `step` names the
// operation inside the platform call that failed.
void LogFailure(const char* what, const std::string& path, const char* step, platform::WinError error) {
  QvsLogPrintfA("%s %s: %s failed (error %u)", what, path.c_str(), step, static_cast<unsigned>(error));
}

}  // namespace

PathStatus StatPath(std::u16string_view path) {
  PathStatus status;
  const std::string p = ToPosixPath(path);
  struct stat st {};
  // A missing path, an unreachable one and a link without a target all return the default status,
  // with exists false.
  if (p.empty() || ::stat(p.c_str(), &st) != 0) return status;
  struct stat lst {};
  // stat has followed the link, so a second call that does not follow it is needed to learn
  // whether the path itself is one. The other fields describe the link's target.
  status.is_link = ::lstat(p.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode);
  status.exists = true;
  status.is_folder = S_ISDIR(st.st_mode);
  status.size = status.is_folder ? 0 : static_cast<uint64_t>(st.st_size);
  status.modified = st.st_mtime;
  status.attributes = status.is_folder ? kAttrDirectory : kAttrArchive;
  // Looks at the owner's write bit, not at whether this process may write. A file of mode 0444
  // gets 0x20 | 0x01 = 0x21; a folder of mode 0755 gets 0x10.
  if ((st.st_mode & S_IWUSR) == 0) status.attributes |= kAttrReadOnly;
  return status;
}

std::vector<std::u16string> ListFolder(std::u16string_view folder) {
  std::vector<std::u16string> names;
  DIR* dir = ::opendir(ToPosixPath(folder).c_str());
  if (dir == nullptr) return names;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    names.push_back(platform::text::U16(name));
  }
  ::closedir(dir);
  // readdir gives no defined order; sorting makes folder walks, and so the order of entries
  // collected for an archive, repeatable. The comparison is by UTF-16 unit, so "B" comes before
  // "a".
  std::sort(names.begin(), names.end());
  return names;
}

// The process's umask reduces mode 0777.
bool MakeFolder(std::u16string_view folder) {
  const std::string p = ToPosixPath(folder);
  if (::mkdir(p.c_str(), 0777) == 0) return true;
  struct stat st {};
  // Another process may have created the folder since the caller looked, so EEXIST is a success if
  // a folder is there; a file of that name still fails. errno is tested before stat, which could
  // overwrite it.
  return errno == EEXIST && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool RemoveFile(std::u16string_view file) { return files::DeleteFile(file) == platform::kErrorSuccess; }

// rmdir refuses a folder that still has entries, so contents must be removed first, as
// DeleteFolderTree does.
bool RemoveEmptyFolder(std::u16string_view folder) { return ::rmdir(ToPosixPath(folder).c_str()) == 0; }

bool CopyFileOver(std::u16string_view source, std::u16string_view target) {
  // Starts as empty text so that the log call has a valid string even if no step is reported.
  const char* step = "";
  const platform::WinError error = files::CopyFile(source, target, false, &step);
  if (error) LogFailure("copy to", ToPosixPath(target), step, error);
  return error == platform::kErrorSuccess;
}

bool SetModifyTime(std::u16string_view path, std::time_t when) {
  // The first element is the access time, which UTIME_OMIT leaves alone; the second is the
  // modification time, in whole seconds.
  const timespec times[2] = {{0, UTIME_OMIT}, {when, 0}};
  return ::utimensat(AT_FDCWD, ToPosixPath(path).c_str(), times, 0) == 0;
}

// A null time array sets both times to the present, so the access time changes too, unlike in
// SetModifyTime.
bool TouchNow(std::u16string_view path) { return ::utimensat(AT_FDCWD, ToPosixPath(path).c_str(), nullptr, 0) == 0; }

uint64_t FreeDiskSpace(std::u16string_view folder) {
  files::FreeSpace space;
  return files::GetFreeSpace(folder, &space) == platform::kErrorSuccess ? space.available : 0;
}

bool SourceFile::Open(std::u16string_view path) {
  files::OpenResult opened =
      files::OpenFile(path, files::kGenericRead, files::kShareAll, files::Disposition::kOpenExisting);
  // The file is taken over whether or not opening succeeded; Read checks its validity and returns
  // -1 for one that is not open.
  file_ = std::move(opened.file);
  return opened.error == platform::kErrorSuccess;
}

long long SourceFile::Read(void* buffer, size_t size) {
  size_t got = 0;
  if (!file_.IsValid() || file_.Read(buffer, size, &got) != platform::kErrorSuccess) return -1;
  return static_cast<long long>(got);
}

bool TargetFile::Create(std::u16string_view target) {
  // Extracted files are working copies: written whole and renamed into place, but not forced to
  // the disk one by one (which made unpacking a job several times slower than unzip).
  files::AtomicWriteOptions options;
  options.durable = false;
  const platform::WinError error = writer_.Create(target, options);
  // The target path comes from the argument here, while Write and Commit ask the writer for it, as
  // this class keeps no copy.
  if (error) LogFailure("extract to", ToPosixPath(target), writer_.FailedStep(), error);
  return error == platform::kErrorSuccess;
}

bool TargetFile::Write(const void* data, size_t size) {
  const platform::WinError error = writer_.Append(data, size);
  if (error) LogFailure("extract to", writer_.TargetPath(), writer_.FailedStep(), error);
  return error == platform::kErrorSuccess;
}

// Without an open writer this returns false and logs nothing.
bool TargetFile::Commit(std::time_t modified) {
  if (!writer_.IsOpen()) return false;
  // The time is set on the sibling before the rename, so the target appears with its final time.
  // It must follow the last Write, since writing updates the modification time again.
  const timespec times[2] = {{0, UTIME_OMIT}, {modified, 0}};
  ::futimens(writer_.Sibling().NativeDescriptor(), times);
  const platform::WinError error = writer_.Commit();
  if (error) LogFailure("extract to", writer_.TargetPath(), writer_.FailedStep(), error);
  return error == platform::kErrorSuccess;
}

}  // namespace jobfile::zipos
