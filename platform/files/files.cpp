/*
 * Gives POSIX files the behaviour of Win32 handles: access rights, share modes, creation
 * dispositions and Win32 error codes. OpenFile chooses the open flags, checks what it got, claims
 * the share rights and only then fills in a File, which keeps its own position and passes it to
 * each read and write. Deleting, moving and replacing first take a DeleteClaim on the names
 * involved and hold it while the name changes. System calls go mostly through ActiveFileSystem,
 * and their negated errno results become Win32 codes through PathError or WinErrorFromErrno.
 */
#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <climits>
#include <utility>

#include "atomic_file.h"
#include "file_system.h"
#include "files_internal.h"
#include "share_locks.h"

namespace platform::files {

using internal::ClaimShare;
using internal::kAllRights;
using internal::kRightDelete;
using internal::kRightRead;
using internal::kRightWrite;

namespace internal {

std::string ParentOf(const std::string& path) { return paths::ParentFolderOf(path); }

// "/a/b.txt" gives "b.txt", a path without a slash gives itself, and "/a/" gives an empty name,
// which AtomicFileWriter::Create refuses.
std::string NameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Takes a positive errno. ENOENT alone does not tell whether the file or its folder is missing, so
// the parent is looked up: with "/a/b" the result is kErrorFileNotFound if "/a" is a folder and
// kErrorPathNotFound otherwise.
WinError PathError(int err, const std::string& path) {
  switch (err) {
    case ENOENT: {
      struct stat st{};
      const bool folder_exists = ActiveFileSystem().StatPath(ParentOf(path), &st) == 0 && S_ISDIR(st.st_mode);
      return folder_exists ? kErrorFileNotFound : kErrorPathNotFound;
    }
    case ENOTDIR: return kErrorPathNotFound;
    case ETXTBSY: return kErrorSharingViolation;  // a running program's file
    case EXDEV: return kErrorNotSameDevice;
    default: return WinErrorFromErrno(err);
  }
}

DeleteClaim ClaimForDelete(const std::string& path, bool also_write) {
  FileSystem& fs = ActiveFileSystem();
  DeleteClaim claim;
  // O_NOFOLLOW: removing or renaming a symbolic link does not touch the file it points to.
  const int base = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  int fd = fs.Open(path, O_RDONLY | base, 0);
  // A file with write but no read permission, such as mode 0200, can still be opened this way and
  // claimed.
  if (fd == -EACCES) fd = fs.Open(path, O_WRONLY | base, 0);
  if (fd == -ENOENT || fd == -ENOTDIR) {
    claim.missing = true;
    claim.error = PathError(-fd, path);
    return claim;
  }
  if (fd < 0) return claim;  // a link, or no permission to open: the call itself decides
  claim.fd = fd;
  struct stat st{};
  // Folders and special files take no share claim. The is_folder flag leaves the decision to the
  // caller: DeleteFile and ReplaceFile refuse a folder, while MoveFile goes on to rename it.
  if (fs.Stat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
    claim.is_folder = S_ISDIR(st.st_mode);
    return claim;
  }
  const uint32_t rights = kRightDelete | (also_write ? kRightWrite : 0);
  claim.error = ClaimShare(fd, rights, rights, kAllRights);
  return claim;
}

// Syncing a file does not by itself store its directory entry; a rename or a new name needs this
// sync of the folder as well. The descriptor is closed before the sync result is reported.
WinError SyncFolder(const std::string& folder) {
  FileSystem& fs = ActiveFileSystem();
  const int fd = fs.Open(folder, O_RDONLY | O_DIRECTORY, 0);
  if (fd < 0) return PathError(-fd, folder);
  const int synced = fs.Sync(fd);
  fs.Close(fd);
  return synced < 0 ? WinErrorFromErrno(-synced) : kErrorSuccess;
}

}  // namespace internal

namespace {

using internal::ClaimForDelete;
using internal::DeleteClaim;
using internal::ParentOf;
using internal::PathError;
using internal::SyncFolder;

uint32_t RightsOf(Access access) {
  uint32_t rights = 0;
  if (access & kGenericRead) rights |= kRightRead;
  if (access & kGenericWrite) rights |= kRightWrite;
  if (access & kDelete) rights |= kRightDelete;
  return rights;
}

// MoveFile across file systems: copies the file beside the target, places it, then deletes the
// source, which `source` keeps claimed meanwhile.
WinError MoveAcross(const DeleteClaim& source, const std::string& from, const std::string& to, bool replace) {
  FileSystem& fs = ActiveFileSystem();
  struct stat st{};
  // Only a regular file with an open claim can be copied. Folders and symbolic links get
  // kErrorNotSameDevice, as if copying had not been allowed.
  if (source.fd < 0 || fs.Stat(source.fd, &st) != 0 || !S_ISREG(st.st_mode)) return kErrorNotSameDevice;
  AtomicWriteOptions options;
  // Unlike CopyFile, a move keeps write access for group and others, since it is meant to be the
  // same file in a new place.
  options.mode = static_cast<int>(st.st_mode & 0777);
  options.replace_existing = replace;
  AtomicFileWriter copy;
  if (const WinError error = copy.Create(to, options)) return error;
  std::string buffer(1 << 16, '\0');
  // Reads through the claimed descriptor rather than the path, so the bytes come from the claimed
  // file even if its name changes meanwhile. A short read only advances offset, and an early
  // return lets the destructor of copy remove the sibling.
  for (off_t offset = 0;;) {
    const ssize_t n = fs.ReadAt(source.fd, buffer.data(), buffer.size(), offset);
    if (n < 0) return n == -EIO ? kErrorReadFault : WinErrorFromErrno(static_cast<int>(-n));
    if (n == 0) break;
    if (const WinError error = copy.Append(buffer.data(), static_cast<size_t>(n))) return error;
    offset += n;
  }
  // The source is unlinked only after the copy is durable and in place. If the unlink fails, both
  // files exist and the error is returned, but the content is not lost.
  if (const WinError error = copy.Commit()) return error;
  const int rc = fs.Unlink(from);
  return rc < 0 ? PathError(-rc, from) : kErrorSuccess;
}

}  // namespace

// Leaves other with fd_ at -1, so its destructor will neither close the descriptor nor delete the
// file.
File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      access_(other.access_),
      delete_on_close_(other.delete_on_close_),
      position_(other.position_),
      path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
  // Without this check a self-move would close the very file it should keep.
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    access_ = other.access_;
    delete_on_close_ = other.delete_on_close_;
    position_ = other.position_;
    path_ = std::move(other.path_);
  }
  return *this;
}

