// CZipper writes a zip archive from files and folders on disk.
#pragma once

#include <minizip/zip.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "parallel_pack.h"
#include "zip_item.h"

namespace jobfile {

// Append modes of OpenArchive.
inline constexpr int kZipCreate = 0;       // a new archive (an existing file is replaced)
inline constexpr int kZipCreateAfter = 1;  // an archive appended to the end of an existing file
inline constexpr int kZipAddInZip = 2;     // new entries added to an existing archive

class CZipper {
 public:
  // Opens the archive at once when a path is given (see OpenArchive).
  explicit CZipper(const char16_t* archive_path = nullptr, const char16_t* root_folder = nullptr,
                   int append_mode = kZipCreate);
  virtual ~CZipper();
  CZipper(const CZipper&) = delete;
  CZipper& operator=(const CZipper&) = delete;

  // Closes any open archive and opens `path` (made absolute) in the append mode; a non-zero mode
  // falls back to kZipCreate when the file does not exist. The root folder is the archive's folder
  // for a null `root_folder`, that folder for a non-empty one, and none for an empty one.
  bool OpenArchive(std::u16string_view path, const char16_t* root_folder = nullptr, int append_mode = kZipCreate);

  // Writes the central directory and closes; true when that succeeded or nothing was open. Until
  // then the archive is written to a temporary sibling (an added-to archive starts as a byte copy
  // of the old one): only a successful close renames it over the file, so a crash or a failed
  // write at any moment leaves the old archive whole.
  bool CloseArchive();

  // Adds one file, deflated at the default level, with its modification time and attributes.
  // The entry name is the file name (ignore_path), or the path relative to the root folder (an
  // absolute source must lie below it, compared without case; a relative one is taken from it
  // and must not begin with ".."), or a non-empty `entry_name`. Non-ASCII characters of the
  // name become "X". Sources of 4 GiB and more are written as zip64. False when the file
  // cannot be read whole or a write fails; the archive stays usable.
  bool AddFile(std::u16string_view source, bool ignore_path = false, const char16_t* entry_name = nullptr);

  // Adds files in one go, deflated in parallel and written in the given order: each under its
  // entry name (its file name when that is empty), a relative path taken from the root folder.
  // One flag per item: true when it went in whole (see AddFile).
  std::vector<bool> AddFiles(const std::vector<ZipItem>& items);

  // Deflating threads for the adds; 0 (the default) uses every core this process may use.
  void SetThreads(unsigned threads) { threads_ = threads; }

  // Adds one file under `folder` + "/" + its file name. A folder with ":" is refused.
  bool AddFileUnderFolder(std::u16string_view source, std::u16string_view folder);

  // Adds a folder entry and then every item of the folder whose name does not begin with ".",
  // recursively. False only without an open archive or for a folder outside the root folder.
  bool AddFolder(std::u16string_view folder, bool ignore_path = false);

  // Files and folders added and source bytes read since the archive was opened.
  void GetStatistics(uint32_t& files_added, uint32_t& folders_added, uint64_t& bytes_read) const;

 private:
  bool AddEntryFromFile(const std::u16string& source_path, std::u16string_view entry_name);
  std::vector<bool> WriteEntries(const std::vector<PackEntry>& entries);
  // The folder's entry and everything below it, in the order AddFolder writes them.
  bool CollectFolder(std::u16string_view folder, bool ignore_path, std::vector<PackEntry>& entries);
  std::u16string EntryNameFromSource(std::u16string_view source, bool ignore_path, bool& ok) const;

  zipFile zip_ = nullptr;
  std::u16string root_folder_;  // with a trailing separator, or empty
  uint32_t files_added_ = 0;
  uint32_t folders_added_ = 0;
  uint64_t bytes_read_ = 0;
  unsigned threads_ = 0;
};

// The name as it is stored: every non-ASCII character becomes "X", "\" becomes "/" and leading
// separators are dropped, so the stored bytes are ASCII and valid with the UTF-8 flag.
std::string StoredEntryName(std::u16string_view name);

}  // namespace jobfile
