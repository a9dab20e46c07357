/*
 * Works on folders through open descriptors, so that renaming a folder or swapping a link into its
 * path after it was opened cannot redirect later steps. A handle starts from a path; from then on
 * children are reached by a single name relative to its descriptor. Deleting a tree combines
 * listing, opening children and removing names, and relies on their error codes: 5 says the entry
 * may not be the kind that was expected. The component-by-component walk at the end serves both
 * folder creation and the stricter way of opening a parent, and hands its caller a raw descriptor
 * to close.
 */
#include "folder_handle.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "share_locks.h"

namespace platform::files {
namespace {

constexpr WinError kErrorCantResolveFilename = 1921;  // too many links

// Repeats an open that a signal interrupted, and sets O_CLOEXEC so that programs started later do
// not inherit the descriptor. The result is -1 with errno set on failure.
int RetryOpenAt(int dir, const char* name, int flags) {
  int fd;
  do {
    fd = ::openat(dir, name, flags | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// ENOTDIR gives 3 here, which suits a file in the middle of a path. Open and OpenChild turn it
// into 5 before they get here, because for them it can mean that the name itself is a file or a
// link.
WinError OpenError(int err) {
  switch (err) {
    case ENOENT: return kErrorFileNotFound;
    case ENOTDIR: return kErrorPathNotFound;
    case ELOOP: return kErrorAccessDenied;  // a link where a folder was expected
    default: return WinErrorFromErrno(err);
  }
}

}  // namespace

// Keeps the *at calls inside the folder they are given: ".." or a slash would lead out of it, and
// an absolute name would ignore the descriptor altogether. A NUL is refused because c_str() would
// end there, so "a\0b" would act on "a".
bool IsSingleName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

FolderHandle::~FolderHandle() {
  if (fd_ >= 0) ::close(fd_);
}

// The source is left with -1, so exactly one of the two handles closes the descriptor.
FolderHandle::FolderHandle(FolderHandle&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), status_(other.status_) {}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
  // Without this test a self-move would close the descriptor and then keep its number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    status_ = other.status_;
  }
  return *this;
}

WinError FolderHandle::Open(const std::string& path, FolderHandle* folder) {
  if (path.empty()) return kErrorPathNotFound;
  // With O_DIRECTORY and O_NOFOLLOW together, a link as the last name is refused even when it
  // leads to a folder. Links earlier in the path are still followed.
  const int fd = RetryOpenAt(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0) {
    const int err = errno;
    if (err == ENOENT) {
      // 3 when the folder above is missing too, as Windows tells the two apart.
      const size_t slash = path.find_last_of('/');
      const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
      struct stat st {};
      return ::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? kErrorFileNotFound : kErrorPathNotFound;
    }
    return err == ENOTDIR ? kErrorAccessDenied : OpenError(err);
  }
  // The descriptor belongs to a local handle from here on, so a failing fstat closes it and the
  // caller's handle stays as it was.
  FolderHandle opened;
  opened.fd_ = fd;
  if (::fstat(fd, &opened.status_) != 0) return WinErrorFromErrno(errno);
  *folder = std::move(opened);
  return kErrorSuccess;
}

// Splits off the last name and opens what precedes it, following links on the way. Trailing
// slashes are dropped first: "/a/b//" gives folder "/a" and name "b", a bare "b" gives ".", and
// "/" leaves an empty name, which is invalid. The name itself need not exist.
WinError FolderHandle::OpenParent(const std::string& path, FolderHandle* parent, std::string* name) {
  std::string text = path;
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  const size_t slash = text.find_last_of('/');
  *name = slash == std::string::npos ? text : text.substr(slash + 1);
  if (!IsSingleName(*name)) return kErrorInvalidName;
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : text.substr(0, slash);
  const int fd = RetryOpenAt(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? kErrorPathNotFound : WinErrorFromErrno(errno);
  FolderHandle opened;
  opened.fd_ = fd;
  if (::fstat(fd, &opened.status_) != 0) return WinErrorFromErrno(errno);
  *parent = std::move(opened);
  return kErrorSuccess;
}

// Splits the path as OpenParent does, but walks to the folder with refuse_shared, so each entry on
// the way is checked for who could replace it. A folder that is itself a symbolic link ends in 3,
// since the walk opens the last link without following it.
WinError FolderHandle::OpenParentSafely(const std::string& path, FolderHandle* parent, std::string* name,
                                        std::string* reason) {
  std::string text = path;
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  const size_t slash = text.find_last_of('/');
  *name = slash == std::string::npos ? text : text.substr(slash + 1);
  if (!IsSingleName(*name)) return kErrorInvalidName;
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : text.substr(0, slash);
  PathWalk walk;
  walk.refuse_shared = true;
  int held = -1;
  if (const WinError error = OpenPathSafely(folder, walk, &held, reason)) {
    // The last name of this walk is a folder above the caller's entry, so its absence counts as a
    // missing path.
    return error == kErrorFileNotFound ? kErrorPathNotFound : error;
  }
  struct stat st {};
  if (::fstat(held, &st) != 0) {
    const WinError error = WinErrorFromErrno(errno);
    ::close(held);
    return error;
  }
  if (!S_ISDIR(st.st_mode)) {
    ::close(held);
    return kErrorPathNotFound;
  }
  // The folder itself, like every folder above it, must be one no other user can change.
  const auto ours = [](uid_t uid) { return uid == 0 || uid == ::geteuid(); };
  struct stat entry {};
  // An entry that does not exist yet counts as ours, so a new name can be placed in a sticky
  // folder.
  const bool entry_ours = ::fstatat(held, name->c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 || ours(entry.st_uid);
  // 022 covers write permission for group and others. A root-owned folder of mode 1777 passes if
  // the entry is missing or belongs to us or root, because the sticky bit keeps other users from
  // renaming it; mode 0775 without that bit is refused.
  if (!ours(st.st_uid) || ((st.st_mode & 022) && (!(st.st_mode & S_ISVTX) || !entry_ours))) {
    ::close(held);
    if (reason) *reason = folder + ": another user can change this folder";
    return kErrorAccessDenied;
  }
  // A listing needs a readable descriptor; the walk gives one that only locates the folder.
  const int readable = RetryOpenAt(held, ".", O_RDONLY | O_DIRECTORY);
  FolderHandle opened;
  // If the folder may be searched but not read, the locating descriptor is kept: opening children
  // and deleting by name still work through it, while List fails.
  if (readable >= 0) {
    ::close(held);
    opened.fd_ = readable;
  } else {
    opened.fd_ = held;
  }
  opened.status_ = st;
  *parent = std::move(opened);
  return kErrorSuccess;
}

// Opens a direct subfolder without following a link. A file or a link yields 5, and DeleteContents
// depends on that code to notice an entry that changed kind.
WinError FolderHandle::OpenChild(const std::string& name, FolderHandle* child) const {
  if (!IsSingleName(name)) return kErrorInvalidName;
  const int fd = RetryOpenAt(fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0) return errno == ENOTDIR ? kErrorAccessDenied : OpenError(errno);
  FolderHandle opened;
  opened.fd_ = fd;
  if (::fstat(fd, &opened.status_) != 0) return WinErrorFromErrno(errno);
  *child = std::move(opened);
  return kErrorSuccess;
}

WinError FolderHandle::List(std::vector<Entry>* entries) const {
  entries->clear();
  // fdopendir takes the descriptor over: list through a duplicate, so this handle stays open.
  const int dup = RetryOpenAt(fd_, ".", O_RDONLY | O_DIRECTORY);
  if (dup < 0) return WinErrorFromErrno(errno);
  DIR* dir = ::fdopendir(dup);
  if (!dir) {
    const int err = errno;
    ::close(dup);
    return WinErrorFromErrno(err);
  }
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
    Entry item;
    item.name = name;
    // The status is that of the entry itself, so a link to a folder is listed as no folder and
    // DeleteContents removes the link without entering its target.
    item.folder = S_ISDIR(st.st_mode);
    item.size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    entries->push_back(std::move(item));
  }
  const int err = errno;
  ::closedir(dir);
  if (err != 0) return WinErrorFromErrno(err);
  // Ordering by name makes the result independent of the order in which the file system returns
  // entries.
  std::sort(entries->begin(), entries->end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return kErrorSuccess;
}

// Removes one entry that is not a folder; a link is removed, not its target. A name that is
// already gone is a success, whether it is missing at the start or vanishes before the unlink.
WinError FolderHandle::DeleteFile(const std::string& name) const {
  if (!IsSingleName(name)) return kErrorInvalidName;
  struct stat st {};
  if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? kErrorSuccess : WinErrorFromErrno(errno);
  }
  if (S_ISDIR(st.st_mode)) return kErrorAccessDenied;
  // A regular file takes part in sharing: claim delete access for as long as the unlink takes.
  int claim = -1;
  if (S_ISREG(st.st_mode)) {
    // O_NONBLOCK keeps the open from waiting if a FIFO has taken the name since the status was
    // read. A file that permits only writing is opened for writing instead; if neither works, the
    // unlink goes ahead without a claim.
    claim = RetryOpenAt(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (claim < 0 && errno == EACCES) claim = RetryOpenAt(fd_, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    struct stat opened {};
    if (claim >= 0 && ::fstat(claim, &opened) == 0 && S_ISREG(opened.st_mode)) {
      if (const WinError shared = internal::ClaimShare(claim, internal::kRightDelete, internal::kRightDelete,
                                                       internal::kAllRights)) {
        ::close(claim);
        return shared;
      }
    }
  }
  int rc;
  do {
    rc = ::unlinkat(fd_, name.c_str(), 0);
  } while (rc != 0 && errno == EINTR);
  // errno is saved first because the close that ends the claim may overwrite it.
  const int err = errno;
  if (claim >= 0) ::close(claim);
  if (rc == 0 || err == ENOENT) return kErrorSuccess;
  // A folder that took the name after the check gives EISDIR, reported as 5 like one found
  // earlier, so DeleteContents can go on to walk it.
  return err == EISDIR ? kErrorAccessDenied : WinErrorFromErrno(err);
}

WinError FolderHandle::RemoveFolder(const std::string& name) const {
  if (!IsSingleName(name)) return kErrorInvalidName;
  if (::unlinkat(fd_, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) return kErrorSuccess;
  // POSIX permits either errno for a folder that still has entries.
  if (errno == ENOTEMPTY || errno == EEXIST) return kErrorDirNotEmpty;
  return WinErrorFromErrno(errno);
}

// Empties the folder but leaves the folder itself in place. A failure does not stop the remaining
// entries: the first error is kept and returned at the end. A subfolder is removed only after its
// own contents went without error, and each level of nesting keeps one more descriptor open.
WinError FolderHandle::DeleteContents() const {
  std::vector<Entry> entries;
  if (const WinError listed = List(&entries)) return listed;
  WinError first = kErrorSuccess;
  for (const Entry& entry : entries) {
    WinError error = kErrorSuccess;
    if (entry.folder) {
      FolderHandle child;
      error = OpenChild(entry.name, &child);
      if (error == kErrorAccessDenied) {
        // Swapped for a link or a file since it was listed: remove that without entering it.
        error = DeleteFile(entry.name);
      } else if (!error) {
        error = child.DeleteContents();
        if (!error) error = RemoveFolder(entry.name);
      } else if (error == kErrorFileNotFound) {
        error = kErrorSuccess;
      }
    } else {
      error = DeleteFile(entry.name);
      if (error == kErrorAccessDenied) {
        // Became a folder since it was listed: walk it like any other.
        FolderHandle child;
        // If this open fails too, the 5 from DeleteFile stands as the entry's error.
        if (OpenChild(entry.name, &child) == kErrorSuccess) {
          error = child.DeleteContents();
          if (!error) error = RemoveFolder(entry.name);
        }
      }
    }
    if (error && !first) first = error;
  }
  return first;
}

namespace {

bool OursOrRoot(uid_t uid) { return uid == 0 || uid == ::geteuid(); }

// A link in this folder cannot have been put there (or swapped) by another user.
bool TrustedLinkPlace(const struct stat& folder, const struct stat& link) {
  if (OursOrRoot(folder.st_uid) && !(folder.st_mode & 022)) return true;
  return (folder.st_mode & S_ISVTX) && OursOrRoot(link.st_uid) && OursOrRoot(folder.st_uid);
}

// Another user could rename or replace the entry inside this folder.
bool SharedPlace(const struct stat& folder, const struct stat& entry) {
  if (!OursOrRoot(folder.st_uid)) return true;
  if (!(folder.st_mode & 022)) return false;
  return !(folder.st_mode & S_ISVTX) || !OursOrRoot(entry.st_uid);
}

// Drops empty parts and ".", but keeps ".." for the walk to resolve: "/a//./b/../c" gives a, b,
// "..", c.
std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
  return parts;
}

}  // namespace

WinError CreateFolderPath(const std::string& path, mode_t mode) {
  PathWalk walk;
  walk.create = true;
  walk.mode = mode;
  int fd = -1;
  const WinError error = OpenPathSafely(path, walk, &fd);
  if (error) return error;
  struct stat st {};
  const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  ::close(fd);
  // The walk opens whatever the last name is, so an existing file or link there is only noticed
  // here and gives 183. An existing folder is a success and keeps its mode.
  return folder ? kErrorSuccess : kErrorAlreadyExists;
}

WinError SetModeOf(int fd, mode_t mode) {
  // The descriptor's own entry in /proc leads to the very object it holds; chmod through it works
  // for O_PATH descriptors too, which fchmod refuses.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::chmod(self.c_str(), mode) == 0) return kErrorSuccess;
  // Serves ordinary descriptors when /proc is not available; the error reported is then that of
  // fchmod.
  if (::fchmod(fd, mode) == 0) return kErrorSuccess;
  return WinErrorFromErrno(errno);
}

// Resolves the path one name at a time from a held descriptor, checking each entry before stepping
// into it. On success the caller owns *fd, an O_PATH descriptor that locates the object but cannot
// read it; on failure it is -1. A link as the last name is opened as the link itself, so callers
// must check the kind. A reason is written only for the refusals made here with 5.
WinError OpenPathSafely(const std::string& path, const PathWalk& walk, int* fd, std::string* reason) {
  *fd = -1;
  auto refuse = [&](const std::string& why) {
    if (reason) *reason = why;
    return kErrorAccessDenied;
  };
  if (path.empty()) return kErrorPathNotFound;
  std::vector<std::string> pending = SplitPath(path);
  // With the next name at the back, a link's target can be pushed in front of the names that
  // remain.
  std::reverse(pending.begin(), pending.end());  // taken from the back
  // The folders walked so far, each held by descriptor; ".." steps back along them.
  std::vector<int> held;
  std::vector<struct stat> status;
  auto release = [&] {
    for (int h : held) ::close(h);
    held.clear();
    status.clear();
  };
  auto start = [&](const char* from) {
    release();
    struct stat st {};
    const int h = RetryOpenAt(AT_FDCWD, from, O_PATH | O_DIRECTORY);
    if (h < 0 || ::fstat(h, &st) != 0) {
      if (h >= 0) ::close(h);
      return false;
    }
    held.push_back(h);
    status.push_back(st);
    return true;
  };
  if (!start(path[0] == '/' ? "/" : ".")) return WinErrorFromErrno(errno);
  std::string walked = path[0] == '/' ? "" : ".";
  int links = 0;
  // Paths such as "/" or "." have no names left, so the starting folder is the result. It leaves
  // the list before release(), which would otherwise close it.
  if (pending.empty()) {
    *fd = held.back();
    held.pop_back();
    release();
    return kErrorSuccess;
  }
  while (!pending.empty()) {
    const std::string name = std::move(pending.back());
    pending.pop_back();
    const bool last = pending.empty();
    if (name == "..") {
      if (held.size() > 1) {
        ::close(held.back());
        held.pop_back();
        status.pop_back();
      }
      walked += "/..";
      if (last) {
        *fd = RetryOpenAt(held.back(), ".", O_PATH | O_DIRECTORY);
        release();
        return *fd < 0 ? WinErrorFromErrno(errno) : kErrorSuccess;
      }
      continue;
    }
    const std::string here = walked + "/" + name;
    struct stat st {};
    bool created = false;
    if (::fstatat(held.back(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      const int err = errno;
      if (err != ENOENT || !walk.create) {
        release();
        return err == ENOENT ? (last ? kErrorFileNotFound : kErrorPathNotFound) : WinErrorFromErrno(err);
      }
      // The folder starts with at most the owner's bits, so others cannot enter it before the
      // opened object has been checked. For mode 0755 it is made as 0700 and becomes 0755 through
      // SetModeOf, which the umask does not affect.
      if (::mkdirat(held.back(), name.c_str(), walk.mode & 0700) != 0 && errno != EEXIST) {
        const WinError error = WinErrorFromErrno(errno);
        release();
        return error;
      }
      created = true;
      if (::fstatat(held.back(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        release();
        return WinErrorFromErrno(errno);
      }
    }
    if (created && !S_ISDIR(st.st_mode)) {
      release();
      return refuse(here + ": replaced while it was being made");
    }
    if (walk.refuse_shared && SharedPlace(status.back(), st)) {
      release();
      return refuse(here + ": another user can change this entry's folder");
    }
    if (S_ISLNK(st.st_mode) && !last) {
      // A link in mid-path is followed only if its folder belongs to us or root and others cannot
      // write there, or the folder is sticky and the link is ours or root's too.
      if (!TrustedLinkPlace(status.back(), st)) {
        release();
        return refuse(here + ": a symbolic link where a folder was expected");
      }
      char target[4096];
      const ssize_t n = ::readlinkat(held.back(), name.c_str(), target, sizeof target - 1);
      // The limit ends loops: two links that point to each other give 1921 at the 41st step.
      if (n <= 0 || ++links > 40) {
        release();
        return n <= 0 ? WinErrorFromErrno(errno) : kErrorCantResolveFilename;
      }
      const std::string text(target, static_cast<size_t>(n));
      std::vector<std::string> parts = SplitPath(text);
      // Pushed in reverse so that they come off in order: for "cur/x" with cur leading to
      // "v1/lib", the walk continues with v1, lib, x. A relative target resolves from the folder
      // that holds the link, which is still the last one held.
      for (auto it = parts.rbegin(); it != parts.rend(); ++it) pending.push_back(*it);
      if (text[0] == '/') {
        if (!start("/")) return WinErrorFromErrno(errno);
        walked.clear();
      }
      continue;
    }
    if (!last && !S_ISDIR(st.st_mode)) {
      release();
      return kErrorPathNotFound;
    }
    // O_PATH needs no read permission on the object and does not wait on a FIFO or touch a device.
    // Only names before the last must be folders.
    const int next = RetryOpenAt(held.back(), name.c_str(), O_PATH | O_NOFOLLOW | (last ? 0 : O_DIRECTORY));
    struct stat opened {};
    // The checks above were made on the status read by name. Comparing inode and device proves
    // that the opened object is the same one and was not swapped in between.
    if (next < 0 || ::fstat(next, &opened) != 0 || opened.st_ino != st.st_ino || opened.st_dev != st.st_dev) {
      // A mismatch sets no errno of its own, so EAGAIN marks it and leads to the refusal below.
      const int err = next < 0 ? errno : EAGAIN;
      if (next >= 0) ::close(next);
      release();
      return err == ELOOP || err == EAGAIN ? refuse(here + ": changed while it was opened") : OpenError(err);
    }
    if (created) {
      if (const WinError error = SetModeOf(next, walk.mode)) {
        ::close(next);
        release();
        return error;
      }
    }
    if (last) {
      *fd = next;
      release();
      return kErrorSuccess;
    }
    // The folder stays open with its own status, which the ownership checks on the next name use.
    held.push_back(next);
    status.push_back(opened);
    walked = here;
  }
  release();
  return kErrorPathNotFound;
}

}  // namespace platform::files
