// A folder held open by descriptor, for walks that must never leave their tree.
//
// Every level below the first is opened relative to its parent with O_DIRECTORY | O_NOFOLLOW, and
// entries are removed with unlinkat() relative to the folder that listed them, so a folder that
// another process swaps for a symbolic link in the middle of a walk is never entered, and a name
// read from the disk is used as the one name it is (a "\" or ".." inside it means nothing). A
// symbolic link found anywhere is removed as a file, never followed.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "win_error.h"

namespace platform::files {

class FolderHandle {
 public:
  struct Entry {
    std::string name;  // one name as the disk holds it (never a path)
    bool folder = false;  // a real folder (a link to one is not)
    uint64_t size = 0;    // regular files only
  };

  FolderHandle() = default;
  ~FolderHandle();
  FolderHandle(FolderHandle&& other) noexcept;
  FolderHandle& operator=(FolderHandle&& other) noexcept;
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;

  // Opens the folder at `path` (POSIX, UTF-8). Its last component must be a real folder, not a
  // link (5). 2/3 when missing.
  static WinError Open(const std::string& path, FolderHandle* folder);
  // Opens the folder that holds the last component of `path` (links above it are followed, as
  // the caller wrote the path) and gives that component's name. Trailing "/" are ignored; "/",
  // "", "." and ".." as last component are refused (123).
  static WinError OpenParent(const std::string& path, FolderHandle* parent, std::string* name);
  // Opens the folder that holds the last component of `path` as OpenParent does, but walks to it
  // with OpenPathSafely refusing shared folders: a link another user could have put on the way,
  // a folder on the way that another user owns or may write, and such a folder as the one opened
  // (in a sticky folder, the named entry must then be root's or ours) are refused (5) and
  // `reason` (may be null) says which and why. Nothing on the way can then be changed by another
  // user, so what is done relative to the folder stays inside what was checked.
  static WinError OpenParentSafely(const std::string& path, FolderHandle* parent, std::string* name,
                                   std::string* reason = nullptr);
  // Opens the entry `name` of this folder as a folder, never through a link (5 for a link or a
  // non-folder, 2 when missing).
  WinError OpenChild(const std::string& name, FolderHandle* child) const;

  // The entries other than "." and "..", in name order.
  WinError List(std::vector<Entry>* entries) const;
  // Deletes the file or link `name`, honouring share modes (32 while a holder denies delete); 5
  // for a folder; missing counts as deleted.
  WinError DeleteFile(const std::string& name) const;
  // Removes the empty folder `name` (145 when not empty); missing counts as removed.
  WinError RemoveFolder(const std::string& name) const;
  // Deletes everything inside this folder, depth first, by descriptor. Continues past failures
  // and returns the first one.
  WinError DeleteContents() const;

  bool valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // The folder's status as it was opened.
  const struct stat& status() const { return status_; }

 private:
  int fd_ = -1;
  struct stat status_ {};
};

// How OpenPathSafely walks a path.
struct PathWalk {
  // Missing folders on the way (the last component included) are made with exactly `mode`,
  // whatever the umask.
  bool create = false;
  mode_t mode = 0755;
  // Refuse a path on which a folder could be changed by another user: one owned by a user other
  // than root and us, or writable by group or others (in a sticky folder such as /tmp, the entry
  // inside must then belong to root or us).
  bool refuse_shared = false;
};

// Opens `path` one component at a time from "/" (or the current folder), each relative to the
// one before. A symbolic link on the way is followed only where no other user can have put it:
// in a folder of root or ours that nobody else may write to, or, in a sticky folder, a link of
// root or ours. The last component is never followed: the descriptor (O_PATH) is the link itself
// when it is one. 5 for a refused link or shared folder, 2/3 when missing; `reason` (may be null)
// then says what was refused and where.
WinError OpenPathSafely(const std::string& path, const PathWalk& walk, int* fd, std::string* reason = nullptr);

// Makes the folder and every missing folder above it, each with exactly `mode` (whatever the
// umask), through OpenPathSafely; folders that exist are left as they are. 183 when the path
// names something other than a folder.
WinError CreateFolderPath(const std::string& path, mode_t mode);

// Sets the mode of the object behind `fd` (any descriptor, O_PATH included), never through a
// name that could be swapped meanwhile.
WinError SetModeOf(int fd, mode_t mode);

// True when the name is one entry name: not empty, ".", "..", and without "/" or NUL.
bool IsSingleName(const std::string& name);

}  // namespace platform::files