// An error from this implicit Close reaches nobody; callers that need to know, as
// AtomicFileWriter::Commit does, call Close themselves.
File::~File() {
  if (fd_ >= 0) Close();
}

// Keeps reading until size bytes have arrived, the file ends or an error occurs. Reaching the end
// is a success with a smaller count: 64 bytes asked for with 36 left gives 36, and the next call
// gives 0. After an error the position still moves past the bytes already delivered, and
// bytes_read reports them.
WinError File::Read(void* buffer, size_t size, size_t* bytes_read) {
  size_t total = 0;
  if (bytes_read) *bytes_read = 0;
  if (fd_ < 0) return kErrorInvalidHandle;
  if (!(access_ & kGenericRead)) return kErrorAccessDenied;
  WinError error = kErrorSuccess;
  while (total < size) {
    const ssize_t n = ActiveFileSystem().ReadAt(fd_, static_cast<char*>(buffer) + total, size - total,
                                                static_cast<off_t>(position_ + total));
    if (n < 0) {
      error = n == -EIO ? kErrorReadFault : WinErrorFromErrno(static_cast<int>(-n));
      break;
    }
    if (n == 0) break;
    total += static_cast<size_t>(n);
  }
  position_ += total;
  if (bytes_read) *bytes_read = total;
  return error;
}

