/*
 * Translates errno values into the Win32 codes that platform calls return, through one switch that
 * keeps no state.
 */
#include "win_error.h"

#include <cerrno>

namespace platform {

// Several errno values share one code, so the mapping cannot be reversed. An errno without a case,
// such as ELOOP, gives kErrorInvalidFunction.
WinError WinErrorFromErrno(int err) {
  switch (err) {
    case 0: return kErrorSuccess;
    case ENOENT: return kErrorFileNotFound;
    case ENOTDIR: return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return kErrorAccessDenied;
    case EEXIST: return kErrorFileExists;
    case ENOTEMPTY: return kErrorDirNotEmpty;
    case ENOSPC:
    case EDQUOT: return kErrorDiskFull;
    case ENOMEM: return kErrorNotEnoughMemory;
    case EBADF: return kErrorInvalidHandle;
    case ENAMETOOLONG:
    case EINVAL: return kErrorInvalidParameter;
    case EWOULDBLOCK: return kErrorSharingViolation;
    case ETIMEDOUT: return kErrorTimeout;
    case EIO: return kErrorWriteFault;
    default: return kErrorInvalidFunction;
  }
}

}  // namespace platform
