// Win32-shaped file access: open with a disposition and a share mode, share modes enforced between
// every holder of a file in this and other processes (so a file in use is refused as on Windows),
// delete on close, delete and rename that respect share modes, replace by rename with fsync, and
// the free space of a folder's file system.
//
// Paths are program text (UTF-16) or UTF-8; both `\` and `/` separate folders (see
// platform::paths::ToPosixPath). All system calls go through the seam in file_system.h. Errors are
// the Win32 codes that callers test: 2 file not found, 3 path not found, 5 access denied,
// 32 sharing violation, 80 file exists, 183 already exists; others map from errno.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "paths.h"
#include "win_error.h"

namespace platform::files {

// Access rights, with their Win32 values. Read, write and delete take part in share modes;
// an open with attribute access only (kReadAttributes or 0) neither checks nor blocks others.
using Access = uint32_t;
inline constexpr Access kGenericRead = 0x80000000;
inline constexpr Access kGenericWrite = 0x40000000;
inline constexpr Access kDelete = 0x00010000;
inline constexpr Access kReadAttributes = 0x00000080;

// Share modes, with their Win32 values: what the opener lets other holders do at the same time.
using ShareMode = uint32_t;
inline constexpr ShareMode kShareNone = 0;
inline constexpr ShareMode kShareRead = 1;
inline constexpr ShareMode kShareWrite = 2;
inline constexpr ShareMode kShareDelete = 4;
inline constexpr ShareMode kShareAll = 7;

enum class Disposition : uint32_t {
  kCreateNew = 1,         // create; 80 when the file exists
  kCreateAlways = 2,      // create, or truncate an existing file (already_existed set)
  kOpenExisting = 3,      // open; 2 when the file is missing
  kOpenAlways = 4,        // open, or create when missing (already_existed set when it existed)
  kTruncateExisting = 5,  // open and truncate; needs kGenericWrite; 2 when missing
};

// Open flags, with their Win32 values.
using OpenFlags = uint32_t;
// Removes the file when this handle closes (see File::Close). Implies kDelete access, so it
// fails with 32 while others hold the file without kShareDelete, and later opens need
// kShareDelete.
inline constexpr OpenFlags kFlagDeleteOnClose = 0x04000000;
// Every write reaches the disk before it returns (O_DSYNC).
inline constexpr OpenFlags kFlagWriteThrough = 0x80000000;
// A hint that the file is short-lived; accepted and otherwise ignored.
inline constexpr OpenFlags kAttributeTemporary = 0x00000100;
// Opens only a regular file, and never waits to do so: a FIFO, a device or a socket at the path
// is refused (kErrorBadFileType) before anything is read from it. Ours; Windows has no such flag.
inline constexpr OpenFlags kFlagRegularFileOnly = 0x00000001;

// Win32 codes used here that the shared list does not hold.
inline constexpr WinError kErrorNotSameDevice = 17;
inline constexpr WinError kErrorNegativeSeek = 131;
inline constexpr WinError kErrorBadFileType = 222;

enum class SeekOrigin { kBegin, kCurrent, kEnd };

struct OpenResult;

// An open file: move-only, closed by its destructor. One handle is not meant for use from two
// threads at once (it keeps its own position, as a Windows handle does).
class File {
 public:
  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  bool IsValid() const { return fd_ >= 0; }

  // Reads up to `size` bytes at the position and advances it. At or past the end, reads nothing
  // and succeeds. 5 without read access.
  WinError Read(void* buffer, size_t size, size_t* bytes_read);

  // Writes all `size` bytes at the position and advances it (past the end, the gap reads as
  // zeros). On failure `bytes_written` says how much was written. 5 without write access.
  WinError Write(const void* data, size_t size, size_t* bytes_written = nullptr);
  WinError Write(std::string_view bytes, size_t* bytes_written = nullptr) {
    return Write(bytes.data(), bytes.size(), bytes_written);
  }

  // Moves the position; 131 when it would become negative.
  WinError Seek(int64_t distance, SeekOrigin origin, uint64_t* new_position = nullptr);
  uint64_t Position() const { return position_; }

  WinError GetSize(uint64_t* size) const;
  // Truncates or extends (with zeros) to `size`; the position stays. 5 without write access.
  WinError SetSize(uint64_t size);
  // Makes the data durable (fsync). 5 without write access.
  WinError Flush();

  // Closes the handle (the destructor does so too, dropping the result). With kFlagDeleteOnClose
  // the file is removed now, while this handle still holds it, if its path still names the file
  // this handle opened; other holders (who all share delete) keep reading and writing their
  // open file, but the name is gone at once, not when the last of them closes as on Windows.
  // A process that dies skips the removal.
  WinError Close();

