// Platform file I/O: open with a portable flag word, read, write, seek, flush, close, query size,
// kind and times; and folder listing with the system's find record.
//
// Handles are plain numbers: -1 when none. Files are opened through platform::files, so share
// modes hold between processes as on Windows. Paths may use "\" or "/"; they become POSIX paths at
// the system call. Nothing here throws or shows anything.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qvs_string.h"

// A file handle of qvs_fs::OpenFile: -1 when none.
using QvsFileHandle = intptr_t;
inline constexpr QvsFileHandle kQvsInvalidFileHandle = -1;

// Open flags (bits above bit 23 are ignored). Exactly one disposition must be given.
inline constexpr unsigned int QVS_FILE_OPEN_EXISTING = 0x1;       // open an existing file
inline constexpr unsigned int QVS_FILE_CREATE_NEW = 0x2;          // create; fail when it exists
inline constexpr unsigned int QVS_FILE_OPEN_ALWAYS = 0x4;         // open; create when missing
inline constexpr unsigned int QVS_FILE_CREATE_ALWAYS = 0x8;       // create; truncate when it exists
inline constexpr unsigned int QVS_FILE_TRUNCATE_EXISTING = 0x10;  // open and truncate; needs write
inline constexpr unsigned int QVS_FILE_READ = 0x20;
inline constexpr unsigned int QVS_FILE_WRITE = 0x40;
inline constexpr unsigned int QVS_FILE_DENY_READ = 0x100;   // others may not read (shared by default)
inline constexpr unsigned int QVS_FILE_DENY_WRITE = 0x200;  // others may not write (shared by default)
inline constexpr unsigned int QVS_FILE_OVERLAPPED = 0x400;  // accepted; I/O stays synchronous here
inline constexpr unsigned int QVS_FILE_TEMPORARY = 0x800;   // a short-lived file (a hint)
inline constexpr unsigned int QVS_FILE_HIDDEN = 0x1000;     // accepted; files have no such attribute here
inline constexpr unsigned int QVS_FILE_DELETE_ON_CLOSE = 0x2000;
inline constexpr unsigned int QVS_FILE_WRITE_ATTRIBUTES = 0x4000;
inline constexpr unsigned int QVS_FILE_SHARE_DELETE = 0x8000;      // others may delete and rename
inline constexpr unsigned int QVS_FILE_BACKUP_SEMANTICS = 0x20000;  // needed to open a folder

// Error codes of qvs_fs::OpenFile.
inline constexpr int QVS_FILE_ERROR_NONE = 0;
inline constexpr int QVS_FILE_ERROR_OTHER = -1;
inline constexpr int QVS_FILE_ERROR_SHARING = -2;   // system error 32
inline constexpr int QVS_FILE_ERROR_EXISTS = -3;    // system error 80
inline constexpr int QVS_FILE_ERROR_NOT_FOUND = -4;  // system error 2
inline constexpr int QVS_FILE_ERROR_ACCESS = -5;    // system error 5

// What qvs_fs::GetFileInfo reports; times are seconds since 1970-01-01 UTC.
struct QvsFileInfo {
  uint64_t size = 0;
  bool isDirectory = false;
  int64_t lastWriteTime = 0;
  int64_t lastAccessTime = 0;
  int64_t creationTime = 0;
};

// A 64-bit file time (100-nanosecond units since 1601-01-01 UTC) in two halves.
struct QvsFileTime {
  uint32_t dwLowDateTime = 0;
  uint32_t dwHighDateTime = 0;
};

// File attribute bits of a find record.
inline constexpr uint32_t QVS_FILE_ATTRIBUTE_READONLY = 0x1;
inline constexpr uint32_t QVS_FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr uint32_t QVS_FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr uint32_t QVS_FILE_ATTRIBUTE_REPARSE_POINT = 0x400;  // a symbolic link

