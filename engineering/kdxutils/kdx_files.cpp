/*
 * Tells job files apart, reads their version, unpacks them, and makes the folder and file names
 * that go with them. A job is either a compound file or a zip archive holding one, and
 * IsArchiveFile decides which path GetVersionJob and PrepareJobFile take. For an archive,
 * ReadJobEntry streams the job entry to a sink: a string in memory when only the version is
 * wanted, a temporary file when the job is to be opened. VersionOfStorage then turns the stored
 * number into the version code for both kinds.
 */
#include "kdx_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

#include "byte_device.h"
#include "paths.h"
#include "storage.h"
#include "utf.h"

namespace kdx {

namespace {

namespace stg = platform::storage;
using platform::text::U16;
using platform::text::U8;

std::string Posix(const std::u16string& path) { return platform::paths::ToPosixPath(path); }

bool EndsWithNoCase(const std::string& text, const char* suffix) {
  size_t n = std::strlen(suffix);
  if (text.size() < n) return false;
  // The casts matter because tolower is undefined for negative char values, which bytes of
  // non-ASCII names can be.
  return std::equal(suffix, suffix + n, text.end() - static_cast<std::ptrdiff_t>(n),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); });
}

bool IsJobEntry(const std::string& name) {
  for (const char* suffix : {".kdx11", ".kdx6", ".kdxd", ".kdxx"})
    if (EndsWithNoCase(name, suffix)) return true;
  return false;
}

// Unpacks the archive's job entry, handing its bytes to `sink` in order (false from it stops);
// false when there is no job entry or it could not be read whole (its CRC included).
bool ReadJobEntry(const std::string& archive, const std::function<bool(const char*, size_t)>& sink) {
  unzFile zip = unzOpen64(archive.c_str());
  if (!zip) return false;
  bool ok = false;
  for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
    unz_file_info64 info{};
    char name[1024];
    if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) break;
    // A matching entry that cannot be opened is passed over like a foreign one. The first that
    // opens settles the result, good or bad, as the loop is left after it.
    if (!IsJobEntry(name) || unzOpenCurrentFile(zip) != UNZ_OK) continue;
    ok = true;
    std::array<char, 1 << 16> buffer;
    while (ok) {
      int got = unzReadCurrentFile(zip, buffer.data(), buffer.size());
      // Zero is the end of the entry and a negative count an error, so only zero leaves the result
      // good.
      if (got <= 0) {
        ok = got == 0;
        break;
      }
      ok = sink(buffer.data(), static_cast<size_t>(got));
    }
    // The CRC check happens at close.
    ok = unzCloseCurrentFile(zip) == UNZ_OK && ok;
    break;
  }
  unzClose(zip);
  return ok;
}

// Unpacks the archive's job entry into a new private file of the temporary folder; its path, or
// "" when there is none.
std::string ExtractJobEntry(const std::string& archive) {
  platform::paths::FolderResult temp = platform::paths::TempFolder();
  if (!temp) return {};
  std::string file = temp.path + "/kdxjob_XXXXXX";
  // mkstemp replaces the six X characters in place, so `file` holds the real path from here on.
  const int fd = ::mkstemp(file.data());
  if (fd < 0) return {};
  bool ok = ReadJobEntry(archive, [fd](const char* data, size_t size) {
    return ::write(fd, data, size) == static_cast<ssize_t>(size);
  });
  // The close stands first so that it runs after a failed unpacking too, and its own failure
  // counts as a failed write. On failure the file is removed again.
  ok = ::close(fd) == 0 && ok;
  if (ok) return file;
  ::unlink(file.c_str());
  return {};
}

int VersionOfStorage(stg::HRESULT opened, const stg::StoragePtr& root) {
  if (stg::Failed(opened)) return 0;
  stg::StreamPtr stream;
  if (stg::Failed(root->OpenStream(u"Version", stg::STGM_READ | stg::STGM_SHARE_EXCLUSIVE, &stream))) return 0;
  uint8_t bytes[4] = {};
  uint32_t read = 0;
  if (stg::Failed(stream->Read(bytes, 4, &read)) || read != 4) return 0;
  // The bytes 02 00 08 00 give 0x80002, so the major version is 8 and 524290 is returned at the
  // end.
  uint32_t v = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
  uint32_t major = v >> 16;
  if (major > 8) return -2;
  if (major == 2) return 2;
  // The two exact versions have to be tested before the general case of major 3; 0x30002, for
  // example, falls through to 3.
  if (v == 0x30000) return -1;
  if (v == 0x30001) return 31;
  if (major == 3) return 3;
  if (major < 2) return 0;
  // Only majors 4 to 8 get here, so the result is at least 0x40000 and cannot be mistaken for the
  // small codes 2, 3 and 31.
  return static_cast<int>(v);
}

int VersionOfCompoundFile(const std::string& file) {
  stg::StoragePtr root;
  const std::u16string path = U16(file);
  // The second argument is taken by reference, so the storage opened by the first one is seen
  // whichever is evaluated first.
  return VersionOfStorage(stg::StgOpenStorage(path.c_str(), stg::STGM_READ | stg::STGM_SHARE_DENY_WRITE, &root), root);
}

}  // namespace

