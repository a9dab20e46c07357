// Files, file handles and folders of the local system-operations implementation.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include "HalAccessLocal.h"
#include "HalFileHelpers.h"
#include "internal/HalLocal.h"
#include "atomic_file.h"
#include "files.h"
#include "folder_handle.h"
#include "paths.h"
#include "qvs_log.h"
#include "registry.h"
#include "utf.h"

namespace files = platform::files;
using hal_local::FromUtf8;
using hal_local::PosixPath;
using hal_local::SetLastError;
using hal_local::SetLastErrorFromErrno;
using platform::WinError;

namespace {

// Win32 access rights that CheckAccess reports.
constexpr uint32_t kFileGenericRead = 0x120089;
constexpr uint32_t kFileGenericWrite = 0x120116;
constexpr uint32_t kFileGenericExecute = 0x1200A0;
constexpr uint32_t kDeleteRight = 0x10000;
constexpr uint32_t kReadControl = 0x20000;
constexpr uint32_t kWriteDac = 0x40000;
constexpr uint32_t kWriteOwner = 0x80000;
// Also used as an access bit by OpenFileWithFlags when a caller asks for kHalWriteAttributes.
constexpr uint32_t kFileWriteAttributes = 0x100;

// An open file and the folder it was opened in; the folder is declared first so that it is
// released after the file (which may still delete its name through it on close).
struct OpenEntry {
  files::FolderHandle folder;
  files::File file;
};

// Process-wide table of open files: a handle is valid with every local HalAccess object, as a
// Windows handle is.
class HandleTable {
 public:
  // `folder` is the folder the file was opened in, held for as long as the file (its name is a
  // path through that descriptor, which a delete on close still uses).
  HalHandle Add(files::File file, files::FolderHandle folder = files::FolderHandle()) {
    auto entry = std::make_shared<OpenEntry>();
    entry->folder = std::move(folder);
    entry->file = std::move(file);
    // The search for a free number and the insertion share one lock, so two threads can't get the
    // same handle. Numbers count up from 0x100, skipping those still open; a counter below 0x100
    // is put back to it. With 0x100 and 0x101 open, the next file gets 0x102.
    std::lock_guard lock(mutex_);
    while (files_.count(next_) || next_ < kFirst) next_ = next_ < kFirst ? kFirst : next_ + 1;
    const HalHandle handle = next_++;
    // The stored pointer points at the file but owns the whole entry, so the folder descriptor
    // lives until the last user of the file lets go.
    files_[handle] = std::shared_ptr<files::File>(entry, &entry->file);
    return handle;
  }
  // Returns shared ownership: a file in use by one thread stays alive when another thread removes
  // its handle. The mutex guards the table, not the operations on the file.
  std::shared_ptr<files::File> Get(HalHandle handle) {
    std::lock_guard lock(mutex_);
    const auto it = files_.find(handle);
    return it == files_.end() ? nullptr : it->second;
  }
  // Takes the file out of the table and leaves closing it to the caller, outside the lock. A
  // second removal of the same handle gives null.
  std::shared_ptr<files::File> Remove(HalHandle handle) {
    std::lock_guard lock(mutex_);
    const auto it = files_.find(handle);
    if (it == files_.end()) return nullptr;
    auto file = std::move(it->second);
    files_.erase(it);
    return file;
  }

 private:
  static constexpr HalHandle kFirst = 0x100;
  std::mutex mutex_;
  // Each pointer shares ownership with its OpenEntry, see Add.
  std::map<HalHandle, std::shared_ptr<files::File>> files_;
  HalHandle next_ = kFirst;
};

// A function-local static is built on first use, and C++ makes that construction thread-safe.
HandleTable& Handles() {
  static HandleTable table;
  return table;
}

// Looks up a handle for the methods below. On null the last error is already set to the
// invalid-handle error, so they can return at once; on success the last error is left as it was.
std::shared_ptr<files::File> FileOf(HalHandle handle) {
  auto file = handle == kHalNoHandle ? nullptr : Handles().Get(handle);
  if (!file) SetLastError(platform::kErrorInvalidHandle);
  return file;
}

using platform::paths::ParentFolderOf;

// A folder listed once, in name order. Entries that are symbolic links are listed as files.
class LocalFolderIterator : public FolderIterator {
 public:
  struct Entry {
    CQvsStringW name;
    uint64_t size = 0;
    bool folder = false;
  };
  // The iterator stands on the first entry from the start, so a caller reads an entry before it
  // calls Next.
  explicit LocalFolderIterator(std::vector<Entry> entries) : entries_(std::move(entries)) {}
  // Moves on and tells whether an entry is there: with two entries the first call gives true, the
  // second false. Past the end the getters give an empty name, 0 and false, and further calls stay
  // false.
  bool Next() override {
    if (index_ < entries_.size()) ++index_;
    return index_ < entries_.size();
  }
  CQvsStringW GetName() const override { return Current() ? Current()->name : CQvsStringW(); }
  uint64_t GetSize() const override { return Current() ? Current()->size : 0; }
  bool IsFolder() const override { return Current() && Current()->folder; }