// Success means that all size bytes were written, however many short writes that took. On an error
// the position and bytes_written still cover the part that got through.
WinError File::Write(const void* data, size_t size, size_t* bytes_written) {
  size_t total = 0;
  if (bytes_written) *bytes_written = 0;
  if (fd_ < 0) return kErrorInvalidHandle;
  if (!(access_ & kGenericWrite)) return kErrorAccessDenied;
  WinError error = kErrorSuccess;
  while (total < size) {
    const ssize_t n = ActiveFileSystem().WriteAt(fd_, static_cast<const char*>(data) + total, size - total,
                                                 static_cast<off_t>(position_ + total));
    if (n <= 0) {
      // A write that makes no progress has to end the loop, or it would spin forever; it is
      // reported as a full disk.
      error = n == 0 ? kErrorDiskFull : WinErrorFromErrno(static_cast<int>(-n));
      break;
    }
    total += static_cast<size_t>(n);
  }
  position_ += total;
  if (bytes_written) *bytes_written = total;
  return error;
}

// Changes only position_, and only on success. With a size of 100, a distance of -30 from kEnd
// gives 70. A position past the end is accepted, and a later write there leaves a gap that reads
// as zeros.
WinError File::Seek(int64_t distance, SeekOrigin origin, uint64_t* new_position) {
  if (fd_ < 0) return kErrorInvalidHandle;
  int64_t base = 0;
  if (origin == SeekOrigin::kCurrent) {
    base = static_cast<int64_t>(position_);
  } else if (origin == SeekOrigin::kEnd) {
    uint64_t size = 0;
    if (const WinError error = GetSize(&size)) return error;
    base = static_cast<int64_t>(size);
  }
  int64_t target = 0;
  // Signed overflow is undefined in C++, so the sum is checked as it is made rather than
  // afterwards.
  if (__builtin_add_overflow(base, distance, &target)) return kErrorInvalidParameter;
  if (target < 0) return kErrorNegativeSeek;
  position_ = static_cast<uint64_t>(target);
  if (new_position) *new_position = position_;
  return kErrorSuccess;
}

// Needs no access right, so it works on a handle opened for attributes alone. The size is written
// only on success.
WinError File::GetSize(uint64_t* size) const {
  if (fd_ < 0) return kErrorInvalidHandle;
  struct stat st{};
  if (const int rc = ActiveFileSystem().Stat(fd_, &st); rc < 0) return WinErrorFromErrno(-rc);
  *size = static_cast<uint64_t>(st.st_size);
  return kErrorSuccess;
}

WinError File::SetSize(uint64_t size) {
  if (fd_ < 0) return kErrorInvalidHandle;
  if (!(access_ & kGenericWrite)) return kErrorAccessDenied;
  // off_t is signed; a larger value would turn negative in the cast below. The file position is
  // left alone, so after shrinking it can lie beyond the new end.
  if (size > static_cast<uint64_t>(INT64_MAX)) return kErrorInvalidParameter;
  const int rc = ActiveFileSystem().Truncate(fd_, static_cast<off_t>(size));
  return rc < 0 ? WinErrorFromErrno(-rc) : kErrorSuccess;
}

WinError File::Flush() {
  if (fd_ < 0) return kErrorInvalidHandle;
  if (!(access_ & kGenericWrite)) return kErrorAccessDenied;
  const int rc = ActiveFileSystem().Sync(fd_);
  return rc < 0 ? WinErrorFromErrno(-rc) : kErrorSuccess;
}

