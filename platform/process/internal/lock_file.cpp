/*
 * Maps an object's name to a file in the sync folder and uses byte locks on it to decide whether
 * the object exists and who holds it. OpenObject validates the name, opens the file, then joins
 * it, as the possible creator or only if another handle is present. The locks live as long as the
 * descriptor, so closing a LockFile gives them up.
 */
#include "internal/lock_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>

#include "internal/sync_folder.h"
#include "utf.h"

namespace platform::process::internal {
namespace fs = std::filesystem;

namespace {

// Leaves room under NAME_MAX (255) for the kind, the dash and the hash.
constexpr size_t kMaxEscapedName = 200;

// FNV-1a gives the same value in every process, which file names shared between processes depend
// on; std::hash promises no such thing.
uint64_t Fnv1a64(std::string_view bytes) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

int LockCommand(int fd, short type, off_t byte, bool wait) {
  // The braces also zero l_pid, which the OFD commands require; any other value fails with EINVAL.
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  int rc;
  do {
    rc = fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

}  // namespace

std::string ObjectFileName(std::string_view kind, std::u16string_view name) {
  static const char kHex[] = "0123456789ABCDEF";
  const std::string utf8 = text::Utf16ToUtf8(StripNamespace(name));
  std::string escaped;
  for (unsigned char c : utf8) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
        c == '.') {
      escaped += static_cast<char>(c);
    } else {
      // A space becomes %20 and '%' itself %25, so an escape cannot be confused with literal text.
      escaped += '%';
      escaped += kHex[c >> 4];
      escaped += kHex[c & 15];
    }
  }
  // A cut name has 200 + 1 + 16 = 217 characters, 223 with "mutex-" in front. '~' is escaped in
  // ordinary names, so a cut name never equals a short one. The cut may split a %XX, which is
  // harmless because the hash covers the whole name.
  if (escaped.size() > kMaxEscapedName) {
    const uint64_t hash = Fnv1a64(utf8);
    escaped.resize(kMaxEscapedName);
    escaped += '~';
    for (int shift = 60; shift >= 0; shift -= 4) escaped += kHex[(hash >> shift) & 15];
  }
  return std::string(kind) + "-" + escaped;
}

std::u16string_view StripNamespace(std::u16string_view name) {
  for (std::u16string_view prefix : {u"Global\\", u"Local\\"})
    if (name.substr(0, prefix.size()) == prefix) return name.substr(prefix.size());
  return name;
}

LockFile::~LockFile() { Close(); }

LockFile::LockFile(LockFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

LockFile& LockFile::operator=(LockFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

void LockFile::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

WinError LockFile::Open(const fs::path& file, bool create, LockFile* out) {
  // O_CLOEXEC matters for the locks too: a program started with an inherited descriptor would keep
  // them alive after this process closed its own. O_NOFOLLOW makes a symbolic link fail with
  // ELOOP.
  int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW;
  if (create) flags |= O_CREAT;
  int fd;
  do {
    fd = open(file.c_str(), flags, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno == ELOOP ? kErrorAccessDenied : WinErrorFromErrno(errno);
  struct stat st {};
  // Checks the open descriptor, not the path, so the file cannot be exchanged between check and
  // use.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
    close(fd);
    return kErrorAccessDenied;
  }
  out->Close();
  out->fd_ = fd;
  out->path_ = file;
  return kErrorSuccess;
}

bool LockFile::TryLock(off_t byte, bool exclusive) {
  // On failure errno stays as fcntl left it; NamedMutex::Wait reads it to tell a held lock from an
  // error.
  return LockCommand(fd_, exclusive ? F_WRLCK : F_RDLCK, byte, false) == 0;
}

WinError LockFile::Lock(off_t byte, bool exclusive) {
  return LockCommand(fd_, exclusive ? F_WRLCK : F_RDLCK, byte, true) == 0 ? kErrorSuccess : WinErrorFromErrno(errno);
}

void LockFile::Unlock(off_t byte) { LockCommand(fd_, F_UNLCK, byte, false); }

bool LockFile::LockedByOthers(off_t byte) const {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  // The query asks about an exclusive lock, which conflicts with shared and exclusive ones alike;
  // the kernel writes F_UNLCK when nothing conflicts. A failed query counts as not locked.
  if (fcntl(fd_, F_OFD_GETLK, &lock) != 0) return false;
  return lock.l_type != F_UNLCK;
}

char LockFile::ReadByte(off_t offset, char fallback) const {
  char value;
  ssize_t n;
  do {
    n = pread(fd_, &value, 1, offset);
  } while (n < 0 && errno == EINTR);
  return n == 1 ? value : fallback;
}

WinError LockFile::WriteByte(off_t offset, char value) {
  ssize_t n;
  do {
    n = pwrite(fd_, &value, 1, offset);
  } while (n < 0 && errno == EINTR);
  if (n == 1) return kErrorSuccess;
  // A write of zero bytes sets no errno, hence the fixed error.
  return n < 0 ? WinErrorFromErrno(errno) : kErrorWriteFault;
}

WinError LockFile::Join(bool* created, const std::function<WinError(LockFile&)>& init) {
  // The exclusive probe succeeds only when no other handle holds its shared lock. Downgrading it
  // to shared replaces the lock in one step, so no other handle can slip in between.
  if (TryLock(kHandleByte, true)) {
    if (WinError err = init(*this)) {
      Unlock(kHandleByte);
      return err;
    }
    if (WinError err = Lock(kHandleByte, false)) return err;
    *created = true;
    return kErrorSuccess;
  }
  // Another handle exists (or another opener is probing); wait out any probe.
  *created = false;
  // Shared locks do not conflict with each other, so this blocks only while some opener holds the
  // exclusive one.
  return Lock(kHandleByte, false);
}

WinError OpenObject(std::string_view kind, std::u16string_view name, bool create, LockFile* file,
                    bool* created, const std::function<WinError(LockFile&)>& init) {
  name = StripNamespace(name);
  // Checked after stripping, so "Global\" alone is refused as empty.
  if (name.empty() || name.find(u'\0') != std::u16string_view::npos) return kErrorInvalidName;
  fs::path folder;
  if (WinError err = SyncFolder(&folder)) return err;
  LockFile opened;
  if (WinError err = LockFile::Open(folder / ObjectFileName(kind, name), create, &opened)) return err;
  // Files outlive their objects, so a successful open proves nothing here; the lock decides.
  if (!create) {
    // Opening an existing object: it exists while another handle holds the shared lock. Only
    // look, so that a creator racing with us still learns it created the object.
    if (!opened.LockedByOthers(kHandleByte)) return kErrorFileNotFound;
    if (WinError err = opened.Lock(kHandleByte, false)) return err;
    *created = false;
  } else if (WinError err = opened.Join(created, init)) {
    return err;
  }
  *file = std::move(opened);
  return kErrorSuccess;
}

}  // namespace platform::process::internal