 private:
  const Entry* Current() const { return index_ < entries_.size() ? &entries_[index_] : nullptr; }
  std::vector<Entry> entries_;
  size_t index_ = 0;
};

const char16_t kPendingKey[] = u"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
const char16_t kPendingValue[] = u"PendingFileRenameOperations";

// Returns the list flat, as source, target, source, target. A missing value, a value of another
// type or a failed read gives an empty list.
std::vector<std::u16string> ReadPending(platform::registry::HKEY key) {
  std::vector<std::u16string> texts;
  uint32_t type = 0, size = 0;
  // The first query passes no buffer and only learns the type and the size in bytes, which the
  // second one needs.
  if (platform::registry::RegQueryValueEx(key, kPendingValue, &type, nullptr, &size) != 0 ||
      type != platform::registry::REG_MULTI_SZ) {
    return texts;
  }
  std::vector<uint8_t> bytes(size + 4, 0);
  if (platform::registry::RegQueryValueEx(key, kPendingValue, &type, bytes.data(), &size) != 0) return texts;
  // The size reported by the second query counts, not that of the padded buffer; an odd last byte
  // is dropped.
  std::u16string all(size / 2, u'\0');
  // The characters are stored low byte first and are put together by hand, so the result doesn't
  // depend on the machine's byte order.
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  // Pairs of texts; a target may be empty, so the list ends only at the value's end.
  if (!all.empty() && all.back() == u'\0') all.pop_back();
  // WritePending ends each text with a zero and the list with one more, so two zeros come off. The
  // pair "a" and "" is stored as a, 0, 0, 0 and becomes a, 0 here.
  if (!all.empty() && all.back() == u'\0') all.pop_back();
  size_t start = 0;
  // The test is <= so that an empty last target counts: for a, 0 the first pass takes "a" and sets
  // start to 2, which equals the size, and the second pass takes "". With < the deletion would
  // lose its target and be dropped as unpaired.
  while (start <= all.size() && !all.empty()) {
    size_t end = all.find(u'\0', start);
    if (end == std::u16string::npos) end = all.size();
    texts.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  // A source without a target is dropped, so the list can be walked in steps of two.
  if (texts.size() % 2) texts.pop_back();
  return texts;
}

WinError WritePending(platform::registry::HKEY key, const std::vector<std::u16string>& texts) {
  // An empty list removes the value instead of storing an empty one, and a value that is already
  // absent counts as success.
  if (texts.empty()) {
    const WinError error = platform::registry::RegDeleteValue(key, kPendingValue);
    return error == platform::kErrorFileNotFound ? platform::kErrorSuccess : error;
  }
  std::vector<uint8_t> bytes;
  auto put = [&bytes](char16_t c) {
    bytes.push_back(static_cast<uint8_t>(c));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  };
  for (const auto& text : texts) {
    for (char16_t c : text) put(c);
    put(u'\0');
  }
  // The extra zero that ends the list; ReadPending takes it off again.
  put(u'\0');
  return platform::registry::RegSetValueEx(key, kPendingValue, platform::registry::REG_MULTI_SZ, bytes.data(),
                                           static_cast<uint32_t>(bytes.size()));
}

// Records a move (or, with an empty target, a deletion) for the next restart.
WinError RecordPendingOperation(const std::string& source, const std::string& target, bool replace) {
  platform::registry::ScopedKey key;
  if (WinError error = platform::registry::RegCreateKeyEx(platform::registry::HKEY_LOCAL_MACHINE, kPendingKey,
                                                          platform::registry::KEY_ALL_ACCESS, key.put())) {
    return error;
  }
  // The whole list is read, extended at its end and written back, so earlier operations stay and
  // run before this one.
  std::vector<std::u16string> texts = ReadPending(key.get());
  texts.push_back(platform::text::U16(source));
  // A leading "!" marks a move that may replace its target; RunPendingOperation strips it. Moving
  // /opt/a over /opt/b is recorded as "/opt/a", "!/opt/b", and deleting /opt/a as "/opt/a", "".
  texts.push_back(target.empty() ? std::u16string() : (replace ? u"!" : u"") + platform::text::U16(target));
  return WritePending(key.get(), texts);
}

// The folder of a path the installer changes, held by descriptor. The walk to it refuses a link
// that another user could have put on the way and a folder that another user could change, so
// the operation acts in the folder that was checked, and nothing on the way can be swapped
// meanwhile: a root installer never writes, moves or deletes through another user's link.
struct HeldFolder {
  // Path() leads through this descriptor, so the struct must outlive every use of that path. With
  // descriptor 7 and the name "setup" it gives /proc/self/fd/7/setup.
  files::FolderHandle folder;
  std::string name;
  // Empty when the walk failed for an ordinary cause or succeeded; the callers log only when a
  // reason is given.
  std::string reason;
  // A path that leads through the held descriptor, for the file calls that take paths.
  std::string Path() const { return "/proc/self/fd/" + std::to_string(folder.fd()) + "/" + name; }
};

// Leaves the last error alone and logs nothing, so RunPendingOperation can report refusals in its
// own words.
WinError HoldFolderOf(const std::string& path, HeldFolder* held) {
  return files::FolderHandle::OpenParentSafely(path, &held->folder, &held->name, &held->reason);
}

// HoldFolderOf for one change of the local system: a refusal is logged with its reason and set as
// the last error.
WinError HoldForChange(const char* what, const std::string& path, HeldFolder* held) {
  const WinError error = HoldFolderOf(path, held);
  if (error && !held->reason.empty()) {
    QvsLogPrintfA("%s %s refused: %s", what, path.c_str(), held->reason.c_str());
  }
  // Set on success as well, which clears an older error. Callers can return at once on failure
  // because the last error already tells the cause.
  SetLastError(error);
  return error;
}

// Makes a path absolute and resolves "." and ".." by text alone, so it works for paths that don't
// exist and follows no links: /opt/app/../x/ becomes /opt/x. The root keeps its slash.
std::string Normalised(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  // When no absolute form can be made, the path is normalised as given.
  if (ec) p = path;
  std::string text = p.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

namespace hal_local {

// One value for each thread, as on Windows, so a failure in one thread doesn't overwrite what
// another is about to read.
thread_local WinError t_lastError = 0;

void SetLastError(WinError error) { t_lastError = error; }
WinError LastError() { return t_lastError; }
void SetLastErrorFromErrno(int err) { t_lastError = platform::WinErrorFromErrno(err); }

std::string PosixPath(const CQvsStringW& path) { return platform::paths::ToPosixPath(path.View()); }
CQvsStringW FromUtf8(const std::string& text) {
  const std::u16string wide = platform::text::U16(text);
  return CQvsStringW(std::u16string_view(wide));
}

// Counts 100-nanosecond steps from 1601, the Windows file time. Unix time 0 gives
// 116444736000000000; one second and 500 nanoseconds later it is 10000005 more.
uint64_t FileTimeFromUnix(int64_t seconds, int64_t nanoseconds) {
  constexpr int64_t kEpochDifference = 11644473600;  // seconds from 1601 to 1970
  return static_cast<uint64_t>((seconds + kEpochDifference) * 10000000 + nanoseconds / 100);
}

}  // namespace hal_local

// --- Whole files ---

bool HalAccessWin32::CopyFile(const CQvsStringW& source, const CQvsStringW& target, bool failIfExists) {
  const char* step = "";
  HeldFolder to;
  // Only the target's folder is held, since the source is just read and goes by its path as
  // written.
  if (HoldForChange("Copy to", PosixPath(target), &to)) return false;
  const WinError error = files::CopyFile(PosixPath(source), to.Path(), failIfExists, &step);
  // An existing target is an ordinary answer when failIfExists is set, so it reaches the caller
  // through the last error but not the log.
  if (error && error != platform::kErrorFileExists) {
    QvsLogPrintfA("copy %s to %s: %s failed (error %u)", PosixPath(source).c_str(), PosixPath(target).c_str(), step,
                  static_cast<unsigned>(error));
  }
  SetLastError(error);
  return error == platform::kErrorSuccess;
}

bool HalAccessWin32::MoveFile(const CQvsStringW& source, const CQvsStringW& target) {
  HeldFolder from, to;
  // A move changes both folders, so both are held, the source first; if that is refused, the
  // target isn't looked at. The replace flag isn't passed below, only the permission to copy.
  if (HoldForChange("Move of", PosixPath(source), &from) || HoldForChange("Move to", PosixPath(target), &to)) return false;
  const WinError error = files::MoveFile(from.Path(), to.Path(), files::kMoveCopyAllowed);
  SetLastError(error);
  return error == platform::kErrorSuccess;
}

bool HalAccessWin32::MoveFileEx(const CQvsStringW& source, const CQvsStringW& target, uint32_t flags) {
  WinError error;
  if (flags & platform::files::kMoveDelayUntilReboot) {
    // Nothing is moved now, so no folder is held; RunPendingOperation does that when the entry is
    // carried out. The paths are made absolute because the working folder may be a different one
    // by then.
    std::string to = target.IsEmpty() ? std::string() : Normalised(PosixPath(target));
    error = RecordPendingOperation(Normalised(PosixPath(source)), to, flags & platform::files::kMoveReplaceExisting);
  } else if (target.IsEmpty()) {
    // An empty target means deletion only together with the delay flag.
    error = platform::kErrorInvalidParameter;
  } else {
    HeldFolder from, to;
    if (HoldForChange("Move of", PosixPath(source), &from) || HoldForChange("Move to", PosixPath(target), &to)) return false;
    // Only these three flags are handed on; other bits of the caller's value are masked out.
    error = files::MoveFile(from.Path(), to.Path(),
                            flags & (files::kMoveReplaceExisting | files::kMoveCopyAllowed | files::kMoveWriteThrough));
  }
  SetLastError(error);
  return error == platform::kErrorSuccess;
}

namespace {

// Carries out one recorded pair and returns 0 when it is done. If the source's folder can't be
// held, neither branch runs and that error is returned, which keeps the pair in the list.
WinError RunPendingOperation(const std::string& source, std::u16string target) {
  HeldFolder from;
  WinError error = HoldFolderOf(source, &from);
  if (error == platform::kErrorSuccess && target.empty()) {
    error = files::DeleteFile(from.Path());
    // A file that is already gone is what the deletion wanted, so the pair counts as done and
    // isn't tried again.
    if (error == platform::kErrorFileNotFound || error == platform::kErrorPathNotFound) error = 0;
  } else if (error == platform::kErrorSuccess) {
    // The target isn't empty in this branch, so its first character can be read. The mark must
    // come off before the rest is used as a path.
    const bool replace = target[0] == u'!';
    if (replace) target.erase(0, 1);
    HeldFolder to;
    error = HoldFolderOf(platform::text::U8(target), &to);
    if (error == platform::kErrorSuccess) {
      error = files::MoveFile(from.Path(), to.Path(),
                              files::kMoveCopyAllowed | (replace ? static_cast<uint32_t>(files::kMoveReplaceExisting) : 0u));
    } else if (!to.reason.empty()) {
      QvsLogPrintfA("Pending move to %s refused: %s", platform::text::U8(target).c_str(), to.reason.c_str());
    }
  }
  if (!from.reason.empty()) QvsLogPrintfA("Pending operation on %s refused: %s", source.c_str(), from.reason.c_str());
  return error;
}

}  // namespace

bool RunPendingFileRenameOperations() {
  platform::registry::ScopedKey key;
  const WinError open = platform::registry::RegOpenKeyEx(platform::registry::HKEY_LOCAL_MACHINE, kPendingKey,
                                                         platform::registry::KEY_ALL_ACCESS, key.put());
  // Without the key nothing was ever recorded, which is success; any other failure to open it is
  // reported.
  if (open == platform::kErrorFileNotFound) return true;
  if (open) return false;
  const std::vector<std::u16string> texts = ReadPending(key.get());
  std::vector<std::u16string> failed;
  for (size_t i = 0; i + 1 < texts.size(); i += 2) {
    // Pairs run in the order they were recorded, and a failure doesn't stop those after it. Failed
    // pairs are kept unchanged, including a "!" mark, for the next run.
    if (RunPendingOperation(platform::text::U8(texts[i]), texts[i + 1])) {
      failed.push_back(texts[i]);
      failed.push_back(texts[i + 1]);
    }
  }
  // The write comes first in the condition so that it happens in either case: it stores the failed
  // pairs, or removes the value when there are none. The result is true only if the list was
  // updated and no pair failed.
  return WritePending(key.get(), failed) == platform::kErrorSuccess && failed.empty();
}

bool HalAccessWin32::DeleteFile(const CQvsStringW& path) {
  HeldFolder held;
  WinError error = HoldForChange("Deletion of", PosixPath(path), &held);
  if (!error) error = files::DeleteFile(held.Path());
  SetLastError(error);
  // A file that doesn't exist counts as deleted, although the last error still says that it wasn't
  // found.
  return error == platform::kErrorSuccess || error == platform::kErrorFileNotFound ||
         error == platform::kErrorPathNotFound;
}

bool HalAccessWin32::GetFileSize(const CQvsStringW& path, uint64_t* size) {
  struct stat st{};
  if (::stat(PosixPath(path).c_str(), &st) != 0) {
    SetLastError(errno == ENOENT ? platform::kErrorFileNotFound : platform::WinErrorFromErrno(errno));
    // The largest value marks a failure, since 0 is a proper size for an empty file and is also
    // given for a folder.
    if (size) *size = UINT64_MAX;
    return false;
  }
  if (size) *size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  return true;
}

bool HalAccessWin32::GetFileVersion(const CQvsStringW&, uint32_t* v1, uint32_t* v2, uint32_t* v3, uint32_t* v4) {
  // Files on this system carry no version resource.
  for (uint32_t* v : {v1, v2, v3, v4}) {
    // The outputs are cleared even though the call fails, so a caller that ignores the result
    // doesn't read leftover values.
    if (v) *v = 0;
  }
  SetLastError(1813);  // ERROR_RESOURCE_TYPE_NOT_FOUND
  return false;
}

bool HalAccessWin32::GetFileTimes(const CQvsStringW& path, uint64_t* creation, uint64_t* lastAccess,
                                  uint64_t* lastWrite) {
  struct statx stx{};
  if (::statx(AT_FDCWD, PosixPath(path).c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &stx) != 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  // Not every file system records a creation time; the mask tells whether this one did. If not,
  // the time of the last write is used, whereas GetFileInfo falls back to the status change time.
  const int64_t born = (stx.stx_mask & STATX_BTIME) ? stx.stx_btime.tv_sec : stx.stx_mtime.tv_sec;
  if (creation) *creation = hal_local::FileTimeFromUnix(born);
  if (lastAccess) *lastAccess = hal_local::FileTimeFromUnix(stx.stx_atime.tv_sec);
  if (lastWrite) *lastWrite = hal_local::FileTimeFromUnix(stx.stx_mtime.tv_sec);
  return true;
}

bool HalAccessWin32::GetFilesChecksums(const CQvsStringArray& paths, std::vector<FileChecksumRecord>* records) {
  if (paths.empty() || !records) return false;
  // One record for each path at the same index, all zero at first, so the two lists can be walked
  // together even after an early end.
  records->assign(paths.size(), FileChecksumRecord{});
  for (size_t i = 0; i < paths.size(); ++i) {
    const HalHandle handle = OpenFile(paths[i]);
    // The method still returns true after this, so a file that couldn't be opened shows only by
    // its zero record.
    if (handle == kHalNoHandle) break;  // this record and all after it stay {0, 0}
    HalFileInformation info;
    GetFileInfo(handle, &info);
    (*records)[i].size = static_cast<uint32_t>(info.size);
    // The whole file from its start; a read that delivers nothing gives 0 (so an empty file gives
    // 0, as the payload writer's records do).
    (*records)[i].checksum = ComputeFileRangeAdler32(*this, handle, 0, info.size);
    CloseFile(handle);
  }
  return true;
}

// --- File handles ---

HalHandle HalAccessWin32::OpenFileWithFlags(const CQvsStringW& path, uint32_t flags, bool* created) {
  if (created) *created = false;
  files::Disposition disposition;
  // The low five bits hold the way of opening. They are compared as a whole, so two choices at
  // once match no case and are refused.
  switch (flags & 0x1F) {
    case kHalOpenExisting: disposition = files::Disposition::kOpenExisting; break;
    case kHalCreateNew: disposition = files::Disposition::kCreateNew; break;
    case kHalOpenAlways: disposition = files::Disposition::kOpenAlways; break;
    case kHalCreateAlways: disposition = files::Disposition::kCreateAlways; break;
    case kHalTruncateExisting: disposition = files::Disposition::kTruncateExisting; break;
    default:  // none, or more than one, creation bit
      SetLastError(platform::kErrorInvalidParameter);
      return kHalNoHandle;
  }
  files::Access access = 0;
  if (flags & kHalAccessRead) access |= files::kGenericRead;
  if (flags & kHalAccessWrite) access |= files::kGenericWrite;
  if (flags & kHalWriteAttributes) access |= kFileWriteAttributes;
  // Sharing for reading and writing is on unless a flag denies it, while sharing for deletion is
  // off unless a flag asks for it.
  files::ShareMode share = files::kShareRead | files::kShareWrite;
  if (flags & kHalDenyRead) share &= ~files::kShareRead;
  if (flags & kHalDenyWrite) share &= ~files::kShareWrite;
  if (flags & kHalShareDelete) share |= files::kShareDelete;
  files::OpenFlags openFlags = 0;
  if (flags & kHalDeleteOnClose) openFlags |= files::kFlagDeleteOnClose;
  if (flags & kHalTemporary) openFlags |= files::kAttributeTemporary;

  // An open that may create, truncate, write or delete acts in a folder held as HoldFolderOf
  // checked it; one that only reads goes by the path as written.
  HeldFolder held;
  // An existing file opened for reading, as OpenFile does, leaves this false; CreateFile makes it
  // true through both the disposition and the write access.
  const bool changes = disposition != files::Disposition::kOpenExisting || (access & files::kGenericWrite) ||
                       (openFlags & files::kFlagDeleteOnClose);
  if (changes && HoldForChange("Writing", PosixPath(path), &held)) return kHalNoHandle;
  files::OpenResult result =
      files::OpenFile(changes ? held.Path() : PosixPath(path), access, share, disposition, openFlags);
  if (!result) {
    SetLastError(result.error);
    return kHalNoHandle;
  }
  // Opening or truncating an existing file leaves this false. Where the file may or may not have
  // been there, the result of the open decides; kCreateNew succeeds only by creating.
  if (created) {
    *created = disposition == files::Disposition::kCreateNew ||
               ((disposition == files::Disposition::kOpenAlways || disposition == files::Disposition::kCreateAlways) &&
                !result.already_existed);
  }
  // A valid handle can come with a non-zero last error: as on Windows, it tells that the file was
  // there before. It has to be read before the next call that sets it.
  SetLastError(result.already_existed ? platform::kErrorAlreadyExists : platform::kErrorSuccess);
  // The held folder goes into the table with the file, because the file was opened by a path
  // through that descriptor. For an open that only reads, it is an empty handle.
  return Handles().Add(std::move(result.file), std::move(held.folder));
}

HalHandle HalAccessWin32::OpenFile(const CQvsStringW& path) {
  return OpenFileWithFlags(path, kHalOpenExisting | kHalAccessRead, nullptr);
}

HalHandle HalAccessWin32::CreateFile(const CQvsStringW& path) {
  return OpenFileWithFlags(path, kHalCreateAlways | kHalAccessWrite, nullptr);
}

int32_t HalAccessWin32::ReadFile(HalHandle handle, void* buffer, uint32_t count) {
  const auto file = FileOf(handle);
  // A null buffer is accepted only for a count of 0.
  if (!file || (!buffer && count)) return -1;
  size_t got = 0;
  // The result is a signed 32-bit number with -1 for failure, so a request is cut to 2147483647
  // bytes. One for 3 GiB delivers less than asked, and the caller has to go on from the returned
  // count.
  const WinError error = file->Read(buffer, std::min<uint32_t>(count, INT32_MAX), &got);
  SetLastError(error);
  return error ? -1 : static_cast<int32_t>(got);
}

int32_t HalAccessWin32::WriteFile(HalHandle handle, const void* data, uint32_t count) {
  const auto file = FileOf(handle);
  if (!file || (!data && count)) return -1;
  size_t written = 0;
  // Cut to the same limit as in ReadFile; the caller must compare the returned count with the one
  // it asked for.
  const WinError error = file->Write(data, std::min<uint32_t>(count, INT32_MAX), &written);
  SetLastError(error);
  return error ? -1 : static_cast<int32_t>(written);
}

bool HalAccessWin32::CloseFile(HalHandle handle) {
  // The handle leaves the table before the file is closed, so it is invalid afterwards even if
  // Close reports an error, and only one of two threads closing it gets the file.
  const auto file = handle == kHalNoHandle ? nullptr : Handles().Remove(handle);
  if (!file) {
    SetLastError(platform::kErrorInvalidHandle);
    return false;
  }
  const WinError error = file->Close();
  SetLastError(error);
  return error == platform::kErrorSuccess;
}

bool HalAccessWin32::SeekFile(HalHandle handle, int origin, uint32_t offsetLow, uint32_t offsetHigh,
                              uint64_t* position) {
  const auto file = FileOf(handle);
  if (!file) return false;
  files::SeekOrigin how;
  switch (origin) {
    case 0: how = files::SeekOrigin::kBegin; break;
    case 1: how = files::SeekOrigin::kCurrent; break;
    case 2: how = files::SeekOrigin::kEnd; break;
    default: SetLastError(platform::kErrorInvalidParameter); return false;
  }
  // The halves are joined first and then read as signed, so a caller can seek backwards: high
  // 0xFFFFFFFF with low 0xFFFFFFF6 is -10, which with origin 2 means ten bytes before the end.
  const int64_t distance = static_cast<int64_t>((static_cast<uint64_t>(offsetHigh) << 32) | offsetLow);
  uint64_t now = 0;
  const WinError error = file->Seek(distance, how, &now);
  SetLastError(error);
  // On a failed seek the position is 0, so the return value must be checked to tell it from the
  // start of the file.
  if (position) *position = error ? 0 : now;
  return error == platform::kErrorSuccess;
}

bool HalAccessWin32::GetFileInfo(HalHandle handle, HalFileInformation* info) {
  const auto file = FileOf(handle);
  if (!file || !info) return false;
  struct stat st{};
  if (::fstat(file->NativeDescriptor(), &st) != 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  *info = HalFileInformation{};
  info->isDirectory = S_ISDIR(st.st_mode);
  info->size = info->isDirectory ? 0 : static_cast<uint64_t>(st.st_size);
  // These times are Unix seconds, unlike the Windows file times that GetFileTimes returns.
  info->lastWriteTime = st.st_mtim.tv_sec;
  info->lastAccessTime = st.st_atim.tv_sec;
  // The status change time stands in until the real creation time is found below.
  info->creationTime = st.st_ctim.tv_sec;
  struct statx stx{};
  if (::statx(file->NativeDescriptor(), "", AT_EMPTY_PATH, STATX_BTIME, &stx) == 0 && (stx.stx_mask & STATX_BTIME)) {
    info->creationTime = stx.stx_btime.tv_sec;
  }
  return true;
}

bool HalAccessWin32::SetFileForEveryone(const CQvsStringW& path, uint32_t* error) {
  // Every user may read the file (and run it or enter the folder), only its owner may change it:
  // a file that anyone can write is a way into the next user's installation. The object is opened
  // once, without following a link at its name or a link another user could have put on its
  // path, and checked and changed through that one descriptor.
  int fd = -1;
  WinError failure = files::OpenPathSafely(PosixPath(path), files::PathWalk{}, &fd);
  struct stat st{};
  if (!failure && ::fstat(fd, &st) != 0) failure = platform::WinErrorFromErrno(errno);
  if (!failure) {
    if (S_ISLNK(st.st_mode) || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
      failure = platform::kErrorAccessDenied;  // never change what a link points to
    } else {
      // One execute bit for anyone is enough to make the file runnable for all: 0700 becomes 0755,
      // while 0640 becomes 0644. Folders always get 0755, as they can't be entered without execute
      // bits.
      const bool runnable = S_ISDIR(st.st_mode) || (st.st_mode & 0111);
      failure = files::SetModeOf(fd, runnable ? 0755 : 0644);
    }
  }
  // The descriptor is still -1 when the open failed, so there is nothing to close then.
  if (fd >= 0) ::close(fd);
  SetLastError(failure);
  if (error) *error = failure;
  return failure == platform::kErrorSuccess;
}

bool HalAccessWin32::FlushFile(HalHandle handle) {
  const auto file = FileOf(handle);
  if (!file) return false;
  const WinError error = file->Flush();
  SetLastError(error);
  return error == platform::kErrorSuccess;
}

bool HalAccessWin32::MarkFileRunnable(HalHandle handle) {
  const auto file = FileOf(handle);
  if (!file) return false;
  // Through the open descriptor: the file written, whatever its name leads to now.
  struct stat st{};
  WinError error = ::fstat(file->NativeDescriptor(), &st) == 0 ? platform::kErrorSuccess : platform::WinErrorFromErrno(errno);
  // Only regular files are changed; for a folder the execute bits would mean the right to enter
  // it.
  if (!error && !S_ISREG(st.st_mode)) error = platform::kErrorAccessDenied;
  if (!error) {
    // Keeps the permission bits with set-user, set-group and sticky, and drops the file type that
    // st_mode also holds.
    const mode_t mode = st.st_mode & 07777;
    // Whoever may read may then run: the read bits, shifted right by two, fall on the execute
    // bits. 0644 gives 0444 >> 2 = 0111 and so 0755; 0600 becomes 0700 and stays closed to others.
    error = files::SetModeOf(file->NativeDescriptor(), mode | ((mode & 0444) >> 2));
  }
  SetLastError(error);
  return error == platform::kErrorSuccess;
}

bool HalAccessWin32::CheckAccess(const CQvsStringW& path, uint32_t* grantedMask) {
  if (grantedMask) *grantedMask = 0;
  const std::string posix = PosixPath(path);
  struct stat st{};
  if (::stat(posix.c_str(), &st) != 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  uint32_t mask = 0;
  // AT_EACCESS asks for the effective user, under whom files are really opened; without it the
  // real user would be checked, which differs in a set-user program.
  if (::faccessat(AT_FDCWD, posix.c_str(), R_OK, AT_EACCESS) == 0) mask |= kFileGenericRead;
  if (::faccessat(AT_FDCWD, posix.c_str(), W_OK, AT_EACCESS) == 0) mask |= kFileGenericWrite;
  if (::faccessat(AT_FDCWD, posix.c_str(), X_OK, AT_EACCESS) == 0) mask |= kFileGenericExecute;
  // On POSIX systems changing the mode and times belongs to ownership, not to the write bit, so
  // these rights follow from the owner.
  if (st.st_uid == ::geteuid()) mask |= kReadControl | kWriteDac | kWriteOwner | kFileWriteAttributes;
  // Deleting needs a writable folder, and in a sticky folder the file must be ours.
  const std::string parent = ParentFolderOf(Normalised(posix));
  // Removing a name needs write and search rights on its folder, not on the file. In a sticky
  // folder such as /tmp the owner of either the file or the folder may do it.
  struct stat folder{};
  if (::faccessat(AT_FDCWD, parent.c_str(), W_OK | X_OK, AT_EACCESS) == 0 && ::stat(parent.c_str(), &folder) == 0 &&
      (!(folder.st_mode & S_ISVTX) || st.st_uid == ::geteuid() || folder.st_uid == ::geteuid())) {
    mask |= kDeleteRight;
  }
  if (grantedMask) *grantedMask = mask;
  // A right that isn't granted is an answer, not a failure, so the error is cleared.
  SetLastError(0);
  return true;
}

// --- Folders and links ---

bool HalAccessWin32::CreateDirectory(const CQvsStringW& path) {
  HeldFolder held;
  if (const WinError error = HoldForChange("Creation of", PosixPath(path), &held)) {
    // A missing folder above the new one is reported as a missing path, the same code that
    // mkdirat's ENOENT gets below. Only the last level is created here.
    if (error == platform::kErrorFileNotFound) SetLastError(platform::kErrorPathNotFound);
    return false;
  }
  // 0755 less the umask: never a folder that others may write to.
  if (::mkdirat(held.folder.fd(), held.name.c_str(), 0755) != 0) {
    SetLastError(errno == EEXIST ? platform::kErrorAlreadyExists
                 : errno == ENOENT ? platform::kErrorPathNotFound
                                   : platform::WinErrorFromErrno(errno));
    return false;
  }
  return true;
}

bool HalAccessWin32::RemoveDirectory(const CQvsStringW& path) {
  // The check comes before anything is opened. It works on path texts, unlike the tree walk below,
  // which compares device and inode.
  if (IsProtectedFolder(path)) {
    SetLastError(platform::kErrorAccessDenied);
    return false;
  }
  HeldFolder held;
  if (const WinError error = HoldForChange("Removal of", PosixPath(path), &held)) {
    // Here a missing path is reported as a missing file, the reverse of CreateDirectory, so both
    // ways of finding nothing give the same code.
    if (error == platform::kErrorPathNotFound) SetLastError(platform::kErrorFileNotFound);
    return false;
  }
  // AT_REMOVEDIR removes only an empty folder; a file or a symbolic link at that name makes the
  // call fail.
  if (::unlinkat(held.folder.fd(), held.name.c_str(), AT_REMOVEDIR) != 0) {
    // POSIX allows either code for a folder that still has entries.
    SetLastError(errno == ENOTEMPTY || errno == EEXIST ? platform::kErrorDirNotEmpty
                 : errno == ENOENT                     ? platform::kErrorFileNotFound
                                                       : platform::WinErrorFromErrno(errno));
    return false;
  }
  return true;
}

// The last parameter has no name because a POSIX link, unlike a Windows one, has no file or folder
// kind.
bool HalAccessWin32::CreateSymbolicLink(const CQvsStringW& link, const CQvsStringW& target, bool) {
  HeldFolder held;
  if (HoldForChange("Creation of the link", PosixPath(link), &held)) return false;
  // The target is stored as text and isn't checked, so a link to something that doesn't exist yet
  // can be created.
  if (::symlinkat(PosixPath(target).c_str(), held.folder.fd(), held.name.c_str()) != 0) {
    SetLastError(errno == EEXIST ? platform::kErrorAlreadyExists : platform::WinErrorFromErrno(errno));
    return false;
  }
  return true;
}

bool HalAccessWin32::Exists(const CQvsStringW& path, bool* isFolder) {
  if (isFolder) *isFolder = false;
  struct stat st{};
  // stat follows links, so a link whose target is missing counts as not existing, and a link to a
  // folder counts as a folder.
  if (path.IsEmpty() || ::stat(PosixPath(path).c_str(), &st) != 0) {
    // The empty path is tested first because stat wasn't called for it and errno would hold an
    // older value.
    SetLastError(path.IsEmpty() || errno == ENOENT ? platform::kErrorFileNotFound
                                                   : platform::WinErrorFromErrno(errno));
    return false;
  }
  if (isFolder) *isFolder = S_ISDIR(st.st_mode);
  return true;
}

bool HalAccessWin32::CreateFolderIterator(const CQvsStringW& folder, std::shared_ptr<FolderIterator>* iterator) {
  if (!iterator) return false;
  iterator->reset();
  // O_NOFOLLOW: a folder that is a symbolic link is not listed through.
  const int fd = ::open(PosixPath(folder).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    SetLastError(errno == ENOENT ? platform::kErrorPathNotFound : platform::WinErrorFromErrno(errno));
    return false;
  }
  // From here the stream owns the descriptor and closedir closes it; only when this call fails
  // must it be closed by hand.
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    SetLastErrorFromErrno(errno);
    ::close(fd);
    return false;
  }
  std::vector<LocalFolderIterator::Entry> entries;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    // A name that is not UTF-8 could not be found again from its text.
    if (!platform::text::IsValidUtf8(name)) continue;
    struct stat st{};
    // Looked up through the open folder, so a folder renamed meanwhile makes no difference. An
    // entry deleted since it was listed is left out. A link is described itself, which gives it
    // size 0 and no folder mark.
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    LocalFolderIterator::Entry item;
    item.name = FromUtf8(name);
    item.folder = S_ISDIR(st.st_mode);
    item.size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    entries.push_back(std::move(item));
  }
  ::closedir(dir);
  // readdir returns names in no fixed order; sorting makes the listing the same each time.
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name.Compare(b.name) < 0; });
  // An empty folder is reported as a failure, since the iterator starts on its first entry and has
  // no state for having none. The last error tells it from a folder that is missing.
  if (entries.empty()) {
    SetLastError(platform::kErrorFileNotFound);
    return false;
  }
  *iterator = std::make_shared<LocalFolderIterator>(std::move(entries));
  return true;
}

// --- Guards for tree deletion ---

bool IsSymbolicLinkPath(const CQvsStringW& path) {
  struct stat st{};
  return ::lstat(PosixPath(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

namespace {

// The folders tree deletion and wiping refuse (see IsProtectedFolder).
std::vector<std::string> ProtectedFolders() {
  namespace paths = platform::paths;
  std::vector<std::string> protectedFolders = {
      "/",         "/bin",      "/boot",      "/dev",      "/etc",     "/home",      "/lib",      "/lib32",
      "/lib64",    "/libx32",   "/media",     "/mnt",      "/opt",     "/proc",      "/root",     "/run",
      "/sbin",     "/srv",      "/sys",       "/tmp",      "/usr",     "/var",       "/usr/bin",  "/usr/lib",
      "/usr/lib32", "/usr/lib64", "/usr/local", "/usr/sbin", "/usr/share", "/usr/include", "/var/lib", "/var/log",
      "/var/tmp",  "/var/cache"};
  const std::string home = paths::HomeFolder();
  // The home folder and every folder above it.
  for (std::string folder = Normalised(home); !home.empty() && folder.size() > 1; folder = ParentFolderOf(folder)) {
    // For a home of /data/home/user this adds that folder, /data/home and /data, and ends at the
    // root, which is in the list above. An unknown home adds nothing.
    protectedFolders.push_back(folder);
  }
  for (const std::string& folder :
       {paths::SystemRoot(), paths::ProgramFilesFolder(), paths::CommonAppDataFolder(), paths::SystemRoot() + "/registry",
        paths::XdgBaseFolder(paths::XdgBase::kConfig), paths::XdgBaseFolder(paths::XdgBase::kData),
        paths::XdgBaseFolder(paths::XdgBase::kCache), paths::XdgBaseFolder(paths::XdgBase::kState),
        paths::UserFolderPath(paths::UserFolder::kDesktop), paths::UserFolderPath(paths::UserFolder::kDocuments),
        paths::UserFolderPath(paths::UserFolder::kDownload)}) {
    protectedFolders.push_back(folder);
  }
  return protectedFolders;
}

}  // namespace

bool IsProtectedFolder(const CQvsStringW& path) {
  const std::string posix = PosixPath(path);
  // An empty path counts as protected, so a path that was never filled in is refused.
  if (posix.empty()) return true;
  const std::vector<std::string> protectedFolders = ProtectedFolders();
  // Compare both the path as written and where it leads through links on the way.
  std::vector<std::string> forms = {Normalised(posix)};
  std::error_code ec;
  // Resolves links in the part that exists and keeps the rest as text, so a path that isn't there
  // yet can be checked as well. If /data/x is a link to /etc, both /data/x and /etc are compared.
  const std::filesystem::path real = std::filesystem::weakly_canonical(posix, ec);
  if (!ec) forms.push_back(Normalised(real.string()));
  for (const std::string& form : forms) {
    for (const std::string& folder : protectedFolders) {
      if (!folder.empty() && form == Normalised(folder)) return true;
      std::error_code folderError;
      // A protected folder can itself be a link, as /bin is to /usr/bin on many systems, so its
      // real place is compared too.
      const std::filesystem::path realFolder = std::filesystem::weakly_canonical(folder, folderError);
      if (!folder.empty() && !folderError && form == Normalised(realFolder.string())) return true;
    }
  }
  return false;
}

// --- Tree walks by descriptor ---

namespace {

// System folders whose every sub-folder is a part of the system too (/etc/ssh, /usr/share/doc,
// /usr/local/share): a tree deletion refuses them as it refuses the folders themselves.
const char* const kSystemParents[] = {"/",         "/bin",      "/boot",     "/dev",      "/etc",      "/lib",
                                      "/lib32",    "/lib64",    "/libx32",   "/proc",     "/root",     "/run",
                                      "/sbin",     "/sys",      "/usr",      "/usr/bin",  "/usr/lib",  "/usr/lib32",
                                      "/usr/lib64", "/usr/local", "/usr/local/bin", "/usr/local/lib",
                                      "/usr/local/share", "/usr/sbin", "/usr/share", "/usr/include", "/var",
                                      "/var/lib",  "/var/log",  "/var/cache"};

// The protected folders as device and inode, read once for a whole tree walk, so no spelling of a
// path and no link leading to one gets past.
struct ProtectedIdentities {
  std::set<std::pair<dev_t, ino_t>> folders;  // refused themselves
  std::set<std::pair<dev_t, ino_t>> parents;  // their sub-folders refused as well

  // stat follows links, so what is recorded is the folder a protected path leads to. Paths that
  // don't exist on this system are skipped.
  ProtectedIdentities() {
    struct stat st{};
    for (const std::string& path : ProtectedFolders()) {
      if (!path.empty() && ::stat(path.c_str(), &st) == 0) folders.insert({st.st_dev, st.st_ino});
    }
    for (const char* path : kSystemParents) {
      if (::stat(path, &st) == 0) parents.insert({st.st_dev, st.st_ino});
    }
  }
  // Refuses a listed folder, a system parent, or a direct sub-folder of one: /etc/ssh is refused
  // because its parent is /etc. /opt is only in the first set, so /opt itself is refused but
  // /opt/app isn't refused for lying in it.
  bool Refuses(const struct stat& folder, const struct stat& parent) const {
    return folders.count({folder.st_dev, folder.st_ino}) || parents.count({folder.st_dev, folder.st_ino}) ||
           parents.count({parent.st_dev, parent.st_ino});
  }
};

class LocalFolderHandle : public HalFolderHandle {
 public:
  // `parent` is the status of the folder it was entered from.
  LocalFolderHandle(files::FolderHandle folder, const struct stat& parent,
                    std::shared_ptr<const ProtectedIdentities> identities)
      : folder_(std::move(folder)), parent_(parent), identities_(std::move(identities)) {}

  bool List(std::vector<HalFolderEntry>* entries) override {
    entries->clear();
    std::vector<files::FolderHandle::Entry> found;
    const WinError error = folder_.List(&found);
    SetLastError(error);
    if (error) return false;
    for (auto& item : found) {
      HalFolderEntry entry;
      // The text form is for showing and comparing; diskName keeps the bytes as they are on disk,
      // so an entry whose name isn't valid UTF-8 can still be entered or deleted. The text has to
      // be made first, as the next line moves the name away.
      entry.name = FromUtf8(item.name);
      entry.diskName = std::move(item.name);
      entry.size = item.size;
      entry.isFolder = item.folder;
      entries->push_back(std::move(entry));
    }
    return true;
  }
  std::unique_ptr<HalFolderHandle> Enter(const HalFolderEntry& entry) override {
    files::FolderHandle child;
    // Opened by name within this folder's descriptor, not by a full path, so changes to the
    // folders above can't lead the walk elsewhere.
    const WinError error = folder_.OpenChild(entry.diskName, &child);
    SetLastError(error);
    if (error) return nullptr;
    // The child gets this folder's status as that of its parent, which IsProtected needs, and
    // shares the identities, so they aren't read again for each level.
    return std::make_unique<LocalFolderHandle>(std::move(child), folder_.status(), identities_);
  }
  bool DeleteFile(const HalFolderEntry& entry) override {
    const WinError error = folder_.DeleteFile(entry.diskName);
    SetLastError(error);
    // Only success counts, unlike HalAccessWin32::DeleteFile, which also accepts a file that
    // wasn't found.
    return error == platform::kErrorSuccess;
  }
  bool RemoveFolder(const HalFolderEntry& entry) override {
    const WinError error = folder_.RemoveFolder(entry.diskName);
    SetLastError(error);
    return error == platform::kErrorSuccess;
  }
  // Judges the folder this handle is open on, together with the one it was entered from. Nothing
  // here calls it by itself: whoever walks must ask before deleting inside.
  bool IsProtected() override { return identities_->Refuses(folder_.status(), parent_); }

 private:
  files::FolderHandle folder_;
  struct stat parent_{};
  // Shared by all handles of one walk, and kept alive by whichever of them lasts longest.
  std::shared_ptr<const ProtectedIdentities> identities_;
};

}  // namespace

bool HalAccessWin32::OpenFolderForWalk(const CQvsStringW& path, std::unique_ptr<HalFolderHandle>* parent,
                                       HalFolderEntry* entry) {
  // Gives the caller the folder above the path and an entry for its last name. The caller then
  // enters or deletes that entry through the parent handle, so the top of the tree is treated like
  // each level below it.
  files::FolderHandle folder;
  std::string name, reason;
  // Held as every change is: no link or folder another user could swap on the way to the tree.
  if (const WinError error = files::FolderHandle::OpenParentSafely(PosixPath(path), &folder, &name, &reason)) {
    if (!reason.empty()) QvsLogPrintfA("Tree walk of %s refused: %s", PosixPath(path).c_str(), reason.c_str());
    SetLastError(error);
    return false;
  }
  *entry = HalFolderEntry();
  struct stat st{};
  // The name itself is looked at, so a link to a folder isn't marked as a folder. If nothing is
  // there, the call still succeeds with the entry's other fields at their defaults, and a later
  // use of the entry meets the missing name.
  if (::fstatat(folder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    entry->isFolder = S_ISDIR(st.st_mode);
    entry->size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
  }
  // The text is made before the name is moved into diskName.
  entry->name = FromUtf8(name);
  entry->diskName = std::move(name);
  // The folder above the one held, for its own protection check.
  struct stat above = folder.status();
  // ".." is taken from the open descriptor and so is the real parent, whatever the path looked
  // like. O_PATH needs no read right on it. If it can't be opened, the held folder's own status
  // stays in its place.
  const int up = ::openat(folder.fd(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (up >= 0) {
    ::fstat(up, &above);
    ::close(up);
  }
  *parent = std::make_unique<LocalFolderHandle>(std::move(folder), above, std::make_shared<const ProtectedIdentities>());
  return true;
}
