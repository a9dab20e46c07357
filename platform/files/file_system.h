// The seam under all file access: every system call that platform::files makes goes through one
// small interface, so that a test can replace it to inject I/O errors, short writes and failed
// renames, and prove that nothing the user cares about is lost when the disk misbehaves.
//
// Calls return 0 (or a count) on success and a negated errno value on failure, so a replacement
// never has to set errno. Paths are POSIX paths in UTF-8.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>

#include <string>

namespace platform::files {

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // open(2); O_CLOEXEC is always added. Returns the descriptor.
  virtual int Open(const std::string& path, int flags, mode_t mode) = 0;
  virtual int Close(int fd) = 0;
  // pread(2) / pwrite(2): may transfer fewer bytes than asked.
  virtual ssize_t ReadAt(int fd, void* buffer, size_t size, off_t offset) = 0;
  virtual ssize_t WriteAt(int fd, const void* data, size_t size, off_t offset) = 0;
  // fsync(2), also of a folder opened read-only.
  virtual int Sync(int fd) = 0;
  virtual int Truncate(int fd, off_t size) = 0;
  virtual int SetMode(int fd, mode_t mode) = 0;
  virtual int Stat(int fd, struct stat* st) = 0;
  // stat(2) of a path (follows symbolic links).
  virtual int StatPath(const std::string& path, struct stat* st) = 0;
  // fcntl(2) record locks: F_OFD_SETLK, F_OFD_GETLK.
  virtual int Lock(int fd, int command, struct flock* lock) = 0;
  virtual int Unlink(const std::string& path) = 0;
  // rename(2); with replace false the rename fails with -EEXIST when `to` exists.
  virtual int Rename(const std::string& from, const std::string& to, bool replace) = 0;
  virtual int StatFileSystem(const std::string& path, struct statvfs* out) = 0;
};

// The real thing: the system calls themselves (retried on EINTR).
class PosixFileSystem : public FileSystem {
 public:
  int Open(const std::string& path, int flags, mode_t mode) override;
  int Close(int fd) override;
  ssize_t ReadAt(int fd, void* buffer, size_t size, off_t offset) override;
  ssize_t WriteAt(int fd, const void* data, size_t size, off_t offset) override;
  int Sync(int fd) override;
  int Truncate(int fd, off_t size) override;
  int SetMode(int fd, mode_t mode) override;
  int Stat(int fd, struct stat* st) override;
  int StatPath(const std::string& path, struct stat* st) override;
  int Lock(int fd, int command, struct flock* lock) override;
  int Unlink(const std::string& path) override;
  int Rename(const std::string& from, const std::string& to, bool replace) override;
  int StatFileSystem(const std::string& path, struct statvfs* out) override;
};

// The file system in use: the PosixFileSystem unless a test installed another.
FileSystem& ActiveFileSystem();

// Installs `fs` (nullptr: the PosixFileSystem) and returns the one it replaces. Meant for tests;
// install before opening files and restore after closing them.
FileSystem* SetActiveFileSystem(FileSystem* fs);

// Installs a file system for one scope.
class ScopedFileSystem {
 public:
  explicit ScopedFileSystem(FileSystem& fs) : previous_(SetActiveFileSystem(&fs)) {}
  ~ScopedFileSystem() { SetActiveFileSystem(previous_); }
  ScopedFileSystem(const ScopedFileSystem&) = delete;
  ScopedFileSystem& operator=(const ScopedFileSystem&) = delete;

 private:
  FileSystem* previous_;
};

}  // namespace platform::files