// The delete comes before the close, so the share locks are still held while the name goes away.
// The handle is spent even when an error is returned, and the first error wins over a later one
// from closing.
WinError File::Close() {
  if (fd_ < 0) return kErrorInvalidHandle;
  FileSystem& fs = ActiveFileSystem();
  WinError error = kErrorSuccess;
  if (delete_on_close_) {
    // Remove the name only while it still names our file (it may have been renamed or replaced).
    struct stat mine{}, named{};
    // Device and inode number together identify a file; the inode number alone can repeat on
    // another file system.
    if (fs.Stat(fd_, &mine) == 0 && fs.StatPath(path_, &named) == 0 && mine.st_dev == named.st_dev &&
        mine.st_ino == named.st_ino) {
      if (const int rc = fs.Unlink(path_); rc < 0) error = PathError(-rc, path_);
    }
  }
  // Closing the descriptor also releases this handle's share locks.
  if (const int rc = fs.Close(std::exchange(fd_, -1)); rc < 0 && error == kErrorSuccess)
    error = WinErrorFromErrno(-rc);
  return error;
}

OpenResult OpenFile(std::string_view path_text, Access access, ShareMode share, Disposition disposition,
                    OpenFlags flags) {
  OpenResult result;
  const std::string path = paths::ToPosixPath(path_text);
  const auto code = static_cast<uint32_t>(disposition);
  if (path.empty()) {
    result.error = kErrorPathNotFound;
    return result;
  }
  // The range check catches integers cast to Disposition. Truncating an existing file also
  // requires write access, whereas kCreateAlways does not.
  if (code < 1 || code > 5 || (disposition == Disposition::kTruncateExisting && !(access & kGenericWrite))) {
    result.error = kErrorInvalidParameter;
    return result;
  }
  // Deleting at close counts as delete access, so the share claim below has to announce it to
  // other holders.
  if (flags & kFlagDeleteOnClose) access |= kDelete;
  const bool truncates = disposition == Disposition::kCreateAlways || disposition == Disposition::kTruncateExisting;

  // Open for reading whenever possible, even for write-only access, so that the handle can
  // publish its share locks (they need a readable descriptor); Read() still checks the access.
  int modes[2] = {O_RDONLY, -1};
  // Truncation needs a writable descriptor even when the caller asked only to read. The write-only
  // fallback is offered only if reading was not requested, since such a descriptor could not serve
  // Read.
  if ((access & kGenericWrite) || truncates) {
    modes[0] = O_RDWR;
    if (!(access & kGenericRead)) modes[1] = O_WRONLY;
  } else if (!(access & kGenericRead) &&
             (disposition == Disposition::kOpenExisting)) {
    modes[1] = O_PATH;  // attribute or delete access to a file we may not read
  }
  // A FIFO opened for reading would wait for a writer: the regular-file check comes first.
  const int base = O_NOCTTY | ((flags & kFlagWriteThrough) ? O_DSYNC : 0) | ((flags & kFlagRegularFileOnly) ? O_NONBLOCK : 0);
  FileSystem& fs = ActiveFileSystem();
  // Tries the fallback mode only on a permission failure. The 0644 matters only when O_CREAT makes
  // a new file, and the umask then applies to it.
  auto open_with = [&](int extra) {
    int fd = fs.Open(path, modes[0] | base | extra, 0644);
    if (fd == -EACCES && modes[1] != -1) fd = fs.Open(path, modes[1] | base | extra, 0644);
    return fd;
  };

  int fd = -ENOENT;
  bool existed = false;
  // What may create or truncate never follows a symbolic link at the last name: O_CREAT | O_EXCL
  // refuses one by itself, and the second step of "create unless it exists" takes O_NOFOLLOW, so
  // a link planted there (or swapped in between) is refused rather than written through.
  // "Create unless it exists" is two steps; a file removed in between sends us round again.
  for (int round = 0; round < 16; ++round) {
    if (disposition == Disposition::kCreateNew) {
      fd = open_with(O_CREAT | O_EXCL);
    } else if (disposition == Disposition::kCreateAlways || disposition == Disposition::kOpenAlways) {
      fd = open_with(O_CREAT | O_EXCL);
      if (fd == -EEXIST) {
        fd = open_with(O_NOFOLLOW);
        // The file existed a moment ago and is gone now, so creating it may succeed in the next
        // round. A dangling symbolic link gives ELOOP instead and leaves the loop.
        if (fd == -ENOENT) continue;
        existed = true;
      }
    } else {
      fd = open_with(disposition == Disposition::kTruncateExisting ? O_NOFOLLOW : 0);
      existed = true;
    }
    break;
  }
  if (fd < 0) {
    // With O_NOFOLLOW, ELOOP means that the last name is a symbolic link. kOpenExisting does
    // follow links, so there it goes through the ordinary mapping.
    result.error = fd == -ELOOP && disposition != Disposition::kOpenExisting ? kErrorAccessDenied : PathError(-fd, path);
    return result;
  }
  struct stat st{};
  // Linux lets a folder be opened read-only, so it has to be turned away here. Checking the
  // descriptor rather than the path guarantees that the answer concerns the file just opened.
  if (const int rc = fs.Stat(fd, &st); rc < 0 || S_ISDIR(st.st_mode)) {
    fs.Close(fd);
    result.error = rc < 0 ? WinErrorFromErrno(-rc) : kErrorAccessDenied;
    return result;
  }
  if ((flags & kFlagRegularFileOnly) && !S_ISREG(st.st_mode)) {
    fs.Close(fd);
    result.error = kErrorBadFileType;
    return result;
  }
  // Reads and writes of the regular file wait as usual.
  if ((flags & kFlagRegularFileOnly) && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    fs.Close(fd);
    result.error = WinErrorFromErrno(errno);
    return result;
  }
  // Truncating someone's data is a write, whatever access the new handle keeps afterwards.
  const uint32_t rights = RightsOf(access);
  // uses is what this open does now, rights what the handle may do later. For kCreateAlways with
  // kGenericRead on an existing file, uses is read and write while rights is read alone.
  const uint32_t uses = rights | (truncates && existed ? kRightWrite : 0);
  if (const WinError error = ClaimShare(fd, uses, rights, share & kShareAll)) {
    fs.Close(fd);
    result.error = error;
    return result;
  }
  // Truncation waits until the share claim has succeeded, which is why O_TRUNC is not among the
  // open flags: a refused open must leave the other holder's data intact.
  if (truncates && existed && st.st_size != 0) {
    if (const int rc = fs.Truncate(fd, 0); rc < 0) {
      fs.Close(fd);
      result.error = WinErrorFromErrno(-rc);
      return result;
    }
  }
  // The File takes ownership of the descriptor only here, so each failure path above has to close
  // fd itself.
  result.file.fd_ = fd;
  result.file.access_ = access;
  result.file.delete_on_close_ = (flags & kFlagDeleteOnClose) != 0;
  result.file.path_ = path;
  result.already_existed =
      existed && (disposition == Disposition::kCreateAlways || disposition == Disposition::kOpenAlways);
  return result;
}

