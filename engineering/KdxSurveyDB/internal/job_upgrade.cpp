/*
 * Rewrites a zip job archive entry by entry into a new sibling file, which replaces the original
 * only when every step succeeded. The first job entry is unpacked into memory, passes through a
 * temporary file where SetVersion changes one stream of it, and is compressed again under its new
 * name. Other entries go through CopyRawEntry still compressed. One ok flag carries a failure to
 * the end, where the sibling is either renamed or removed.
 */
#include "internal/job_upgrade.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>
#include <unzip.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <cctype>
#include <cstring>
#include <vector>

#include "paths.h"
#include "stale_siblings.h"
#include "storage.h"
#include "utf.h"

namespace kdx::detail {
namespace {

namespace stg = platform::storage;

// The casts matter because std::tolower is undefined for negative values, which a plain char can
// hold for bytes outside ASCII.
bool EndsWithNoCase(const std::string& text, const char* suffix) {
  const size_t n = std::strlen(suffix);
  return text.size() >= n && std::equal(suffix, suffix + n, text.end() - static_cast<std::ptrdiff_t>(n),
                                        [](char a, char b) {
                                          return std::tolower(static_cast<unsigned char>(a)) ==
                                                 std::tolower(static_cast<unsigned char>(b));
                                        });
}

// An empty result means "not a job entry": "Site.KDX6" gives "Site", while a bare ".kdx6" has no
// title left and so does not count.
std::string JobEntryTitle(const std::string& name) {
  for (const char* suffix : {".kdx11", ".kdx6", ".kdxd", ".kdxx"})
    if (EndsWithNoCase(name, suffix)) return name.substr(0, name.size() - std::strlen(suffix));
  return {};
}

// The current entry's bytes, decompressed and checked.
bool ReadEntry(unzFile zip, std::vector<char>& bytes) {
  if (unzOpenCurrentFile(zip) != UNZ_OK) return false;
  std::array<char, 1 << 16> buffer;
  bool ok = true;
  for (int got; (got = unzReadCurrentFile(zip, buffer.data(), buffer.size())) != 0;) {
    if (got < 0) {
      ok = false;
      break;
    }
    bytes.insert(bytes.end(), buffer.data(), buffer.data() + got);
  }
  // Closing reports a CRC mismatch once the entry has been read to its end, so its result is part
  // of the answer.
  return unzCloseCurrentFile(zip) == UNZ_OK && ok;
}

// Sets the "Version" stream of the compound file held in `bytes`.
bool SetVersion(std::vector<char>& bytes, uint32_t version) {
  // The storage is opened by path, so the bytes make a round trip through a temporary file. On
  // success they hold the changed file; after a failure they may be incomplete and must not be
  // used.
  const platform::paths::FolderResult temp = platform::paths::TempFolder();
  if (!temp) return false;
  std::string file = temp.path + "/kdxupgrade_XXXXXX";
  const int fd = ::mkstemp(file.data());
  if (fd < 0) return false;
  bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  ::close(fd);
  if (ok) {
    stg::StoragePtr root;
    stg::StreamPtr stream;
    const std::u16string path = platform::text::U16(file);
    // Lowest byte first: version 0x0102 is stored as 02 01 00 00.
    const uint8_t value[4] = {static_cast<uint8_t>(version), static_cast<uint8_t>(version >> 8),
                              static_cast<uint8_t>(version >> 16), static_cast<uint8_t>(version >> 24)};
    uint32_t written = 0;
    ok = stg::StgOpenStorage(path.c_str(), stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE, &root) == stg::S_OK &&
         root->CreateStream(u"Version", stg::STGM_CREATE | stg::STGM_WRITE | stg::STGM_SHARE_EXCLUSIVE, &stream) ==
             stg::S_OK &&
         stream->Write(value, 4, &written) == stg::S_OK && written == 4;
    // The stream is let go before its storage commits, and the storage, opened for exclusive use,
    // before the file is read back below.
    stream.reset();
    ok = ok && root->Commit(0) == stg::S_OK;
    root.reset();
  }
  if (ok) {
    const int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    bytes.clear();
    std::array<char, 1 << 16> buffer;
    ssize_t got = 0;
    while (in >= 0 && (got = ::read(in, buffer.data(), buffer.size())) > 0) bytes.insert(bytes.end(), buffer.data(), buffer.data() + got);
    // A last read of 0 is the end of the file; a negative one is an error that leaves the bytes
    // incomplete.
    ok = in >= 0 && got == 0;
    if (in >= 0) ::close(in);
  }
  ::unlink(file.c_str());
  return ok;
}

// Both archives are opened in raw mode, so the compressed bytes move across unchanged. The zip
// writer then cannot work out the uncompressed size and CRC itself; they come from the source's
// entry information and are handed over at the close.
bool CopyRawEntry(unzFile from, zipFile to, const char* name, const unz_file_info64& info) {
  int method = 0;
  int level = 0;
  if (unzOpenCurrentFile2(from, &method, &level, 1) != UNZ_OK) return false;
  zip_fileinfo zi{};
  zi.dosDate = info.dosDate;
  zi.external_fa = info.external_fa;
  bool ok = zipOpenNewFileInZip2_64(to, name, &zi, nullptr, 0, nullptr, 0, nullptr, method, level, 1,
                                    info.uncompressed_size >= 0xffffffffu) == ZIP_OK;
  std::array<char, 1 << 16> buffer;
  for (int got; ok && (got = unzReadCurrentFile(from, buffer.data(), buffer.size())) != 0;) {
    if (got < 0) ok = false;
    else ok = zipWriteInFileInZip(to, buffer.data(), static_cast<unsigned>(got)) == ZIP_OK;
  }
  unzCloseCurrentFile(from);
  // The close stands first in the test so that it also runs after a failed copy.
  return zipCloseFileInZipRaw64(to, info.uncompressed_size, info.crc) == ZIP_OK && ok;
}

}  // namespace

bool RewriteArchiveJobEntry(const std::u16string& archive, uint32_t version) {
  const std::string path = platform::paths::ToPosixPath(archive);
  unzFile from = unzOpen64(path.c_str());
  if (!from) return false;
  // A temporary sibling of the archive's own form, so that one a killed upgrade leaves is removed
  // by the next writer in the folder.
  platform::files::RemoveStaleSiblingsOnce(path.substr(0, path.find_last_of('/') + 1));
  std::string sibling;
  int fd = -1;
  // O_EXCL refuses a name that already exists, and such a clash asks for another name, up to 32
  // times. Any other error ends the loop at once.
  for (int attempt = 0; attempt < 32 && fd < 0; ++attempt) {
    sibling = platform::files::TemporarySiblingPath(path);
    fd = ::open(sibling.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    unzClose(from);
    return false;
  }
  ::close(fd);
  // The file created above only reserves the name; it is opened again by path and written from the
  // start.
  zipFile to = zipOpen64(sibling.c_str(), APPEND_STATUS_CREATE);
  bool ok = to != nullptr;
  bool found = false;
  for (int rc = unzGoToFirstFile(from); ok && rc == UNZ_OK; rc = unzGoToNextFile(from)) {
    unz_file_info64 info{};
    char name[1024];
    ok = unzGetCurrentFileInfo64(from, &info, name, sizeof name, nullptr, 0, nullptr, 0) == UNZ_OK;
    if (!ok) break;
    // Once the job entry is found the title stays empty, so a later entry such as "b.kdxd" is
    // copied unchanged.
    const std::string title = found ? std::string() : JobEntryTitle(name);
    // An entry inside a folder, such as "sub/a.kdx6", does not count as the job entry and is
    // copied raw.
    if (title.empty() || std::strpbrk(name, "/\\")) {
      ok = CopyRawEntry(from, to, name, info);
      continue;
    }
    found = true;
    std::vector<char> bytes;
    ok = ReadEntry(from, bytes) && SetVersion(bytes, version);
    const std::string entry = title + ".kdx11";
    zip_fileinfo zi{};
    zi.dosDate = info.dosDate;
    ok = ok && zipOpenNewFileInZip64(to, entry.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6,
                                     bytes.size() >= 0xffffffffu) == ZIP_OK;
    ok = ok && zipWriteInFileInZip(to, bytes.data(), static_cast<unsigned>(bytes.size())) == ZIP_OK;
    ok = ok && zipCloseFileInZip(to) == ZIP_OK;
  }
  unzClose(from);
  // Closing writes the archive's central directory, so its failure counts too. It also runs after
  // an earlier failure, to release the file before the unlink.
  if (to) ok = zipClose(to, nullptr) == ZIP_OK && ok;
  // Without a job entry the copy is discarded. The rename stays within one folder, so it replaces
  // the archive in a single step.
  ok = ok && found && ::rename(sibling.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(sibling.c_str());
  return ok;
}

}  // namespace kdx::detail
