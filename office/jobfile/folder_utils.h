// Folder utilities: copy, move, delete and measure folder trees, with a cancel flag and an
// optional message pump between items so that long work keeps a window responsive.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

namespace jobfile {

// What the folder utilities call between items when asked to pump messages; the user-interface
// layer installs it. Without one, pumping does nothing.
using MessagePump = void (*)();
void SetFolderMessagePump(MessagePump pump);

// In every function below, `cancel` (may be null) stops the work with false (or -1) once it is
// set, and `pump` runs the installed message pump before each item. A filter is a file-name
// pattern with "*" and "?" compared without regard to case ("*.*" matches every name); null or
// empty means every file.

// Copies the files of `source` matching the filter into `target` (created with its parents),
// overwriting; with `recursive` also the subfolders (all of them, each copied with the same
// filter). Items whose names begin with "." are skipped. False when the source does not exist
// or a copy fails.
bool CopyFolder(std::u16string_view source, std::u16string_view target, bool recursive, const char16_t* filter,
                const std::atomic<bool>* cancel = nullptr, bool pump = false);

// CopyFolder, then DeleteFolderContents on the source.
bool MoveFolder(std::u16string_view source, std::u16string_view target, bool recursive, const char16_t* filter,
                const std::atomic<bool>* cancel = nullptr, bool pump = false);

// Deletes the files matching the filter; with `recursive` the subfolders are treated the same
// way, and without a filter an emptied subfolder is removed. Linked folders are removed as
// links, never followed.
bool DeleteFolderContents(std::u16string_view folder, bool recursive, const char16_t* filter,
                          const std::atomic<bool>* cancel = nullptr, bool pump = false);

// Deletes the folder with everything in it; a path that is not a folder counts as deleted.
bool DeleteFolder(std::u16string_view folder, const std::atomic<bool>* cancel = nullptr, bool pump = false);

// Sum of the sizes of the matching files; -1 when cancelled, 0 when the path is not a folder.
double GetFolderSize(std::u16string_view folder, bool recursive, const char16_t* filter,
                     const std::atomic<bool>* cancel = nullptr, bool pump = false);

// Size of a file; 0 when it cannot be opened.
double GetFileSizeOf(std::u16string_view file);

// Last-write time in seconds since the epoch; 0 for a folder or a missing file.
int64_t GetFileModifyTime(std::u16string_view file);

// Sets the file's times to now.
bool TouchFile(std::u16string_view file);

// True when the name matches the pattern ("*" any run, "?" one character, case ignored).
bool MatchesFileFilter(std::u16string_view name, std::u16string_view pattern);

}  // namespace jobfile
