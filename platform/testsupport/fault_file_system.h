// A file system for tests that fails calls on purpose, in the manner of SQLite's test VFS: the
// real system calls, plus faults that fire after a number of calls of one kind (once or for
// good), a limit on the bytes the disk takes, and a log of every call. Install it with
// platform::files::ScopedFileSystem.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "file_system.h"

namespace testsupport {

// The kinds of call a fault can hit.
enum class FsCall {
  kOpen,     // any open
  kCreate,   // an open with O_CREAT (counted as kOpen too)
  kClose,    // the descriptor is closed all the same; only the result is an error
  kRead,
  kWrite,
  kSync,     // fsync of a file
  kSyncFolder,
  kTruncate,
  kSetMode,
  kStat,
  kUnlink,
  kRename,
};

class FaultFileSystem : public platform::files::PosixFileSystem {
 public:
  struct Fault {
    FsCall call = FsCall::kWrite;
    int after = 0;             // so many matching calls succeed before the fault fires
    int error = EIO;           // the errno it fails with
    bool persistent = false;   // false: fails once; true: every matching call from then on
    std::string path_contains; // only calls on a path (or a descriptor opened from one) with this text
  };

  // Adds a fault; several may be armed at once.
  void Inject(const Fault& fault);
  // Shorthand: the matching call fails after `after` successes, once or for good.
  void FailAfter(FsCall call, int after, int error = EIO, bool persistent = false) {
    Inject({call, after, error, persistent, {}});
  }
  // The disk takes `bytes` more bytes of file data: the write that crosses the limit is short,
  // every later one fails with ENOSPC; the free space of every file system is reported as what
  // is left of it.
  void SetDiskRoom(size_t bytes);
  // Disarms every fault and the disk limit; the log stays.
  void Clear();

  // One line a call: "create NAME", "open NAME", "read NAME", "write NAME", "sync NAME",
  // "sync folder NAME", "close NAME", "truncate NAME", "setmode NAME", "stat NAME",
  // "unlink NAME", "rename FROM TO" (NAME: the last component of the path), each followed by
  // " FAILED" when a fault fired.
  std::vector<std::string> Log() const;
  void ClearLog();
  // How many injected faults have fired.
  int FaultsFired() const;

  int Open(const std::string& path, int flags, mode_t mode) override;
  int Close(int fd) override;
  ssize_t ReadAt(int fd, void* buffer, size_t size, off_t offset) override;
  ssize_t WriteAt(int fd, const void* data, size_t size, off_t offset) override;
  int Sync(int fd) override;
  int Truncate(int fd, off_t size) override;
  int SetMode(int fd, mode_t mode) override;
  int Stat(int fd, struct stat* st) override;
  int StatPath(const std::string& path, struct stat* st) override;
  int Unlink(const std::string& path) override;
  int Rename(const std::string& from, const std::string& to, bool replace) override;
  int StatFileSystem(const std::string& path, struct statvfs* out) override;

 private:
  struct Armed {
    Fault fault;
    int seen = 0;
    bool fired = false;
  };
  // The errno to fail a call with (0: let it through); logs the call.
  int Check(FsCall call, const std::string& path, const std::string& what);
  std::string PathOf(int fd) const;

  mutable std::mutex mutex_;
  std::vector<Armed> faults_;
  std::map<int, std::string> fd_paths_;
  std::vector<std::string> log_;
  size_t room_ = static_cast<size_t>(-1);
  int fired_ = 0;
};

}  // namespace testsupport