  // The descriptor, for calls this class does not offer; owned by the handle.
  int NativeDescriptor() const { return fd_; }
  const std::string& Path() const { return path_; }
  Access GrantedAccess() const { return access_; }

 private:
  friend OpenResult OpenFile(std::string_view, Access, ShareMode, Disposition, OpenFlags);

  int fd_ = -1;
  Access access_ = 0;
  bool delete_on_close_ = false;
  uint64_t position_ = 0;
  std::string path_;
};

struct OpenResult {
  File file;                       // valid on success
  WinError error = kErrorSuccess;  // 0 on success
  // kCreateAlways/kOpenAlways found the file already there: Windows' "last error" 183 on success.
  bool already_existed = false;
  explicit operator bool() const { return error == kErrorSuccess; }
};

// Opens or creates a file. Errors: 2 missing file, 3 missing folder in the path (or a path part
// that is a file), 5 permission denied or a folder, 32 a holder's share mode conflicts (the file
// is left untouched, also by kCreateAlways), 80 kCreateNew on an existing file, 87 bad arguments
// (kTruncateExisting without kGenericWrite). New files get mode 0644 less the umask. Every
// disposition but kOpenExisting refuses (5) a symbolic link at the last name instead of creating,
// opening or truncating what it points to.
// Linux limits: a handle is opened readable whenever the file permits, because share locks need a
// readable descriptor; one that cannot be (write-only permission, or attribute/delete access to
// an unreadable file) still checks others' share modes but cannot publish its own.
OpenResult OpenFile(std::string_view path, Access access, ShareMode share, Disposition disposition,
                    OpenFlags flags = 0);
inline OpenResult OpenFile(std::u16string_view path, Access access, ShareMode share, Disposition disposition,
                           OpenFlags flags = 0) {
  return OpenFile(paths::ToPosixPath(path), access, share, disposition, flags);
}

// Deletes a file. 32 while someone holds it without kShareDelete; 2/3 when missing; 5 for a
// folder or without permission. A holder that shares delete keeps its open file.
WinError DeleteFile(std::string_view path);
inline WinError DeleteFile(std::u16string_view path) { return DeleteFile(paths::ToPosixPath(path)); }

// Move flags, with the values of Windows' MOVEFILE_* bits; the one declaration of them.
enum MoveFlags : uint32_t {
  kMoveReplaceExisting = 1,  // replace an existing target (else 183 when it exists)
  kMoveCopyAllowed = 2,      // across file systems, copy the file (durably) and delete the source
  // Not acted on by MoveFile: callers that offer it record the move for the next start instead.
  kMoveDelayUntilReboot = 4,
  kMoveWriteThrough = 8,  // make the rename durable (fsync the folders) before returning
};

// Renames a file or folder. A file held without kShareDelete, at either name, is not moved (32).
// Across file systems: 17, or with kMoveCopyAllowed a file is copied and its source deleted (a
// source that cannot be deleted then stays, and its error is returned).
WinError MoveFile(std::string_view from, std::string_view to, uint32_t flags = 0);
inline WinError MoveFile(std::u16string_view from, std::u16string_view to, uint32_t flags = 0) {
  return MoveFile(paths::ToPosixPath(from), paths::ToPosixPath(to), flags);
}

// Puts `replacement` in the place of `target` durably: fsyncs the replacement, renames it over
// the target (which need not exist), then fsyncs the folder. Either name held without
// kShareDelete gives 32 and nothing changes.
WinError ReplaceFile(std::string_view replacement, std::string_view target);
inline WinError ReplaceFile(std::u16string_view replacement, std::u16string_view target) {
  return ReplaceFile(paths::ToPosixPath(replacement), paths::ToPosixPath(target));
}

// Writes a whole file so that a crash or a failed write never leaves it half-written: the bytes
// go to a temporary sibling, which is fsynced and renamed over `path`, and the folder is fsynced.
// An existing file keeps its permission bits. On any failure the old file is untouched and the
// temporary sibling is removed. 32 while someone holds `path` without kShareDelete.
WinError WriteFileAtomically(std::string_view path, std::string_view bytes);
inline WinError WriteFileAtomically(std::u16string_view path, std::string_view bytes) {
  return WriteFileAtomically(paths::ToPosixPath(path), bytes);
}

struct FreeSpace {
  uint64_t available = 0;   // bytes this user may still write
  uint64_t total = 0;       // size of the file system
  uint64_t total_free = 0;  // free bytes, including those kept for the superuser
};

// The free space of the file system that holds `folder` (any existing path). 3 when missing.
WinError GetFreeSpace(std::string_view folder, FreeSpace* space);
inline WinError GetFreeSpace(std::u16string_view folder, FreeSpace* space) {
  return GetFreeSpace(paths::ToPosixPath(folder), space);
}

}  // namespace platform::files
