// Win32 error codes that our callers test, with the numbers they have on Windows.
// Platform services return these (as uint32_t) rather than throwing.
#pragma once

#include <cstdint>

namespace platform {

using WinError = uint32_t;

inline constexpr WinError kErrorSuccess = 0;
inline constexpr WinError kErrorInvalidFunction = 1;
inline constexpr WinError kErrorFileNotFound = 2;
inline constexpr WinError kErrorPathNotFound = 3;
inline constexpr WinError kErrorAccessDenied = 5;
inline constexpr WinError kErrorInvalidHandle = 6;
inline constexpr WinError kErrorNotEnoughMemory = 8;
inline constexpr WinError kErrorInvalidData = 13;
inline constexpr WinError kErrorWriteFault = 29;
inline constexpr WinError kErrorReadFault = 30;
inline constexpr WinError kErrorSharingViolation = 32;
inline constexpr WinError kErrorLockViolation = 33;
inline constexpr WinError kErrorHandleEof = 38;
inline constexpr WinError kErrorFileExists = 80;
inline constexpr WinError kErrorInvalidParameter = 87;
inline constexpr WinError kErrorDiskFull = 112;
inline constexpr WinError kErrorInsufficientBuffer = 122;
inline constexpr WinError kErrorInvalidName = 123;
inline constexpr WinError kErrorDirNotEmpty = 145;
inline constexpr WinError kErrorAlreadyExists = 183;
inline constexpr WinError kErrorMoreData = 234;
inline constexpr WinError kErrorWaitTimeout = 258;
inline constexpr WinError kErrorNoMoreItems = 259;
inline constexpr WinError kErrorOperationAborted = 995;
inline constexpr WinError kErrorBadDb = 1009;
inline constexpr WinError kErrorBadKey = 1010;
inline constexpr WinError kErrorCantOpen = 1011;
inline constexpr WinError kErrorCantRead = 1012;
inline constexpr WinError kErrorCantWrite = 1013;
inline constexpr WinError kErrorKeyDeleted = 1018;
inline constexpr WinError kErrorChildMustBeVolatile = 1021;
inline constexpr WinError kErrorTimeout = 1460;

// Maps an errno value to the nearest Win32 error code.
WinError WinErrorFromErrno(int err);

}  // namespace platform