// The system's find record of one folder entry (the 592-byte Win32 layout). A symbolic link has the
// reparse-point bit, and the directory bit and size of what it points to.
struct QvsFindData {
  uint32_t dwFileAttributes = 0;
  QvsFileTime ftCreationTime;
  QvsFileTime ftLastAccessTime;
  QvsFileTime ftLastWriteTime;
  uint32_t nFileSizeHigh = 0;
  uint32_t nFileSizeLow = 0;
  uint32_t dwReserved0 = 0;
  uint32_t dwReserved1 = 0;
  char16_t cFileName[260] = {};
  char16_t cAlternateFileName[14] = {};
};
static_assert(sizeof(QvsFindData) == 592, "the find record keeps the system's layout");

namespace qvs_fs {

using qvs_text::CQvsStringW;

// Opens or creates a file as the flags say. Returns the handle; -1 when the system refuses; 0 when
// no disposition was given (nothing is opened, `error` not written). `created` (when given) is
// false at entry and true on success when this call made the file. `error` (when given) receives
// one of the QVS_FILE_ERROR codes. Misuse (two dispositions: the last one wins; truncation without
// write access) is reported as a failed check. A folder opens only with QVS_FILE_BACKUP_SEMANTICS,
// for GetFileInfo and CloseFile.
QvsFileHandle OpenFile(const CQvsStringW& path, unsigned int flags, bool* created, int* error);

// Bytes read; 0 at the end of the file; -1 for the invalid handle or a failed read.
int64_t ReadFile(QvsFileHandle handle, void* buffer, uint32_t count);
// Bytes written; -1 for the invalid handle or a failed write.
int64_t WriteFile(QvsFileHandle handle, const void* buffer, uint32_t count);
// Moves the position (origin 0 start, 1 current, 2 end); the new position, -1 for the invalid
// handle, 0 when the system refuses.
int64_t SeekFile(QvsFileHandle handle, int origin, int64_t distance);
bool FlushFile(QvsFileHandle handle);
bool CloseFile(QvsFileHandle handle);
// False for the invalid handle, a null record or a failed query.
bool GetFileInfo(QvsFileHandle handle, QvsFileInfo* info);

// Size of the first entry the system finds for the path (the last component may be a pattern of
// "*" and "?"); a folder's entry has size 0. -1 for a null or empty path or when nothing is found.
int64_t GetFileSizeByPath(const char16_t* path);
// The file's times on the file-time scale, truncated to whole seconds. False when the file cannot
// be opened or queried (nothing written then).
bool GetFileTimes(const char16_t* path, uint64_t* creation, uint64_t* lastAccess, uint64_t* lastWrite);

// Seconds since 1970 from a file time, and back.
int64_t FileTimeToTime(int64_t fileTime);
void TimeToFileTime(int64_t seconds, uint64_t* fileTime);

uint32_t FindDataIsDirectory(const QvsFindData& record);  // 0 or 1
uint64_t FindDataFileSize(const QvsFindData& record);
CQvsStringW FindDataFileName(const QvsFindData& record);

}  // namespace qvs_fs

// Listing flags of CQvsDirList.
inline constexpr int QVS_DIRLIST_FILES = 1;
inline constexpr int QVS_DIRLIST_FOLDERS = 2;
inline constexpr int QVS_DIRLIST_PARENT = 4;  // also "..", never "."; not with recursion

namespace qvs_fs::detail {
struct FindState;
}

// Lists a folder, one entry name at a time. With recursion, the folder's own entries come first,
// then each subfolder's (the last found first, depth first). A subfolder that is a symbolic link is
// returned but not entered.
class CQvsDirList {
 public:
  CQvsDirList(const qvs_text::CQvsStringW& folder, bool recursive, int flags);
  ~CQvsDirList();
  CQvsDirList(const CQvsDirList&) = delete;
  CQvsDirList& operator=(const CQvsDirList&) = delete;

  // The name (not the path) of the next entry that the flags let through; "" when finished.
  qvs_text::CQvsStringW Next();
  // Copies the current entry's record while a search is active; nothing after the end. A null
  // target is reported as a failed check.
  void GetFindData(QvsFindData* target) const;

 private:
  void CloseSearch();

  bool m_searching = false;
  QvsFindData m_current;
  qvs_fs::detail::FindState* m_search = nullptr;  // null when none
  qvs_text::CQvsStringW m_folder;
  bool m_recursive;
  int m_flags;
  std::vector<std::string> m_pending;  // folders still to list (UTF-8), taken from the back
};
