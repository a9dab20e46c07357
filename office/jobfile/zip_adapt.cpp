/*
 * Fits minizip to UTF-16 paths and UTF-8 entry names. The entry openers all end in
 * zipOpenNewEntry3, which adds the fixed version and name flag, and the archive openers fill in
 * the standard callbacks when none are given. On the reading side IsUtf8EntryName decides for each
 * entry how its name is understood, and both DecodeEntryName and the lookup in unzLocateFileW
 * follow it, so a name is displayed and found under the same rule.
 */
#include "zip_adapt.h"

#include <string>

#include "ansi_codepage.h"
#include "utf.h"
#include "paths.h"
#include "qvs_fs_path.h"

namespace jobfile {
namespace {

constexpr uLong kHostUnix = 3;
// The lookup refuses names of 256 units or more, so its comparisons reach the end of the name
// before this limit.
constexpr int kCompareLimit = 257;

// Decodes one character of possibly ill-formed UTF-8 the way the lookup expects: the lead byte
// decides the length; a NUL ends the text even in the middle of a sequence.
char32_t NextUtf8Char(const unsigned char*& p) {
  const unsigned char lead = *p++;
  int trail = 0;
  char32_t cp = 0;
  if (lead < 0x80) return lead;
  if (lead <= 0xDF) {
    trail = 1;
    cp = lead & 0x1F;
  } else if (lead <= 0xEF) {
    trail = 2;
    cp = lead & 0x0F;
  } else {
    trail = 3;
    cp = lead & 0x07;
  }
  // Only the low six bits of each trailing byte count, and its top bits are not checked: E2 82 AC
  // gives 2, then 130, then 0x20AC. A NUL is left unread so that the caller's loop sees the end of
  // the text.
  for (; trail > 0 && *p != 0; --trail) cp = (cp << 6) | (*p++ & 0x3F);
  return cp;
}

bool AnsiEqualFoldingAsciiLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

// 0xFFFFFFFF itself is included because that value in a 32-bit size field is the zip64 marker and
// cannot stand for a size.
bool NeedsZip64(uint64_t source_size) { return source_size >= 0xFFFFFFFFull; }

// Passes raw as 0, so minizip compresses the data written to the entry, and a null password, so
// the entry is not encrypted.
int zipOpenNewEntry(zipFile file, const char* name, const zip_fileinfo* info, const void* extra_local,
                    uInt extra_local_size, const void* extra_global, uInt extra_global_size, const char* comment,
                    int method, int level, int zip64) {
  return zipOpenNewEntry3(file, name, info, extra_local, extra_local_size, extra_global, extra_global_size, comment,
                          method, level, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, zip64);
}

int zipOpenNewEntry2(zipFile file, const char* name, const zip_fileinfo* info, const void* extra_local,
                     uInt extra_local_size, const void* extra_global, uInt extra_global_size, const char* comment,
                     int method, int level, int raw, int zip64) {
  return zipOpenNewEntry3(file, name, info, extra_local, extra_local_size, extra_global, extra_global_size, comment,
                          method, level, raw, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, zip64);
}

int zipOpenNewEntry3(zipFile file, const char* name, const zip_fileinfo* info, const void* extra_local,
                     uInt extra_local_size, const void* extra_global, uInt extra_global_size, const char* comment,
                     int method, int level, int raw, int window_bits, int mem_level, int strategy, const char* password,
                     uLong crc_for_crypting, int zip64) {
  // The name and comment are passed on unconverted while the flag declares them UTF-8, so callers
  // must supply them in UTF-8.
  return zipOpenNewFileInZip4_64(file, name, info, extra_local, extra_local_size, extra_global, extra_global_size,
                                 comment, method, level, raw, window_bits, mem_level, strategy, password,
                                 crc_for_crypting, kZipVersionMadeBy, kZipUtf8NameFlag, zip64);
}

zipFile zipOpenWide(const char16_t* path, int append, zlib_filefunc64_def* io) {
  // May live on the stack because minizip copies the callback table while opening.
  zlib_filefunc64_def standard;
  if (io == nullptr) {
    fill_wide_filefunc64(&standard);
    io = &standard;
  }
  return zipOpen2_64(path, append, nullptr, io);
}

unzFile unzOpenWide(const char16_t* path, zlib_filefunc64_def* io) {
  zlib_filefunc64_def standard;
  if (io == nullptr) {
    fill_wide_filefunc64(&standard);
    io = &standard;
  }
  return unzOpen2_64(path, io);
}

bool IsUtf8EntryName(uLong flag, uLong version_made_by, std::string_view stored_name) {
  if (flag & kZipUtf8NameFlag) return true;
  // The high byte of "version made by" is the host: 0x031E gives 3, while this program's own 63
  // gives 0 and so relies on the flag.
  return (version_made_by >> 8) == kHostUnix && platform::text::IsValidUtf8(stored_name);
}

std::u16string DecodeEntryName(uLong flag, uLong version_made_by, std::string_view stored_name) {
  return IsUtf8EntryName(flag, version_made_by, stored_name) ? platform::text::Utf8ToUtf16(stored_name)
                                                             : AnsiToUtf16(stored_name);
}

int unzCompareWideUtf8Name(const char16_t* wide, const char* utf8, int ignore_case) {
  if (wide == nullptr || utf8 == nullptr) return (wide != nullptr) - (utf8 != nullptr);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
  for (int n = 0; n < kCompareLimit && *wide != 0 && *p != 0; ++n, ++wide) {
    const char32_t cp = NextUtf8Char(p);
    char32_t a = *wide;
    char32_t b = cp;
    // Only values that fit one UTF-16 unit are folded; a larger code point would be cut by the
    // cast and could equal an unrelated character.
    if (ignore_case && a != 0xFFFF && b < 0xFFFF) {
      a = qvs_text::QvsToLower(static_cast<char16_t>(a));
      b = qvs_text::QvsToLower(static_cast<char16_t>(b));
    }
    if (a != b) return a < b ? -1 : 1;
    // After 257 equal characters the names count as equal, whatever follows.
    if (n + 1 == kCompareLimit) return 0;
  }
  // At least one side has ended here: "ab" against "abc" gives 0 - 1 = -1, and two ended strings
  // give 0.
  return (*wide != 0) - (*p != 0);
}

int unzLocateFileW(unzFile file, const char16_t* name, int case_flag) {
  if (file == nullptr || name == nullptr) return UNZ_PARAMERROR;
  const std::u16string_view wanted(name);
  if (wanted.size() >= static_cast<size_t>(kZipLocateNameLimit)) return UNZ_PARAMERROR;
  // The position is saved because the walk moves the current entry. A match leaves the found entry
  // current; otherwise the saved one is selected again.
  unz64_file_pos saved{};
  if (unzGetFilePos64(file, &saved) != UNZ_OK) return UNZ_END_OF_LIST_OF_FILE;

  bool have_ansi = false;
  std::string ansi;
  std::string stored;
  int err = unzGoToFirstFile(file);
  while (err == UNZ_OK) {
    unz_file_info64 info{};
    // This first call only fetches the name's length; the second reads the name into a buffer with
    // one extra byte for the terminator, which the resize then drops.
    err = unzGetCurrentFileInfo64(file, &info, nullptr, 0, nullptr, 0, nullptr, 0);
    if (err != UNZ_OK) break;
    stored.assign(info.size_filename + 1, '\0');
    err = unzGetCurrentFileInfo64(file, &info, stored.data(), info.size_filename + 1, nullptr, 0, nullptr, 0);
    if (err != UNZ_OK) break;
    stored.resize(info.size_filename);
    if (IsUtf8EntryName(info.flag, info.version, stored)) {
      // The comparison stops at a NUL, so a stored name "a", NUL, "b" would match "a"; the search
      // for a NUL rules that out.
      if (unzCompareWideUtf8Name(name, stored.c_str(), case_flag != 1) == 0 && stored.find('\0') == std::string::npos) {
        return UNZ_OK;
      }
    } else {
      // The wanted name is converted once, and only when the first entry with an ANSI name turns
      // up.
      if (!have_ansi) {
        ansi = Utf16ToAnsi(wanted);
        have_ansi = true;
      }
      if (AnsiEqualFoldingAsciiLetters(ansi, stored)) return UNZ_OK;
    }
    err = unzGoToNextFile(file);
  }
  // Also reached when reading the directory fails; `err` keeps that status for the return.
  unzGoToFilePos64(file, &saved);
  return err == UNZ_OK ? UNZ_END_OF_LIST_OF_FILE : err;
}

}  // namespace jobfile
