// Helpers shared by the implementation files of platform::files. Private to platform::files.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "file_system.h"
#include "win_error.h"

namespace platform::files::internal {

// The folder part of a POSIX path ("." without one, "/" for a name in the root).
std::string ParentOf(const std::string& path);
// The part after the last "/".
std::string NameOf(const std::string& path);

// Maps the errno of a call on `path` to the Win32 code: a missing name is 2 when its folder
// exists and 3 when the folder itself is missing, as Windows tells the two apart.
WinError PathError(int err, const std::string& path);

// fsyncs a folder, so that a rename or a new name in it survives a crash.
WinError SyncFolder(const std::string& folder);

// A file opened only to take part in sharing while it is deleted, renamed or replaced.
struct DeleteClaim {
  int fd = -1;  // -1 when there was nothing to claim (a link, a folder, no permission)
  WinError error = kErrorSuccess;
  bool is_folder = false;
  bool missing = false;

  DeleteClaim() = default;
  DeleteClaim(DeleteClaim&& other) noexcept
      : fd(std::exchange(other.fd, -1)), error(other.error), is_folder(other.is_folder), missing(other.missing) {}
  DeleteClaim& operator=(DeleteClaim&&) = delete;
  ~DeleteClaim() {
    if (fd >= 0) ActiveFileSystem().Close(fd);
  }
};

// Claims delete access (and write access too, with `also_write`) to the file at `path`, sharing
// everything, as Windows' delete, rename and copy do: 32 while another holder does not share
// them. The claim lasts until it is destroyed, so nobody who denies them can open the file in
// between. A symbolic link is never followed.
DeleteClaim ClaimForDelete(const std::string& path, bool also_write = false);

}  // namespace platform::files::internal
