// Lock files of named mutexes and events. Private to platform/process.
//
// Each named object is one file in the per-user sync folder. Its state lives in open-file-
// description (OFD) locks on single bytes, which belong to one open of the file and vanish when
// the last descriptor of that open is closed, also when the process dies:
//   byte 0  shared lock while a handle to the object is open ("the object exists");
//           a short exclusive lock while a handle joins, to learn whether it is the first one;
//   byte 1  exclusive lock: the mutex's owner, or the short state lock of an event.
// Bytes of content after that are described by the object that uses the file. Files are never
// removed: removing one while another process opens it would split the object in two.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "win_error.h"

namespace platform::process::internal {

inline constexpr off_t kHandleByte = 0;
inline constexpr off_t kOwnerByte = 1;

// The file name of a named object: the kind ("mutex" or "event"), a dash and the UTF-8 name with
// every byte outside [A-Za-z0-9_.-] written as %XX, so that no name can leave the folder or
// collide with another. Long names are cut and end in a hash of the whole name.
std::string ObjectFileName(std::string_view kind, std::u16string_view name);

// The name without a leading "Global\" or "Local\": all objects of a user share one namespace.
std::u16string_view StripNamespace(std::u16string_view name);

class LockFile {
 public:
  LockFile() = default;
  ~LockFile();
  LockFile(LockFile&& other) noexcept;
  LockFile& operator=(LockFile&& other) noexcept;

  // Opens the object file (creating it 0600 when `create`); refuses anything but a regular file
  // of ours. A missing file gives kErrorFileNotFound.
  static WinError Open(const std::filesystem::path& file, bool create, LockFile* out);

  bool valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }

  // Takes a lock on one byte without waiting; false when another open holds a conflicting lock.
  bool TryLock(off_t byte, bool exclusive);
  // Takes a lock on one byte, waiting as long as it takes.
  WinError Lock(off_t byte, bool exclusive);
  void Unlock(off_t byte);
  // True when another open holds any lock on the byte.
  bool LockedByOthers(off_t byte) const;

  // One content byte; reading past the end gives `fallback`.
  char ReadByte(off_t offset, char fallback) const;
  WinError WriteByte(off_t offset, char value);

  // Joins the object as a new handle: takes the shared lock on kHandleByte and sets *created
  // when no other handle was open. `init` runs first in that case, while no other handle can
  // join, to reset the content left behind by earlier holders.
  WinError Join(bool* created, const std::function<WinError(LockFile&)>& init);

  void Close();

 private:
  int fd_ = -1;
  std::filesystem::path path_;
};

// Opens the object file for a new handle. `create` false: the object must exist, that is some
// handle must be open (kErrorFileNotFound otherwise).
WinError OpenObject(std::string_view kind, std::u16string_view name, bool create, LockFile* file,
                    bool* created, const std::function<WinError(LockFile&)>& init);

}  // namespace platform::process::internal
