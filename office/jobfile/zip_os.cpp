#include "zip_os.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>

#include "utf.h"
#include "zip_paths.h"

namespace jobfile::zipos {
namespace {

bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

PathStatus StatPath(std::u16string_view path) {
  PathStatus status;
  const std::string p = ToPosixPath(path);
  struct stat st {};
  if (p.empty() || ::stat(p.c_str(), &st) != 0) return status;
  struct stat lst {};
  status.is_link = ::lstat(p.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode);
  status.exists = true;
  status.is_folder = S_ISDIR(st.st_mode);
  status.size = status.is_folder ? 0 : static_cast<uint64_t>(st.st_size);
  status.modified = st.st_mtime;
  status.attributes = status.is_folder ? kAttrDirectory : kAttrArchive;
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
  std::sort(names.begin(), names.end());
  return names;
}

bool MakeFolder(std::u16string_view folder) {
  const std::string p = ToPosixPath(folder);
  if (::mkdir(p.c_str(), 0777) == 0) return true;
  struct stat st {};
  return errno == EEXIST && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool RemoveFile(std::u16string_view file) { return ::unlink(ToPosixPath(file).c_str()) == 0; }

bool RemoveEmptyFolder(std::u16string_view folder) { return ::rmdir(ToPosixPath(folder).c_str()) == 0; }

bool CopyFileOver(std::u16string_view source, std::u16string_view target) {
  SourceFile in;
  if (!in.Open(source)) return false;
  const PathStatus status = StatPath(source);
  TargetFile out;
  if (!out.Create(target)) return false;
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const long long n = in.Read(buffer.data(), buffer.size());
    if (n < 0) return false;
    if (n == 0) break;
    if (!out.Write(buffer.data(), static_cast<size_t>(n))) return false;
  }
  return out.Commit(status.modified);
}

bool SetModifyTime(std::u16string_view path, std::time_t when) {
  const timespec times[2] = {{0, UTIME_OMIT}, {when, 0}};
  return ::utimensat(AT_FDCWD, ToPosixPath(path).c_str(), times, 0) == 0;
}

bool TouchNow(std::u16string_view path) { return ::utimensat(AT_FDCWD, ToPosixPath(path).c_str(), nullptr, 0) == 0; }

uint64_t FreeDiskSpace(std::u16string_view folder) {
  struct statvfs vfs {};
  if (::statvfs(ToPosixPath(folder).c_str(), &vfs) != 0) return 0;
  return static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

SourceFile::~SourceFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool SourceFile::Open(std::u16string_view path) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = ::open(ToPosixPath(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return false;
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  return true;
}

long long SourceFile::Read(void* buffer, size_t size) {
  if (fd_ < 0) return -1;
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, size);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

TargetFile::~TargetFile() { Discard(); }

bool TargetFile::Create(std::u16string_view target) {
  Discard();
  target_path_ = ToPosixPath(target);
  const size_t slash = target_path_.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target_path_.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target_path_ : target_path_.substr(slash + 1);
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".part-%d-%u", static_cast<int>(::getpid()), counter++);
    temp_path_ = folder + "." + name + suffix;
    fd_ = ::open(temp_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) return true;
    if (errno != EEXIST) break;
  }
  temp_path_.clear();
  return false;
}

bool TargetFile::Write(const void* data, size_t size) { return fd_ >= 0 && WriteAll(fd_, data, size); }

bool TargetFile::Commit(std::time_t modified) {
  if (fd_ < 0) return false;
  const timespec times[2] = {{0, UTIME_OMIT}, {modified, 0}};
  ::futimens(fd_, times);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 || ::rename(temp_path_.c_str(), target_path_.c_str()) != 0) {
    ::unlink(temp_path_.c_str());
    temp_path_.clear();
    return false;
  }
  temp_path_.clear();
  return true;
}

void TargetFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
  temp_path_.clear();
}

}  // namespace jobfile::zipos
