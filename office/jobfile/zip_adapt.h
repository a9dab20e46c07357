// The program's adaptations of the minizip library: entries are written with "version made by"
// 6.3 and the UTF-8 name flag, archives are opened through UTF-16 paths on platform::files and
// replaced atomically, and an entry can be looked up by a UTF-16 name. Everything else of minizip is used as published.
#pragma once

#include <minizip/ioapi.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace jobfile {

inline constexpr uLong kZipVersionMadeBy = 63;    // host 0, zip format 6.3
inline constexpr uLong kZipUtf8NameFlag = 0x800;  // general-purpose bit 11: name and comment in UTF-8
inline constexpr int kZipLocateNameLimit = 256;   // names this long or longer are refused by the lookup

// True when a source of this many bytes needs zip64 size fields (4 GiB - 1 and above).
bool NeedsZip64(uint64_t source_size);

// Entry openers: forward to minizip's full opener with version made by 63 and flag base 0x800.
// The first two use raw deflate (-15 window bits), memory level 8 and the default strategy.
// zip64 asks for zip64 size fields in the local header; pass NeedsZip64(source size).
int zipOpenNewEntry(zipFile file, const char* name, const zip_fileinfo* info, const void* extra_local,
                    uInt extra_local_size, const void* extra_global, uInt extra_global_size, const char* comment,
                    int method, int level, int zip64 = 0);
int zipOpenNewEntry2(zipFile file, const char* name, const zip_fileinfo* info, const void* extra_local,
                     uInt extra_local_size, const void* extra_global, uInt extra_global_size, const char* comment,
                     int method, int level, int raw, int zip64 = 0);
int zipOpenNewEntry3(zipFile file, const char* name, const zip_fileinfo* info, const void* extra_local,
                     uInt extra_local_size, const void* extra_global, uInt extra_global_size, const char* comment,
                     int method, int level, int raw, int window_bits, int mem_level, int strategy, const char* password,
                     uLong crc_for_crypting, int zip64 = 0);

// The file-access callbacks of the job archive, on platform::files (so share modes hold and the
// file-system seam reaches the archive). `filename` is a NUL-terminated char16_t path ("\" or
// "/"). Reading opens the file sharing everything. Writing never touches the file in place: a new
// archive (the create bit) is written to a temporary sibling, and an existing one opened for
// writing is first copied byte for byte to a sibling; the close callback renames the sibling over
// the file. A stream on which any call failed, or into which nothing was written, is discarded
// at close instead and the file stays as it was; the failed step is logged.
void fill_wide_filefunc64(zlib_filefunc64_def* def);

// zipOpen and unzOpen over UTF-16 paths. `io` replaces the file-access callbacks (tests use it
// to inject failures); null uses fill_wide_filefunc64. The path is passed to io's open callback.
zipFile zipOpenWide(const char16_t* path, int append, zlib_filefunc64_def* io = nullptr);
unzFile unzOpenWide(const char16_t* path, zlib_filefunc64_def* io = nullptr);

// True when a stored entry name is to be read as UTF-8: the UTF-8 flag is set, or the entry was
// made on a Unix host and its bytes are well-formed UTF-8 (what zip tools there store).
bool IsUtf8EntryName(uLong flag, uLong version_made_by, std::string_view stored_name);

// The stored name as text: UTF-8 per IsUtf8EntryName, else the ANSI code page.
std::u16string DecodeEntryName(uLong flag, uLong version_made_by, std::string_view stored_name);

// Like unzLocateFile for a UTF-16 name. The case flag 1 compares UTF-8 names with case; other
// values ignore it. Names stored in the ANSI code page are compared bytewise with a to z folded.
// UNZ_PARAMERROR for no archive or a name of 256 or more characters, UNZ_END_OF_LIST_OF_FILE
// without a current entry; when no entry matches the position is restored and the end-of-list
// status is returned.
int unzLocateFileW(unzFile file, const char16_t* name, int case_flag);

// Compares a UTF-16 name with UTF-8 bytes, one character at a time (a code point above the basic
// plane is compared with a single unit), lower-cased when ignore_case is set. Null sorts before
// non-null and a shorter string before a longer one; at most 257 characters are compared.
int unzCompareWideUtf8Name(const char16_t* wide, const char* utf8, int ignore_case);

}  // namespace jobfile