// The claim lives until the return, so the unlink happens while it is held. For a symbolic link
// the link itself is removed.
WinError DeleteFile(std::string_view path_text) {
  const std::string path = paths::ToPosixPath(path_text);
  if (path.empty()) return kErrorPathNotFound;
  DeleteClaim claim = ClaimForDelete(path);
  if (claim.error) return claim.error;
  if (claim.is_folder) return kErrorAccessDenied;
  const int rc = ActiveFileSystem().Unlink(path);
  return rc < 0 ? PathError(-rc, path) : kErrorSuccess;
}

WinError MoveFile(std::string_view from_text, std::string_view to_text, uint32_t flags) {
  const std::string from = paths::ToPosixPath(from_text);
  const std::string to = paths::ToPosixPath(to_text);
  if (from.empty() || to.empty()) return kErrorPathNotFound;
  const bool replace = (flags & kMoveReplaceExisting) != 0;
  DeleteClaim source = ClaimForDelete(from);
  if (source.error) return source.error;
  // Without kMoveReplaceExisting the target is not claimed, because the rename itself fails if it
  // exists. A missing target is no obstacle when replacing.
  DeleteClaim target = replace ? ClaimForDelete(to) : DeleteClaim();
  if (target.error && !target.missing) return target.error;
  FileSystem& fs = ActiveFileSystem();
  if (const int rc = fs.Rename(from, to, replace); rc < 0) {
    if (rc == -EXDEV && (flags & kMoveCopyAllowed)) return MoveAcross(source, from, to, replace);
    if (rc == -EEXIST) return kErrorAlreadyExists;
    if (rc == -ENOTEMPTY) return kErrorAccessDenied;
    // The source was already claimed, so ENOENT most likely concerns the target's folder; passing
    // the target path lets PathError report kErrorPathNotFound.
    return PathError(-rc, rc == -ENOENT ? to : from);
  }
  // A rename between folders changes two directories, and each needs its own sync: one for the new
  // name, one for the removal of the old.
  if (flags & kMoveWriteThrough) {
    if (const WinError error = SyncFolder(ParentOf(to))) return error;
    if (ParentOf(from) != ParentOf(to)) return SyncFolder(ParentOf(from));
  }
  return kErrorSuccess;
}

