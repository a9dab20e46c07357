// Files named by automation clients. A client runs in another process with a folder of its own,
// so only absolute paths name a file; and a job file is read only when it is a regular file that
// begins as a job does, so that a device or a pipe never costs the program a disk or its
// interface thread.
#pragma once

#include <string>

#include "variant.h"
#include "win_error.h"

namespace office::automation {

// The path a client gave in `s` (up to its first NUL), into `path`: false for a null string, an
// empty one, or one that is not absolute.
bool ClientPath(const AutoString& s, std::u16string& path);

// Why a job file a client named is refused; kErrorSuccess when it may be opened.
struct JobFileCheck {
  platform::WinError error = platform::kErrorSuccess;
  std::u16string reason;  // for the log: what is wrong with the file
  explicit operator bool() const { return error == platform::kErrorSuccess; }
};

// Opens the file without waiting on it (never a FIFO, device, socket or folder) and, for job
// files, reads its first bytes from what it opened: a job archive begins as a zip archive, every
// other job as a compound file. Drawings and field jobs (".dwg", ".dxf", ".kqz") are left to
// their importers once they are regular files.
JobFileCheck CheckClientJobFile(const std::u16string& path);

}  // namespace office::automation
