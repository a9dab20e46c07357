/*
 * Gives out plain numbers for open files and folders and lists folders entry by entry. OpenFile
 * turns the flag word into access, share mode and disposition, and Register puts the opened object
 * into one table shared by the process; the I/O functions look the number up there, and CloseFile
 * takes it out. The table's lock covers only the lookup, while a shared pointer keeps the object
 * alive during the work itself. CQvsDirList uses the find functions instead: it holds a stack of
 * folders still to visit and runs one search at a time.
 */
#include "qvs_fs_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <memory>
#include <mutex>
#include <unordered_map>

#include "file_system.h"
#include "files.h"
#include "paths.h"
#include "qvs_fs_find.h"
#include "qvs_log.h"
#include "utf.h"

namespace qvs_fs {
namespace {

namespace pf = platform::files;

// An open handle: a file of platform::files, or a folder opened with backup semantics.
struct OpenHandle {
  pf::File file;
  // A value of 0 or more marks the handle as a folder. Read, write, seek and flush test this
  // first, because `file` was then never opened.
  int folder_fd = -1;

  // Runs when the last shared pointer goes, so a folder descriptor stays open until a GetFileInfo
  // that is still using it has finished.
  ~OpenHandle() {
    if (folder_fd >= 0) pf::ActiveFileSystem().Close(folder_fd);
  }
  int Descriptor() const { return folder_fd >= 0 ? folder_fd : file.NativeDescriptor(); }
};

// Handles are the descriptors of the open files: unique while open.
struct HandleTable {
  // Guards the map only; it is not held during reads, writes or the closing of a file.
  std::mutex lock;
  std::unordered_map<QvsFileHandle, std::shared_ptr<OpenHandle>> open;
};

HandleTable& Handles() {
  static HandleTable* table = new HandleTable;  // never destroyed: handles may close at exit
  return *table;
}

QvsFileHandle Register(std::shared_ptr<OpenHandle> handle) {
  // Read before the move below, which leaves `handle` empty.
  const QvsFileHandle id = handle->Descriptor();
  HandleTable& table = Handles();
  std::lock_guard<std::mutex> guard(table.lock);
  table.open[id] = std::move(handle);
  return id;
}

// Returns a shared copy, so the object outlives the lock even when another thread closes the same
// number. Null for a number that is not in the table.
std::shared_ptr<OpenHandle> Find(QvsFileHandle id) {
  if (id == kQvsInvalidFileHandle) return nullptr;
  HandleTable& table = Handles();
  std::lock_guard<std::mutex> guard(table.lock);
  const auto it = table.open.find(id);
  return it == table.open.end() ? nullptr : it->second;
}

// Reduces the system's error to the codes of the header; whatever has no code of its own becomes
// QVS_FILE_ERROR_OTHER.
int OpenErrorCode(platform::WinError error) {
  switch (error) {
    case platform::kErrorSuccess: return QVS_FILE_ERROR_NONE;
    case platform::kErrorFileNotFound: return QVS_FILE_ERROR_NOT_FOUND;
    case platform::kErrorAccessDenied: return QVS_FILE_ERROR_ACCESS;
    case platform::kErrorSharingViolation: return QVS_FILE_ERROR_SHARING;
    case platform::kErrorFileExists: return QVS_FILE_ERROR_EXISTS;
    default: return QVS_FILE_ERROR_OTHER;
  }
}

// Opens a folder for its information, as backup semantics allow on Windows.
QvsFileHandle OpenFolder(const std::string& path, int* error) {
  // O_DIRECTORY makes the open fail if the path has stopped being a folder since the caller's
  // stat.
  const int fd = pf::ActiveFileSystem().Open(path, O_RDONLY | O_DIRECTORY, 0);
  if (fd < 0) {
    // A failed open comes back as a negated errno: -2 for ENOENT is turned into 2 before it is
    // translated.
    if (error) *error = OpenErrorCode(platform::WinErrorFromErrno(-fd));
    return kQvsInvalidFileHandle;
  }
  auto handle = std::make_shared<OpenHandle>();
  handle->folder_fd = fd;
  if (error) *error = QVS_FILE_ERROR_NONE;
  return Register(std::move(handle));
}

// Asks for the birth time through the descriptor itself (empty name with AT_EMPTY_PATH). The call
// can succeed without a birth time, hence the test of stx_mask; the last data change then stands
// in.
struct timespec CreationTime(int fd, const struct stat& st) {
  struct statx sx{};
  if (statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
    return {static_cast<time_t>(sx.stx_btime.tv_sec), static_cast<long>(sx.stx_btime.tv_nsec)};
  }
  return st.st_mtim;
}

}  // namespace

QvsFileHandle OpenFile(const CQvsStringW& path, unsigned int flags, bool* created, int* error) {
  // Set before the first return, so the caller finds a defined value on failure too.
  if (created) *created = false;
  flags &= 0xFFFFFF;
  static constexpr struct {
    unsigned int flag;
    pf::Disposition disposition;
  } kDispositions[] = {
      {QVS_FILE_OPEN_EXISTING, pf::Disposition::kOpenExisting},
      {QVS_FILE_CREATE_NEW, pf::Disposition::kCreateNew},
      {QVS_FILE_OPEN_ALWAYS, pf::Disposition::kOpenAlways},
      {QVS_FILE_CREATE_ALWAYS, pf::Disposition::kCreateAlways},
      {QVS_FILE_TRUNCATE_EXISTING, pf::Disposition::kTruncateExisting},
  };
  bool haveDisposition = false;
  pf::Disposition disposition = pf::Disposition::kOpenExisting;
  // Walks the whole table instead of stopping at the first hit, so that a second disposition is
  // noticed. With 0x1 | 0x8 the check is reported and kCreateAlways is used.
  for (const auto& entry : kDispositions) {
    if (!(flags & entry.flag)) continue;
    if (haveDisposition) QVS_DBGCHK("");
    haveDisposition = true;
    disposition = entry.disposition;
  }
  if (!haveDisposition) return 0;
  if ((flags & QVS_FILE_TRUNCATE_EXISTING) && !(flags & QVS_FILE_WRITE)) QVS_DBGCHK("");

  const std::string posix = platform::paths::ToPosixPath(path.View());
  // Only the two dispositions that accept an existing entry lead to a folder handle. Any other
  // disposition, or a path that is not a folder, goes on to the normal file open below.
  if (flags & QVS_FILE_BACKUP_SEMANTICS) {
    struct stat st{};
    if (pf::ActiveFileSystem().StatPath(posix, &st) == 0 && S_ISDIR(st.st_mode) &&
        (disposition == pf::Disposition::kOpenExisting || disposition == pf::Disposition::kOpenAlways)) {
      return OpenFolder(posix, error);
    }
  }

  pf::Access access = 0;
  if (flags & QVS_FILE_READ) access |= pf::kGenericRead;
  if (flags & QVS_FILE_WRITE) access |= pf::kGenericWrite;
  if (flags & QVS_FILE_WRITE_ATTRIBUTES) access |= 0x100;  // FILE_WRITE_ATTRIBUTES: no share rights
  pf::ShareMode share = 0;
  // The flag word names what is denied, the share mode what is allowed, so these two tests are
  // inverted. Without flags others may read and write, but deleting must be granted explicitly.
  if (!(flags & QVS_FILE_DENY_READ)) share |= pf::kShareRead;
  if (!(flags & QVS_FILE_DENY_WRITE)) share |= pf::kShareWrite;
  if (flags & QVS_FILE_SHARE_DELETE) share |= pf::kShareDelete;
  pf::OpenFlags openFlags = 0;
  if (flags & QVS_FILE_TEMPORARY) openFlags |= pf::kAttributeTemporary;
  if (flags & QVS_FILE_DELETE_ON_CLOSE) openFlags |= pf::kFlagDeleteOnClose;

  pf::OpenResult result = pf::OpenFile(std::string_view(posix), access, share, disposition, openFlags);
  if (error) *error = OpenErrorCode(result.error);
  if (!result) return kQvsInvalidFileHandle;
  // Only kOpenAlways has to ask whether the file was there before; the create dispositions report
  // true on success and the remaining two false.
  if (created) {
    *created = disposition == pf::Disposition::kCreateNew || disposition == pf::Disposition::kCreateAlways ||
               (disposition == pf::Disposition::kOpenAlways && !result.already_existed);
  }
  auto handle = std::make_shared<OpenHandle>();
  handle->file = std::move(result.file);
  return Register(std::move(handle));
}

int64_t ReadFile(QvsFileHandle handle, void* buffer, uint32_t count) {
  const std::shared_ptr<OpenHandle> open = Find(handle);
  if (!open || open->folder_fd >= 0) return -1;
  size_t done = 0;
  const platform::WinError error = open->file.Read(buffer, count, &done);
  // The end of the file arrives as an error code; it becomes 0 here so that a reading loop can
  // tell it from a failure.
  if (error == platform::kErrorHandleEof) return 0;
  return error == platform::kErrorSuccess ? static_cast<int64_t>(done) : -1;
}

int64_t WriteFile(QvsFileHandle handle, const void* buffer, uint32_t count) {
  const std::shared_ptr<OpenHandle> open = Find(handle);
  if (!open || open->folder_fd >= 0) return -1;
  size_t done = 0;
  if (open->file.Write(buffer, count, &done) != platform::kErrorSuccess) return -1;
  return static_cast<int64_t>(done);
}

int64_t SeekFile(QvsFileHandle handle, int origin, int64_t distance) {
  const std::shared_ptr<OpenHandle> open = Find(handle);
  if (!open) return -1;
  // The range test also protects the index into `origins`. A refusal gives 0, the same value as a
  // successful move to the start.
  if (open->folder_fd >= 0 || origin < 0 || origin > 2) return 0;
  const pf::SeekOrigin origins[] = {pf::SeekOrigin::kBegin, pf::SeekOrigin::kCurrent, pf::SeekOrigin::kEnd};
  uint64_t position = 0;
  if (open->file.Seek(distance, origins[origin], &position) != platform::kErrorSuccess) return 0;
  return static_cast<int64_t>(position);
}

bool FlushFile(QvsFileHandle handle) {
  const std::shared_ptr<OpenHandle> open = Find(handle);
  if (!open || open->folder_fd >= 0) return false;
  return open->file.Flush() == platform::kErrorSuccess;
}

// Takes the entry out under the lock and closes outside it. A second call with the same number
// finds no entry and returns false.
bool CloseFile(QvsFileHandle handle) {
  std::shared_ptr<OpenHandle> open;
  {
    HandleTable& table = Handles();
    std::lock_guard<std::mutex> guard(table.lock);
    const auto it = table.open.find(handle);
    if (it == table.open.end()) return false;
    open = std::move(it->second);
    // Erased before the descriptor is closed: the system may hand the number out again at once,
    // and a late erase would then remove the new file's entry.
    table.open.erase(it);
  }
  if (open->folder_fd >= 0) return true;  // closed by the destructor
  // Closed explicitly rather than left to the destructor, so that a failing close reaches the
  // caller.
  return open->file.Close() == platform::kErrorSuccess;
}

// Works for files and folders alike, since both have a descriptor. A failed query leaves `info`
// untouched.
bool GetFileInfo(QvsFileHandle handle, QvsFileInfo* info) {
  const std::shared_ptr<OpenHandle> open = Find(handle);
  if (!open || info == nullptr) return false;
  struct stat st{};
  const int fd = open->Descriptor();
  if (pf::ActiveFileSystem().Stat(fd, &st) != 0) return false;
  const struct timespec birth = CreationTime(fd, st);
  info->isDirectory = S_ISDIR(st.st_mode);
  info->size = info->isDirectory ? 0 : static_cast<uint64_t>(st.st_size);
  // The detour over the file-time scale drops the fraction: 1.5 seconds after 1970 becomes
  // 116444736015000000 and then 1.
  info->lastWriteTime = FileTimeToTime(static_cast<int64_t>(detail::FileTimeFromTimespec(st.st_mtim.tv_sec, st.st_mtim.tv_nsec)));
  info->lastAccessTime = FileTimeToTime(static_cast<int64_t>(detail::FileTimeFromTimespec(st.st_atim.tv_sec, st.st_atim.tv_nsec)));
  info->creationTime = FileTimeToTime(static_cast<int64_t>(detail::FileTimeFromTimespec(birth.tv_sec, birth.tv_nsec)));
  return true;
}

// Uses a find record instead of opening the file, so no read permission on the file and no share
// mode comes into play. For a link the size is that of its target.
int64_t GetFileSizeByPath(const char16_t* path) {
  if (path == nullptr || path[0] == 0) return -1;
  QvsFindData record;
  detail::FindState* state = detail::FindFirst(platform::paths::ToPosixPath(std::u16string_view(path)), &record);
  if (state == nullptr) return -1;
  // The search state belongs to this function and must be released; the record is a separate copy
  // and stays usable.
  detail::FindClose(state);
  return static_cast<int64_t>(FindDataFileSize(record));
}

bool GetFileTimes(const char16_t* path, uint64_t* creation, uint64_t* lastAccess, uint64_t* lastWrite) {
  const QvsFileHandle file = OpenFile(CQvsStringW(path), QVS_FILE_READ | QVS_FILE_OPEN_EXISTING, nullptr, nullptr);
  if (file == kQvsInvalidFileHandle || file == 0) return false;
  QvsFileInfo info;
  const bool ok = GetFileInfo(file, &info);
  CloseFile(file);
  if (!ok) return false;
  if (creation) TimeToFileTime(info.creationTime, creation);
  if (lastAccess) TimeToFileTime(info.lastAccessTime, lastAccess);
  if (lastWrite) TimeToFileTime(info.lastWriteTime, lastWrite);
  return true;
}

// Subtracts the units between 1601 and 1970, then divides by the 10,000,000 units of a second. The
// division truncates toward zero, so half a second before 1970 also gives 0.
int64_t FileTimeToTime(int64_t fileTime) { return (fileTime - 116444736000000000LL) / 10000000LL; }

void TimeToFileTime(int64_t seconds, uint64_t* fileTime) {
  if (fileTime) *fileTime = static_cast<uint64_t>((seconds + 11644473600LL) * 10000000LL);
}

uint32_t FindDataIsDirectory(const QvsFindData& record) {
  return (record.dwFileAttributes & QVS_FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
}

// The high half is widened before the shift, which would otherwise lose it: high 1 and low 0 give
// 4294967296.
uint64_t FindDataFileSize(const QvsFindData& record) {
  return (static_cast<uint64_t>(record.nFileSizeHigh) << 32) | record.nFileSizeLow;
}

CQvsStringW FindDataFileName(const QvsFindData& record) { return CQvsStringW(record.cFileName); }

}  // namespace qvs_fs

CQvsDirList::CQvsDirList(const qvs_text::CQvsStringW& folder, bool recursive, int flags)
    : m_recursive(recursive), m_flags(flags) {
  if (recursive && (flags & QVS_DIRLIST_PARENT)) QVS_DBGCHK("");
  // Nothing is opened yet; the first Next takes this folder from the stack.
  m_pending.push_back(platform::paths::ToPosixPath(folder.View()));
}

CQvsDirList::~CQvsDirList() { CloseSearch(); }

// FindClose accepts null, so the destructor can call this whether or not a search is running.
void CQvsDirList::CloseSearch() {
  qvs_fs::detail::FindClose(m_search);
  m_search = nullptr;
}

// Each turn opens the next pending folder, steps the running search or skips an entry, until one
// passes the flags. That entry stays in m_current, where GetFindData finds it until the next call.
qvs_text::CQvsStringW CQvsDirList::Next() {
  bool fresh = false;  // m_current holds a first entry not looked at yet
  for (;;) {
    if (!m_searching) {
      if (m_pending.empty()) {
        m_current.cFileName[0] = 0;
        return qvs_text::CQvsStringW();
      }
      // Moved out first, because pop_back destroys the element.
      const std::string folder = std::move(m_pending.back());
      m_pending.pop_back();
      m_folder = qvs_text::CQvsStringW(std::u16string_view(platform::text::Utf8ToUtf16(folder)));
      m_search = qvs_fs::detail::FindFirst(folder + "/*", &m_current);
      if (m_search == nullptr) continue;  // a folder that cannot be searched: the next one
      m_searching = true;
      fresh = true;
    }
    // FindFirst has already filled the first entry; stepping without the `fresh` test would
    // overwrite it unseen.
    if (!fresh && !qvs_fs::detail::FindNext(m_search, &m_current)) {
      CloseSearch();
      m_searching = false;
      continue;
    }
    fresh = false;
    const std::u16string_view name(m_current.cFileName);
    const bool dot = name == u".";
    const bool dotDot = name == u"..";
    if (dot || (dotDot && !(m_flags & QVS_DIRLIST_PARENT))) continue;
    // Subfolders are queued whether or not folders are wanted, so a recursive listing of files
    // alone still reaches the files below them.
    if (m_current.dwFileAttributes & QVS_FILE_ATTRIBUTE_DIRECTORY) {
      // Never "..", and never through a link: a listing must not leave its tree or run in circles.
      if (m_recursive && !dotDot && !(m_current.dwFileAttributes & QVS_FILE_ATTRIBUTE_REPARSE_POINT)) {
        // m_folder is already a system path: a "\\" in a name read from the disk stays part of
        // that name, never a separator.
        m_pending.push_back(platform::text::Utf16ToUtf8(m_folder.View()) + "/" + platform::text::Utf16ToUtf8(name));
      }
      // ".." is a folder as well: it needs QVS_DIRLIST_FOLDERS in addition to QVS_DIRLIST_PARENT
      // to be returned.
      if (m_flags & QVS_DIRLIST_FOLDERS) return qvs_text::CQvsStringW(name);
    } else if (m_flags & QVS_DIRLIST_FILES) {
      return qvs_text::CQvsStringW(name);
    }
  }
}

void CQvsDirList::GetFindData(QvsFindData* target) const {
  if (target == nullptr) {
    QVS_DBGCHK("");
    return;
  }
  if (m_searching) *target = m_current;
}
