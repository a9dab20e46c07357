// File-system queries and changes (exists, is a folder, create a folder tree, delete a file or a
// whole folder, copy), the temporary folder, and the free-memory test.
//
// Paths may use "\" or "/"; they become POSIX paths at the system call. Nothing here throws:
// every error gives false (or an empty text). Deleting respects share modes: a file that another
// holder keeps open without sharing delete is not deleted.
#pragma once

#include <cstdint>

#include "qvs_fs_file.h"
#include "qvs_fs_path.h"
#include "qvs_string.h"

namespace qvs_fs {

using qvs_text::CQvsStringW;

// True when the path names a folder.
bool DirectoryExists(const char16_t* path);
// False for an empty path; otherwise true when something exists at the path.
bool PathExists(const CQvsStringW& path);
bool PathExists(const char16_t* path);
// True when the path names a folder.
bool IsDirectoryPath(const CQvsStringW& path);
// True for an empty path; otherwise creates the folder and every missing parent and returns
// whether the path is a folder afterwards.
bool CreateDirectories(const CQvsStringW& path);
// True when the path is a regular file (or a link to one, which alone is removed) and was
// removed. With `makeWritable`, owner write permission is added first when it is missing.
bool RemoveFile(const CQvsStringW& path, bool makeWritable);
// Deletes everything inside the folder, then the folder. True when the folder was removed. A
// symbolic link given as the folder is removed itself; what it points to stays. The walk goes by
// descriptor (platform/files/folder_handle.h): it never leaves the folder, whatever the names
// inside it or a folder swapped for a link meanwhile.
bool DeleteDirectory(const CQvsStringW& path);
// Deletes every file and subfolder inside the folder; true when all were deleted. A symbolic link
// is removed without entering it, also one that appears during the walk. A folder that cannot be
// listed is not empty: false.
bool DeleteFolderContents(const CQvsStringW& folder);
// Clears the read-only attribute when the record has it (in the record and on disk; not through a
// link), then deletes the file. True when it was deleted.
bool DeleteFileClearReadOnly(QvsFindData& record, const CQvsStringW& path);
// Copies a file; relative paths are taken from the program folder and a missing destination
// folder is created. Without `overwrite` an existing destination is left and counts as success;
// with it the destination is replaced atomically (platform::files::CopyFile: written beside it and
// renamed over it, never through a link, refused while a holder does not share write or delete,
// the source's mode less group and other write). A failed copy gives false and logs its step.
bool CopyFile(const char16_t* source, const char16_t* destination, bool overwrite);
// True at once when the destination exists and overwrite is false; otherwise CopyFile.
bool CopyFileIfNeeded(const char16_t* source, const char16_t* destination, bool overwrite);
// The per-user temporary folder without a trailing separator; "" on error.
CQvsStringW GetTempFolder();

// Available physical memory in bytes (at most 0xFFFFFFFF).
uint32_t GetAvailablePhysicalMemory();

// The memory figures that a failed library load logs, each at most 0xFFFFFFFF bytes.
struct QvsMemoryStatus {
  uint32_t totalPhysical = 0;
  uint32_t availablePhysical = 0;
  uint32_t totalVirtual = 0;
  uint32_t availableVirtual = 0;
};
QvsMemoryStatus GetMemoryStatus();

}  // namespace qvs_fs

// True when the available physical memory is at least `needed`; otherwise logs
// "free mem: %u, needed: %u" and returns false.
bool IsEnoughFreeMemory(uint32_t needed);
