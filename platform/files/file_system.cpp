/*
 * Forwards file operations to the Linux system calls and turns their errno results into negated
 * return values. Callers reach an implementation through ActiveFileSystem, which hands out either
 * the installed replacement or the built-in g_posix object. Most calls go through Retry, so an
 * interrupting signal stays invisible to callers.
 */
#include "file_system.h"

#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace platform::files {
namespace {

// Repeats the call while it fails with EINTR, then folds errno into the result: a failed open with
// EACCES (13) comes back as -13, while a descriptor or byte count passes through unchanged.
template <typename Call>
auto Retry(Call call) -> decltype(call()) {
  decltype(call()) result;
  do {
    result = call();
  } while (result < 0 && errno == EINTR);
  return result < 0 ? -errno : result;
}

PosixFileSystem g_posix;
// Null stands for g_posix, so nothing has to be installed before the first file access.
std::atomic<FileSystem*> g_active{nullptr};

}  // namespace

int PosixFileSystem::Open(const std::string& path, int flags, mode_t mode) {
  return Retry([&] { return ::open(path.c_str(), flags | O_CLOEXEC, mode); });
}

int PosixFileSystem::Close(int fd) {
  // A close interrupted by a signal has still released the descriptor; never retry it.
  return ::close(fd) == 0 || errno == EINTR ? 0 : -errno;
}

ssize_t PosixFileSystem::ReadAt(int fd, void* buffer, size_t size, off_t offset) {
  return Retry([&] { return ::pread(fd, buffer, size, offset); });
}

ssize_t PosixFileSystem::WriteAt(int fd, const void* data, size_t size, off_t offset) {
  return Retry([&] { return ::pwrite(fd, data, size, offset); });
}

int PosixFileSystem::Sync(int fd) {
  return Retry([&] { return ::fsync(fd); });
}

int PosixFileSystem::Truncate(int fd, off_t size) {
  return Retry([&] { return ::ftruncate(fd, size); });
}

int PosixFileSystem::SetMode(int fd, mode_t mode) {
  return Retry([&] { return ::fchmod(fd, mode); });
}

int PosixFileSystem::Stat(int fd, struct stat* st) {
  return Retry([&] { return ::fstat(fd, st); });
}

int PosixFileSystem::StatPath(const std::string& path, struct stat* st) {
  return Retry([&] { return ::stat(path.c_str(), st); });
}

int PosixFileSystem::Lock(int fd, int command, struct flock* lock) {
  return Retry([&] { return ::fcntl(fd, command, lock); });
}

int PosixFileSystem::Unlink(const std::string& path) {
  return Retry([&] { return ::unlink(path.c_str()); });
}

int PosixFileSystem::Rename(const std::string& from, const std::string& to, bool replace) {
  if (replace) return Retry([&] { return ::rename(from.c_str(), to.c_str()); });
  const int result = Retry([&] { return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE); });
  if (result != -EINVAL) return result;
  // A file system without RENAME_NOREPLACE: check, then rename (a small window, but no better).
  struct stat st{};
  // lstat looks at the name itself, so a dangling symbolic link also counts as an existing target.
  if (::lstat(to.c_str(), &st) == 0) return -EEXIST;
  return Retry([&] { return ::rename(from.c_str(), to.c_str()); });
}

int PosixFileSystem::StatFileSystem(const std::string& path, struct statvfs* out) {
  return Retry([&] { return ::statvfs(path.c_str(), out); });
}

FileSystem& ActiveFileSystem() {
  FileSystem* fs = g_active.load(std::memory_order_acquire);
  return fs ? *fs : g_posix;
}

// Only the pointer is stored: fs must stay alive while it is installed. The release half of the
// exchange pairs with the acquire load in ActiveFileSystem, so a thread that sees the pointer also
// sees the object set up before it.
FileSystem* SetActiveFileSystem(FileSystem* fs) {
  FileSystem* previous = g_active.exchange(fs, std::memory_order_acq_rel);
  return previous;
}

}  // namespace platform::files