WinError ReplaceFile(std::string_view replacement_text, std::string_view target_text) {
  const std::string replacement = paths::ToPosixPath(replacement_text);
  const std::string target = paths::ToPosixPath(target_text);
  if (replacement.empty() || target.empty()) return kErrorPathNotFound;
  FileSystem& fs = ActiveFileSystem();
  DeleteClaim source = ClaimForDelete(replacement);
  if (source.error) return source.error;
  if (source.is_folder) return kErrorAccessDenied;
  // The replacement's content must reach the disk before the rename does; otherwise a crash could
  // leave the target's name on incomplete data.
  if (source.fd >= 0) {
    if (const int rc = fs.Sync(source.fd); rc < 0) return WinErrorFromErrno(-rc);
  }
  DeleteClaim old = ClaimForDelete(target);
  if (old.error && !old.missing) return old.error;
  if (old.is_folder) return kErrorAccessDenied;
  if (const int rc = fs.Rename(replacement, target, true); rc < 0) return PathError(-rc, rc == -ENOENT ? replacement : target);
  // The replacement has already happened here, so an error from this sync does not mean that the
  // old file is still in place.
  return SyncFolder(ParentOf(target));
}

// Uses the default options, so an existing target is replaced and the result is durable. Empty
// bytes give an empty file, and a failure before the rename leaves the old content.
WinError WriteFileAtomically(std::string_view path, std::string_view bytes) {
  AtomicFileWriter writer;
  if (const WinError error = writer.Create(path)) return error;
  if (const WinError error = writer.Append(bytes)) return error;
  return writer.Commit();
}

WinError GetFreeSpace(std::string_view folder_text, FreeSpace* space) {
  const std::string folder = paths::ToPosixPath(folder_text);
  if (folder.empty()) return kErrorPathNotFound;
  struct statvfs vfs{};
  // The whole path is meant to be a folder, so a missing one is a missing path. PathError would
  // report kErrorFileNotFound when only the last part is missing.
  if (const int rc = ActiveFileSystem().StatFileSystem(folder, &vfs); rc < 0)
    return rc == -ENOENT || rc == -ENOTDIR ? kErrorPathNotFound : WinErrorFromErrno(-rc);
  // statvfs counts blocks in units of f_frsize; f_bsize steps in if that is zero. With 1000
  // available blocks of 4096 bytes, available becomes 4096000. It comes from f_bavail, which
  // leaves out blocks reserved for privileged users, while total_free includes them.
  const uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  space->available = static_cast<uint64_t>(vfs.f_bavail) * unit;
  space->total = static_cast<uint64_t>(vfs.f_blocks) * unit;
  space->total_free = static_cast<uint64_t>(vfs.f_bfree) * unit;
  return kErrorSuccess;
}

}  // namespace platform::files
