#include "qvs_fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "atomic_file.h"
#include "files.h"
#include "folder_handle.h"
#include "paths.h"
#include "qvs_dirs.h"
#include "qvs_formats.h"
#include "qvs_fs_find.h"
#include "qvs_log.h"
#include "utf.h"

namespace qvs_fs {
namespace {

namespace fs = std::filesystem;

std::string Posix(const CQvsStringW& path) { return platform::paths::ToPosixPath(path.View()); }

uint32_t Clamp32(uint64_t value) { return static_cast<uint32_t>(std::min<uint64_t>(value, 0xFFFFFFFFu)); }

// "MemAvailable" of /proc/meminfo in bytes; the free memory when the kernel does not report it.
uint64_t AvailableBytes() {
  std::ifstream in("/proc/meminfo");
  std::string key;
  uint64_t kib = 0;
  std::string unit;
  while (in >> key >> kib) {
    std::getline(in, unit);
    if (key == "MemAvailable:") return kib * 1024;
  }
  struct sysinfo info{};
  if (sysinfo(&info) != 0) return 0;
  return static_cast<uint64_t>(info.freeram) * info.mem_unit;
}

// Gives the owner write permission on the regular file at `path`, checked and changed through one
// descriptor that never follows a link (a link is left as it is: true). False when it failed.
bool AddOwnerWrite(const std::string& path) {
  const int fd = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st{};
  bool ok = ::fstat(fd, &st) == 0;
  if (ok && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) {
    ok = platform::files::SetModeOf(fd, (st.st_mode & 07777) | S_IWUSR) == platform::kErrorSuccess;
  }
  ::close(fd);
  return ok;
}

}  // namespace

bool DirectoryExists(const char16_t* path) {
  if (path == nullptr) return false;
  struct stat st{};
  return stat(platform::paths::ToPosixPath(std::u16string_view(path)).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PathExists(const CQvsStringW& path) {
  if (path.IsEmpty()) return false;
  std::error_code ec;
  return fs::exists(Posix(path), ec) && !ec;
}

bool PathExists(const char16_t* path) { return PathExists(CQvsStringW(path)); }

bool IsDirectoryPath(const CQvsStringW& path) {
  if (path.IsEmpty()) return false;
  std::error_code ec;
  return fs::is_directory(Posix(path), ec) && !ec;
}

bool CreateDirectories(const CQvsStringW& path) {
  if (path.IsEmpty()) return true;
  // 0755 whatever the umask: never a folder that others may write to.
  platform::files::CreateFolderPath(Posix(path), 0755);
  return IsDirectoryPath(path);
}

bool RemoveFile(const CQvsStringW& path, bool makeWritable) {
  if (path.IsEmpty()) return false;
  const std::string posix = Posix(path);
  std::error_code ec;
  const fs::file_status status = fs::status(posix, ec);
  if (ec || !fs::is_regular_file(status)) return false;
  // Through a link only the link goes; the file it points to keeps its permissions.
  if (makeWritable) AddOwnerWrite(posix);
  return platform::files::DeleteFile(std::string_view(posix)) == platform::kErrorSuccess;
}

bool DeleteDirectory(const CQvsStringW& path) {
  if (path.IsEmpty()) return false;
  // The folder is entered by descriptor from its parent and never re-read as a path, so nothing
  // outside it is touched, whatever another process swaps in meanwhile.
  platform::files::FolderHandle parent;
  std::string name;
  if (platform::files::FolderHandle::OpenParent(Posix(path), &parent, &name)) return false;
  platform::files::FolderHandle folder;
  const platform::WinError opened = parent.OpenChild(name, &folder);
  // A link to a folder goes by itself: what it points to is not ours to delete.
  if (opened == platform::kErrorAccessDenied) return parent.DeleteFile(name) == platform::kErrorSuccess;
  if (opened) return false;
  if (folder.DeleteContents()) return false;
  return parent.RemoveFolder(name) == platform::kErrorSuccess;
}

bool DeleteFolderContents(const CQvsStringW& folder) {
  platform::files::FolderHandle handle;
  if (platform::files::FolderHandle::Open(Posix(folder), &handle)) return false;
  return handle.DeleteContents() == platform::kErrorSuccess;
}

bool DeleteFileClearReadOnly(QvsFindData& record, const CQvsStringW& path) {
  const std::string posix = Posix(path);
  const bool link = (record.dwFileAttributes & QVS_FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if ((record.dwFileAttributes & QVS_FILE_ATTRIBUTE_READONLY) && !link) {
    record.dwFileAttributes &= ~QVS_FILE_ATTRIBUTE_READONLY;
    if (!AddOwnerWrite(posix)) return false;
  }
  return platform::files::DeleteFile(std::string_view(posix)) == platform::kErrorSuccess;
}

bool CopyFile(const char16_t* source, const char16_t* destination, bool overwrite) {
  if (source == nullptr || destination == nullptr) return false;
  const fs::path base(Posix(CQvsDirs::GetProgramDir()));
  const fs::path from = base / fs::path(platform::paths::ToPosixPath(std::u16string_view(source)));
  const fs::path to = base / fs::path(platform::paths::ToPosixPath(std::u16string_view(destination)));
  std::error_code ec;
  if (to.has_parent_path() && !fs::is_directory(to.parent_path(), ec)) fs::create_directories(to.parent_path(), ec);
  const char* step = "";
  const platform::WinError error =
      platform::files::CopyFile(std::string_view(from.string()), std::string_view(to.string()), !overwrite, &step);
  // Without overwrite an existing destination is what the caller wanted.
  if (error == platform::kErrorFileExists && !overwrite) return true;
  if (error != platform::kErrorSuccess) {
    QvsLogPrintfA("CopyFile %s -> %s: %s failed (error %u)", from.c_str(), to.c_str(), step,
                  static_cast<unsigned>(error));
  }
  return error == platform::kErrorSuccess;
}

bool CopyFileIfNeeded(const char16_t* source, const char16_t* destination, bool overwrite) {
  if (!overwrite && PathExists(destination)) return true;
  return CopyFile(source, destination, overwrite);
}

CQvsStringW GetTempFolder() {
  const platform::paths::FolderResult temp = platform::paths::TempFolder();
  if (!temp) {
    QvsLogPrintfA("The temporary folder is refused: %s", temp.reason.c_str());
    return CQvsStringW();
  }
  std::string path = temp.path;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return CQvsStringW(std::u16string_view(platform::text::Utf8ToUtf16(path)));
}

uint32_t GetAvailablePhysicalMemory() { return Clamp32(AvailableBytes()); }

QvsMemoryStatus GetMemoryStatus() {
  QvsMemoryStatus status;
  struct sysinfo info{};
  if (sysinfo(&info) == 0) status.totalPhysical = Clamp32(static_cast<uint64_t>(info.totalram) * info.mem_unit);
  status.availablePhysical = GetAvailablePhysicalMemory();
  // The address space of a 64-bit process is far beyond 32 bits: both figures saturate.
  status.totalVirtual = 0xFFFFFFFFu;
  status.availableVirtual = 0xFFFFFFFFu;
  return status;
}

}  // namespace qvs_fs

bool IsEnoughFreeMemory(uint32_t needed) {
  const uint32_t available = qvs_fs::GetAvailablePhysicalMemory();
  if (available >= needed) return true;
  QvsLogPrintfA("free mem: %u, needed: %u", available, needed);
  return false;
}
