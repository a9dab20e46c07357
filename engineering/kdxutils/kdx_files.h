// File helpers of the engineering base library: job archives, job versions, working folders.
// Paths are UTF-16 text in the program's form ('\' or '/' separators).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kdx {

// Nonzero when something (file or folder) exists at the path.
int IsFileExisting(const std::u16string& path);

// Nonzero for a job archive: a file that begins with a zip signature ("PK\3\4", or "PK\5\6" for
// an empty archive).
int IsArchiveFile(const std::u16string& path);

// Makes a new folder below `parent` named `prefix`, the job's file name without its extension
// (characters other than letters, digits, '-' and '_' become '_'; the title "Untitled" when
// empty) and "_<n>" with the first n from 1 on that is free; mode 0700. `folder` receives the
// new folder's path ending with '/'. False when no folder could be made.
bool CreateUniqueDirectory(const std::u16string& parent, const std::u16string& prefix, std::u16string& folder,
                           const std::u16string& jobPath);

// The path with its extension (from the last '.' of the file name) replaced by `extension`
// (given with or without the '.'); a name without extension gets it appended.
std::u16string ChangeFileExtension(const std::u16string& path, const std::u16string& extension);

// The job version of a compound job file ("Version" stream, 4 bytes little-endian) or of the job
// file inside a job archive (the first entry ending in ".kdx11", ".kdx6", ".kdxd" or ".kdxx"):
//   -1 a version 3.0 job (0x30000), -2 a job of a newer program (major version above 8),
//    2 major version 2, 31 version 3.1 (0x30001), 3 any other version 3,
//    the stored version itself for versions 4 and later,
//    0 when the file is no job (no compound file, no "Version" stream, no job entry).
int GetVersionJob(const std::u16string& path);

// The kind of picture a file holds by its extension (compared without case): 1 bitmap (".bmp"),
// 2 JPEG (".jpg", ".jpeg"), 3 PNG, 4 GIF, 5 TIFF (".tif", ".tiff"); 0 for anything else.
int GetImageFileType(const std::u16string& path);

// The newest job version this program writes.
inline constexpr uint32_t kCurrentJobVersion = 0x80002;

// Prepares a job file for reading: a compound job file is used as it is (`prepared` = `path`);
// the job file inside a job archive is unpacked into a new file of the temporary folder, whose
// path goes into `prepared` and is appended to `tempFiles` (the caller deletes them). False when
// the file is neither or cannot be read.
bool PrepareJobFile(const std::u16string& path, std::vector<std::u16string>& tempFiles, std::u16string& prepared);

}  // namespace kdx
