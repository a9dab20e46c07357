// CUnzipper reads a zip archive and extracts its entries.
#pragma once

#include <minizip/unzip.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace jobfile {

namespace zip64 {
struct Fields;
}

// The current entry as stored in the central directory.
struct ZipEntryInfo {
  std::u16string name;     // "/" replaced by "\"; UTF-8 when flagged, else the ANSI code page
  std::u16string comment;  // decoded like the name
  uint32_t version_made_by = 0;
  uint32_t version_needed = 0;
  uint32_t flags = 0;
  uint32_t method = 0;
  uint32_t dos_date = 0;  // DOS date (high word) and time (low word)
  uint32_t crc = 0;
  uint64_t compressed_size = 0;
  uint64_t uncompressed_size = 0;
  uint32_t internal_attributes = 0;
  uint32_t external_attributes = 0;
  bool is_folder = false;  // external attributes carry 0x10
};

class CUnzipper {
 public:
  // Opens the archive at once when a path is given. `io` replaces the file-access callbacks
  // (tests inject read failures through it); null uses the standard UTF-16 path access.
  explicit CUnzipper(const char16_t* archive_path = nullptr, zlib_filefunc64_def* io = nullptr);
  virtual ~CUnzipper();
  CUnzipper(const CUnzipper&) = delete;
  CUnzipper& operator=(const CUnzipper&) = delete;

  // Closes any open archive and opens `path` (made absolute). The target folder becomes the
  // archive's path without its extension. An archive whose central directory does not hold the
  // number of entries it claims is refused (the directory is walked once to count them).
  bool OpenArchive(std::u16string_view path);
  bool CloseArchive();

  uint32_t GetEntryCount() const;                // 0 without an archive
  bool ReadEntryInfo(ZipEntryInfo& info) const;  // the current entry

  // Selection of the current entry. An extension is compared without its dot and without
  // regard to case; null or empty selects without filtering.
  bool SelectEntry(uint32_t index);
  bool SelectFirstEntry(const char16_t* extension = nullptr);
  bool SelectNextEntry(const char16_t* extension = nullptr);
  // By whole name without regard to case ("\" and "/" alike); failing that and with
  // ignore_path, the first entry whose file name and extension equal `name`.
  bool SelectEntryByName(std::u16string_view name, bool ignore_path = false);
  bool ReadEntryInfoAt(uint32_t index, ZipEntryInfo& info);

  // Extracts the current entry below `folder` (null: the target folder), creating folders as
  // needed; with ignore_path only its file name is used. A folder entry succeeds without
  // creating anything. An entry whose name is absolute, carries a drive or climbs out with ".."
  // is refused. A read error or a CRC mismatch fails and leaves no partial file behind; an
  // existing target is replaced only by a completely extracted file.
  bool ExtractEntryInto(const char16_t* folder = nullptr, bool ignore_path = false);
  // Extracts the current entry to an explicit file path (no folders are created).
  bool ExtractEntryToFile(std::u16string_view file_path);
  bool ExtractEntryAt(uint32_t index, const char16_t* folder = nullptr, bool ignore_path = false);
  // Extracts every entry from the first on; stops with false at the first failure.
  bool ExtractAllInto(std::u16string_view folder, bool ignore_path = false);
  bool ExtractAllToTarget(bool ignore_path = false);

  // Refuses a path that exists and is not a folder; stores the folder and creates it.
  bool SetTargetFolder(std::u16string_view folder);
  const std::u16string& target_folder() const { return target_folder_; }

 private:
  bool MoveToMatch(int status, const char16_t* extension);
  // Walks the central directory once: true when it holds as many entries as it claims, with the
  // first entry selected again.
  bool DirectoryHoldsItsCount();
  bool ReadCurrentEntry(ZipEntryInfo& info, zip64::Fields* zip64_fields) const;
  bool ExtractCurrentTo(std::u16string_view file_path);
  bool ExtractZip64EntryTo(std::u16string_view file_path, const ZipEntryInfo& info, const zip64::Fields& fields);

  unzFile unz_ = nullptr;
  zlib_filefunc64_def* io_ = nullptr;
  std::u16string archive_path_;
  std::u16string target_folder_;
};

}  // namespace jobfile
