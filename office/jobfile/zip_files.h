// Archive-level zip functions (packing lists of files, extracting, listing) and the file and
// folder helpers they use. Paths may use "\" and "/"; joined paths use "/".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zip_item.h"

namespace jobfile {

// The text shown when a disk has no room for an entry.
inline constexpr char16_t kNotEnoughDiskSpaceMessage[] = u"Write Error! Not enough disk space...";

// Where the zip functions show a message to the user; the user-interface layer installs it.
// Without one, messages are not shown.
using ZipMessageSink = void (*)(std::u16string_view text);
void SetZipMessageSink(ZipMessageSink sink);

// Creates the archive (no root folder) and adds each file under the entry name of the same
// index. False when the lists differ in length, the archive cannot be made or a file fails.
bool CreateZipFromFileList(std::u16string_view archive, const std::vector<std::u16string>& files,
                           const std::vector<std::u16string>& entry_names);

// Creates the archive and adds each file under its file name and extension.
bool ZipFilesAtRoot(std::u16string_view archive, const std::vector<std::u16string>& files);

// Extracts every file entry to folder + "/" + entry name (no folders are created) and lists the
// paths written; entries whose names would leave the folder are skipped. Returns the count.
size_t ExtractAllFiles(std::u16string_view archive, std::u16string_view folder, std::vector<std::u16string>& written);

// folder + title + " ( i )" + extension for the first i from 0 to 19999 that does not exist.
// With `next`, the search starts at *next and leaves there the number after the one taken, so
// that a caller naming many files alike does not try the taken numbers again.
bool MakeUniqueFileName(std::u16string_view folder, std::u16string_view name, std::u16string& path,
                        unsigned* next = nullptr);

// True when a file or folder exists at the path.
bool FileExists(std::u16string_view path);

// Replaces the extension of the path's last component with `extension` (".zip"), or appends it.
bool RenameExtension(std::u16string& path, std::u16string_view extension);

// Creates the folder and its missing parents. An empty path fails; an existing path succeeds
// only when it is a folder.
bool CreateFolderChain(std::u16string_view path);

// Creates the folders above the path's last component; false for a path without a separator.
bool CreateParentFolders(std::u16string_view path);

// Deletes everything below the folder and then the folder; stops with false at the first failure.
// Linked folders are removed as links, never followed.
bool DeleteFolderTree(std::u16string_view folder);

// Extracts the first file entry whose name contains `text` into the folder. When the disk has
// no room for it, shows kNotEnoughDiskSpaceMessage and fails.
bool ExtractEntryContaining(std::u16string_view archive, std::u16string_view text, std::u16string_view folder);

// Uncompressed size of the first file entry whose name contains `text`; 0 when there is none.
uint64_t GetEntrySizeContaining(std::u16string_view archive, std::u16string_view text);

// Names ("\" as separator) and uncompressed sizes of the file entries; returns their count.
size_t ListEntriesWithSizes(std::u16string_view archive, std::vector<std::u16string>& names,
                            std::vector<uint64_t>& sizes);

// Number of entries, folders included; 0 when the archive cannot be read.
uint32_t GetArchiveEntryCount(std::u16string_view archive);

// Opens the archive to add to it and adds one file.
bool AddFileToExistingZip(std::u16string_view archive, std::u16string_view file, bool ignore_path);

// Appends an archive of the listed files (by their paths relative to `root`) to `archive`; when
// that path is empty or cannot be opened, a new archive root + "tmpzip" + i (i from 1 to 999,
// the first free name) is made instead. The archive used is returned in `used_path`.
bool ZipFileList(std::u16string_view root, const std::vector<std::u16string>& files, std::u16string_view archive,
                 std::u16string& used_path);

// Appends an archive of the items' files under their entry names; false when one failed.
bool ZipItemList(std::u16string_view archive, const std::vector<ZipItem>& items);

// Packs the file into a new archive beside it, named like it with the extension "zip".
bool ZipFileBeside(std::u16string_view file);

// Packs the folder into a new archive beside it, named like it with the extension "zip".
bool ZipFolderBeside(std::u16string_view folder, bool ignore_path);

// Extracts the whole archive into the folder.
bool ExtractArchiveInto(std::u16string_view archive, std::u16string_view folder, bool ignore_path);

}  // namespace jobfile