int IsFileExisting(const std::u16string& path) {
  struct stat st {};
  return !path.empty() && ::stat(Posix(path).c_str(), &st) == 0;
}

int IsArchiveFile(const std::u16string& path) {
  // Never waits on a pipe or reads a device: only a regular file can be a job archive.
  int fd = ::open(Posix(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return 0;
  struct stat st {};
  char head[4] = {};
  // The order counts: the file type is checked before anything is read. A file of fewer than four
  // bytes is no archive.
  bool zip = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::read(fd, head, 4) == 4 && head[0] == 'P' && head[1] == 'K' &&
             ((head[2] == 3 && head[3] == 4) || (head[2] == 5 && head[3] == 6));
  ::close(fd);
  return zip ? 1 : 0;
}

bool CreateUniqueDirectory(const std::u16string& parent, const std::u16string& prefix, std::u16string& folder,
                           const std::u16string& jobPath) {
  std::u16string name = jobPath.substr(jobPath.find_last_of(u"/\\") == std::u16string::npos ? 0 : jobPath.find_last_of(u"/\\") + 1);
  // A dot at the very start is part of the name and not an extension. From "C:\jobs\Lot 12.kdx11"
  // the name becomes "Lot 12" here and "Lot_12" below, so the first folder tried ends in
  // "Lot_12_1".
  if (size_t dot = name.rfind(u'.'); dot != std::u16string::npos && dot > 0) name.resize(dot);
  for (char16_t& c : name) {
    bool keep = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_';
    if (!keep) c = u'_';
  }
  if (name.empty()) name = u"Untitled";
  std::u16string base = parent;
  if (base.empty() || (base.back() != u'/' && base.back() != u'\\')) base += u'/';
  for (int n = 1; n <= 10000; ++n) {
    std::u16string candidate = base + prefix + name + u"_" + U16(std::to_string(n));
    // mkdir itself finds out whether the name is free, so two programs running at once cannot be
    // given the same folder. Only a name already taken leads to the next number; any other error,
    // such as a missing parent, ends the search.
    if (::mkdir(Posix(candidate).c_str(), 0700) == 0) {
      folder = candidate + u"/";
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

std::u16string ChangeFileExtension(const std::u16string& path, const std::u16string& extension) {
  size_t nameStart = path.find_last_of(u"/\\");
  nameStart = nameStart == std::u16string::npos ? 0 : nameStart + 1;
  size_t dot = path.rfind(u'.');
  // The dot must lie beyond the first character of the file name. So "a.b/job" has no extension
  // and becomes "a.b/job.kdx6" when given "kdx6", and "jobs/.hidden" keeps its whole name. An
  // empty `extension` just strips the old one.
  std::u16string stem = dot != std::u16string::npos && dot > nameStart ? path.substr(0, dot) : path;
  if (extension.empty()) return stem;
  return stem + (extension.front() == u'.' ? extension : u"." + extension);
}

int GetVersionJob(const std::u16string& path) {
  if (!IsArchiveFile(path)) return VersionOfCompoundFile(Posix(path));
  // Read in memory: the version of a job must be learnt even when the temporary folder is full.
  std::string bytes;
  if (!ReadJobEntry(Posix(path), [&bytes](const char* data, size_t size) {
        bytes.append(data, size);
        return true;
      }))
    return 0;
  stg::StoragePtr root;
  const stg::HRESULT opened = stg::StgOpenStorageOnDevice(std::make_shared<stg::MemoryDevice>(std::move(bytes)),
                                                          stg::STGM_READ | stg::STGM_SHARE_DENY_WRITE, &root);
  return VersionOfStorage(opened, root);
}

bool PrepareJobFile(const std::u16string& path, std::vector<std::u16string>& tempFiles, std::u16string& prepared) {
  if (!IsArchiveFile(path)) {
    if (stg::StgIsStorageFile(U16(Posix(path)).c_str()) != stg::S_OK) return false;
    prepared = path;
    return true;
  }
  std::string job = ExtractJobEntry(Posix(path));
  if (job.empty()) return false;
  prepared = U16(job);
  // Listed only after a successful unpacking; a failed one has already removed its own file, so
  // the caller has nothing to delete.
  tempFiles.push_back(prepared);
  return true;
}

int GetImageFileType(const std::u16string& path) {
  const std::size_t slash = path.find_last_of(u"/\\");
  const std::size_t dot = path.rfind(u'.');
  // A dot before the last separator belongs to a folder, so "scans.tif/page" has no extension and
  // gives 0.
  if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) return 0;
  std::u16string ext = path.substr(dot);
  for (char16_t& c : ext)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  static const struct {
    const char16_t* ext;
    int kind;
  } kKinds[] = {{u".bmp", 1}, {u".jpg", 2}, {u".jpeg", 2}, {u".png", 3}, {u".gif", 4}, {u".tif", 5}, {u".tiff", 5}};
  for (const auto& k : kKinds)
    if (ext == k.ext) return k.kind;
  return 0;
}

}  // namespace kdx
