// The operating-system part of the zip code: file status, folders, reading sources and writing
// extracted files. Paths are UTF-16 ("\" or "/"); they become POSIX paths here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "atomic_file.h"
#include "files.h"

namespace jobfile::zipos {

inline constexpr uint32_t kAttrReadOnly = 0x01;
inline constexpr uint32_t kAttrDirectory = 0x10;
inline constexpr uint32_t kAttrArchive = 0x20;

struct PathStatus {
  bool exists = false;
  bool is_folder = false;
  bool is_link = false;  // the path itself is a symbolic link
  uint64_t size = 0;
  std::time_t modified = 0;  // last-write time, seconds since the epoch
  uint32_t attributes = 0;   // the Windows attributes the file would have
};

// Status of a path (following a final symbolic link; is_link tells whether there was one).
PathStatus StatPath(std::u16string_view path);

// Names in a folder, without "." and "..", sorted; empty when it cannot be read.
std::vector<std::u16string> ListFolder(std::u16string_view folder);

bool MakeFolder(std::u16string_view folder);  // true when created or already a folder
bool RemoveFile(std::u16string_view file);
bool RemoveEmptyFolder(std::u16string_view folder);
// Replaces the target by a copy of the source (platform::files::CopyFile: atomic, honours the
// target's holders, never through a link), keeping the source's last-write time.
bool CopyFileOver(std::u16string_view source, std::u16string_view target);
bool SetModifyTime(std::u16string_view path, std::time_t when);  // last access is kept
bool TouchNow(std::u16string_view path);
uint64_t FreeDiskSpace(std::u16string_view folder);  // bytes available to the user; 0 on failure

// A source file read in large blocks (shared with every other holder).
class SourceFile {
 public:
  bool Open(std::u16string_view path);
  // Bytes read (0 at the end), or -1 on a read error.
  long long Read(void* buffer, size_t size);

 private:
  platform::files::File file_;
};

// A file written to a temporary sibling of its target and renamed over the target only by
// Commit (platform::files::AtomicFileWriter), so that a failed write never leaves a partial file
// and never damages an older one. Destroying it uncommitted discards the sibling.
class TargetFile {
 public:
  bool Create(std::u16string_view target);
  bool Write(const void* data, size_t size);  // all bytes or false
  // Sets the last-write time and renames over the target (not forced to the disk: extracted
  // files are working copies); logs the step that failed.
  bool Commit(std::time_t modified);
  void Discard() { writer_.Abandon(); }

 private:
  platform::files::AtomicFileWriter writer_;
};

}  // namespace jobfile::zipos
