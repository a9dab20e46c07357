/*
 * Puts a layer in front of the real system calls that can refuse them. Most overrides take the
 * mutex and ask Check for an injected error; they return it negated without touching the disk, or
 * release the lock and forward to PosixFileSystem. Open records which path a descriptor came from,
 * so that later calls on the descriptor can be matched and logged by path. Writes also draw on a
 * byte budget, which StatFileSystem reports as free space.
 */
#include "fault_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace testsupport {
namespace {

std::string NameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void FaultFileSystem::Inject(const Fault& fault) {
  std::lock_guard lock(mutex_);
  // The new entry starts with a count of 0, so calls made before the injection do not use up its
  // `after`.
  faults_.push_back({fault});
}

void FaultFileSystem::SetDiskRoom(size_t bytes) {
  std::lock_guard lock(mutex_);
  room_ = bytes;
}

void FaultFileSystem::Clear() {
  std::lock_guard lock(mutex_);
  faults_.clear();
  room_ = static_cast<size_t>(-1);
}

std::vector<std::string> FaultFileSystem::Log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

void FaultFileSystem::ClearLog() {
  std::lock_guard lock(mutex_);
  log_.clear();
}

int FaultFileSystem::FaultsFired() const {
  std::lock_guard lock(mutex_);
  return fired_;
}

// The caller must hold the mutex, which is not recursive. A descriptor with no recorded path gives
// an empty string, which only a fault with no path text matches.
std::string FaultFileSystem::PathOf(int fd) const {
  const auto it = fd_paths_.find(fd);
  return it == fd_paths_.end() ? std::string() : it->second;
}

int FaultFileSystem::Check(FsCall call, const std::string& path, const std::string& what) {
  int error = 0;
  for (Armed& armed : faults_) {
    // A kOpen fault also hits creating opens; a kCreate fault does not hit plain ones.
    const bool kind = armed.fault.call == call || (armed.fault.call == FsCall::kOpen && call == FsCall::kCreate);
    if (!kind || path.find(armed.fault.path_contains) == std::string::npos) continue;
    // With `after` 2 the first two matching calls see counts 0 and 1 and pass, and the third
    // fails. A one-shot fault then stays in the list but is skipped.
    if (armed.seen++ < armed.fault.after || (armed.fired && !armed.fault.persistent)) continue;
    armed.fired = true;
    ++fired_;
    error = armed.fault.error;
    // The first fault to fire ends the search, so those behind it do not count this call.
    break;
  }
  log_.push_back(what + (error ? " FAILED" : ""));
  return error;
}

int FaultFileSystem::Open(const std::string& path, int flags, mode_t mode) {
  {
    std::lock_guard lock(mutex_);
    const bool create = (flags & O_CREAT) != 0;
    if (const int error = Check(create ? FsCall::kCreate : FsCall::kOpen, path,
                                (create ? "create " : "open ") + NameOf(path))) {
      return -error;
    }
  }
  const int fd = PosixFileSystem::Open(path, flags, mode);
  if (fd >= 0) {
    std::lock_guard lock(mutex_);
    fd_paths_[fd] = path;
  }
  return fd;
}

int FaultFileSystem::Close(int fd) {
  int error;
  {
    std::lock_guard lock(mutex_);
    const std::string path = PathOf(fd);
    error = Check(FsCall::kClose, path, "close " + NameOf(path));
    // Forgotten before the real close: once that frees the number, another thread's Open may get
    // it and record its own path, which a later erase would remove.
    fd_paths_.erase(fd);
  }
  const int rc = PosixFileSystem::Close(fd);
  return error ? -error : rc;
}

ssize_t FaultFileSystem::ReadAt(int fd, void* buffer, size_t size, off_t offset) {
  {
    std::lock_guard lock(mutex_);
    const std::string path = PathOf(fd);
    if (const int error = Check(FsCall::kRead, path, "read " + NameOf(path))) return -error;
  }
  return PosixFileSystem::ReadAt(fd, buffer, size, offset);
}

ssize_t FaultFileSystem::WriteAt(int fd, const void* data, size_t size, off_t offset) {
  size_t allowed = size;
  {
    std::lock_guard lock(mutex_);
    const std::string path = PathOf(fd);
    if (const int error = Check(FsCall::kWrite, path, "write " + NameOf(path))) return -error;
    if (size > 0 && room_ == 0) return -ENOSPC;
    // With room for 10 bytes, a write of 16 is cut to 10 and the next gets ENOSPC. Without a limit
    // room_ is the largest size_t, so the minimum is the full size.
    allowed = std::min(size, room_);
  }
  const ssize_t n = PosixFileSystem::WriteAt(fd, data, allowed, offset);
  if (n > 0) {
    std::lock_guard lock(mutex_);
    if (room_ != static_cast<size_t>(-1)) room_ -= static_cast<size_t>(n);
  }
  return n;
}

int FaultFileSystem::Sync(int fd) {
  struct stat st{};
  // Asks the base class directly, so this extra stat is neither logged nor open to faults.
  const bool folder = PosixFileSystem::Stat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  {
    std::lock_guard lock(mutex_);
    const std::string path = PathOf(fd);
    if (const int error = Check(folder ? FsCall::kSyncFolder : FsCall::kSync, path,
                                (folder ? "sync folder " : "sync ") + NameOf(path))) {
      return -error;
    }
  }
  return PosixFileSystem::Sync(fd);
}

int FaultFileSystem::Truncate(int fd, off_t size) {
  {
    std::lock_guard lock(mutex_);
    const std::string path = PathOf(fd);
    if (const int error = Check(FsCall::kTruncate, path, "truncate " + NameOf(path))) return -error;
  }
  return PosixFileSystem::Truncate(fd, size);
}

int FaultFileSystem::SetMode(int fd, mode_t mode) {
  {
    std::lock_guard lock(mutex_);
    const std::string path = PathOf(fd);
    if (const int error = Check(FsCall::kSetMode, path, "setmode " + NameOf(path))) return -error;
  }
  return PosixFileSystem::SetMode(fd, mode);
}

int FaultFileSystem::Stat(int fd, struct stat* st) {
  {
    std::lock_guard lock(mutex_);
    const std::string path = PathOf(fd);
    if (const int error = Check(FsCall::kStat, path, "stat " + NameOf(path))) return -error;
  }
  return PosixFileSystem::Stat(fd, st);
}

int FaultFileSystem::StatPath(const std::string& path, struct stat* st) {
  {
    std::lock_guard lock(mutex_);
    if (const int error = Check(FsCall::kStat, path, "stat " + NameOf(path))) return -error;
  }
  return PosixFileSystem::StatPath(path, st);
}

int FaultFileSystem::Unlink(const std::string& path) {
  {
    std::lock_guard lock(mutex_);
    if (const int error = Check(FsCall::kUnlink, path, "unlink " + NameOf(path))) return -error;
  }
  return PosixFileSystem::Unlink(path);
}

int FaultFileSystem::Rename(const std::string& from, const std::string& to, bool replace) {
  {
    std::lock_guard lock(mutex_);
    // The two paths are joined by a newline, so a fault's text can match either one.
    if (const int error = Check(FsCall::kRename, from + "\n" + to, "rename " + NameOf(from) + " " + NameOf(to))) {
      return -error;
    }
  }
  return PosixFileSystem::Rename(from, to, replace);
}

int FaultFileSystem::StatFileSystem(const std::string& path, struct statvfs* out) {
  const int rc = PosixFileSystem::StatFileSystem(path, out);
  std::lock_guard lock(mutex_);
  if (rc < 0 || room_ == static_cast<size_t>(-1)) return rc;
  const unsigned long unit = out->f_frsize ? out->f_frsize : out->f_bsize;
  // Rounds down to whole blocks: 10000 bytes left in units of 4096 is 2.
  out->f_bavail = out->f_bfree = unit ? room_ / unit : 0;
  return rc;
}

}  // namespace testsupport
