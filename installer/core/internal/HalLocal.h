// Pieces shared by the files of the local system-operations implementation.
#pragma once

#include <cstdint>
#include <string>

#include "HalAccess.h"
#include "win_error.h"

namespace hal_local {

// The calling thread's last error, as HalAccessWin32::GetLastError answers it.
void SetLastError(platform::WinError error);
platform::WinError LastError();
// Sets the last error from errno.
void SetLastErrorFromErrno(int err);

// Program text to a POSIX path in UTF-8.
std::string PosixPath(const CQvsStringW& path);
CQvsStringW FromUtf8(const std::string& text);

// FILETIME (100 ns since 1601-01-01) of a time in seconds and nanoseconds since 1970.
uint64_t FileTimeFromUnix(int64_t seconds, int64_t nanoseconds = 0);

// Path text: qvs_fs::JoinPath and qvs_fs::IsSafePathComponent (qvs_fs_path.h).

}  // namespace hal_local
