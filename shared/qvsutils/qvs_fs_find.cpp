/*
 * Searches one folder for names that match a pattern and describes each hit in a Win32-style find
 * record. FindFirst splits the path into folder and pattern and returns a state that the caller
 * passes to FindNext and must release with FindClose. A path without wildcards needs no directory
 * stream: its single entry is looked up directly by FillFindData, which also fills the records of
 * a pattern search.
 */
#include "qvs_fs_find.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "utf.h"

namespace qvs_fs::detail {
namespace {

constexpr int64_t kSecondsFrom1601To1970 = 11644473600LL;

bool HasWildcards(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

// "*.*" has to match names without a dot too, which fnmatch would refuse.
bool Matches(const std::string& pattern, const char* name) {
  if (pattern == "*" || pattern == "*.*") return true;
  return fnmatch(pattern.c_str(), name, 0) == 0;
}

void SetFileTime(QvsFileTime& target, uint64_t value) {
  target.dwLowDateTime = static_cast<uint32_t>(value);
  target.dwHighDateTime = static_cast<uint32_t>(value >> 32);
}

// The creation time of an entry: its birth time when the file system keeps one, else the last
// change of its data.
struct timespec BirthTime(const std::string& path, const struct stat& st) {
  struct statx sx{};
  if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
    return {static_cast<time_t>(sx.stx_btime.tv_sec), static_cast<long>(sx.stx_btime.tv_nsec)};
  }
  return st.st_mtim;
}

}  // namespace

uint64_t FileTimeFromTimespec(int64_t seconds, long nanoseconds) {
  // Zero seconds and 250 nanoseconds give 116444736000000002; the remainder below 100 nanoseconds
  // is dropped.
  return static_cast<uint64_t>((seconds + kSecondsFrom1601To1970) * 10000000LL + nanoseconds / 100);
}

bool FillFindData(const std::string& path, const std::string& name, QvsFindData* record) {
  struct stat st{};
  if (lstat(path.c_str(), &st) != 0) return false;
  *record = QvsFindData();
  uint32_t attributes = 0;
  struct stat target = st;
  if (S_ISLNK(st.st_mode)) {
    attributes |= QVS_FILE_ATTRIBUTE_REPARSE_POINT;
    if (stat(path.c_str(), &target) != 0) target = st;  // a dangling link counts as a file
  }
  const bool isFolder = S_ISDIR(target.st_mode);
  if (isFolder) attributes |= QVS_FILE_ATTRIBUTE_DIRECTORY;
  // Only the owner's write bit counts, and for a link it is the target's.
  if (!(target.st_mode & S_IWUSR)) attributes |= QVS_FILE_ATTRIBUTE_READONLY;
  if (attributes == 0) attributes = QVS_FILE_ATTRIBUTE_NORMAL;
  record->dwFileAttributes = attributes;
  // Taken from the link itself, unlike the access and write times below, which come from its
  // target.
  const struct timespec birth = BirthTime(path, st);
  SetFileTime(record->ftCreationTime, FileTimeFromTimespec(birth.tv_sec, birth.tv_nsec));
  SetFileTime(record->ftLastAccessTime, FileTimeFromTimespec(target.st_atim.tv_sec, target.st_atim.tv_nsec));
  SetFileTime(record->ftLastWriteTime, FileTimeFromTimespec(target.st_mtim.tv_sec, target.st_mtim.tv_nsec));
  const uint64_t size = isFolder ? 0 : static_cast<uint64_t>(target.st_size);
  record->nFileSizeHigh = static_cast<uint32_t>(size >> 32);
  record->nFileSizeLow = static_cast<uint32_t>(size);
  const std::u16string wide = platform::text::Utf8ToUtf16(name);
  // Names are cut to 259 units; the record was cleared above, so a terminating zero always
  // remains.
  const size_t n = std::min(wide.size(), std::size(record->cFileName) - 1);
  std::memcpy(record->cFileName, wide.data(), n * sizeof(char16_t));
  return true;
}

FindState* FindFirst(const std::string& path, QvsFindData* record) {
  const size_t slash = path.find_last_of('/');
  auto* state = new FindState;
  if (slash == std::string::npos) {
    state->folder.assign(1, '.');
    state->pattern = path;
  } else {
    // Keeps the "/" of the root: "/tmp" splits into "/" and "tmp", "/a/b" into "/a" and "b".
    state->folder = path.substr(0, slash == 0 ? 1 : slash);
    state->pattern = path.substr(slash + 1);
  }
  // A path that ends in "/" names no entry, so there is nothing to find.
  if (state->pattern.empty()) {
    delete state;
    return nullptr;
  }
  if (!HasWildcards(state->pattern)) {
    if (!FillFindData(path, state->pattern, record)) {
      delete state;
      return nullptr;
    }
    // `dir` stays null here, which makes a following FindNext return false at once.
    state->single_done = true;
    return state;
  }
  state->dir = opendir(state->folder.c_str());
  if (state->dir == nullptr || !FindNext(state, record)) {
    FindClose(state);
    return nullptr;
  }
  return state;
}

bool FindNext(FindState* state, QvsFindData* record) {
  if (state == nullptr || state->dir == nullptr) return false;
  while (const dirent* entry = readdir(state->dir)) {
    if (!Matches(state->pattern, entry->d_name)) continue;
    // The root is left out of the join, since "/" + "/" would double the separator.
    const std::string full = (state->folder == "/" ? "" : state->folder) + "/" + entry->d_name;
    if (FillFindData(full, entry->d_name, record)) return true;  // else removed meanwhile
  }
  return false;
}

void FindClose(FindState* state) {
  if (state == nullptr) return;
  if (state->dir != nullptr) closedir(state->dir);
  delete state;
}

}  // namespace qvs_fs::detail
