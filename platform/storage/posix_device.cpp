// File devices on POSIX, with share modes enforced by open-file-description locks.
//
// Every opener holds shared locks on marker bytes far past any real data: one for each access
// it has (read, write) and one for each access it denies to others. A new opener conflicts when
// another holds a marker that it may not coexist with; it takes its own markers first and tests
// the others' after, so two racing openers cannot both succeed. These locks are held per open
// file description, so two openings in one process exclude each other just as two processes do.
// TODO: move onto platform/files (its share-mode opening) once that service exists.
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "byte_device.h"
#include "utf.h"

namespace platform::storage {
namespace {

constexpr off_t kLockBase = 0x7FFFFFFF00000000LL;
constexpr off_t kHasRead = kLockBase;
constexpr off_t kHasWrite = kLockBase + 1;
constexpr off_t kDeniesRead = kLockBase + 2;
constexpr off_t kDeniesWrite = kLockBase + 3;

HRESULT WriteError(int err) { return err == ENOSPC || err == EDQUOT ? STG_E_MEDIUMFULL : STG_E_WRITEFAULT; }

class PosixFileDevice : public ByteDevice {
 public:
  PosixFileDevice(int fd, std::string path, bool delete_on_close)
      : fd_(fd), path_(std::move(path)), delete_on_close_(delete_on_close) {}
  ~PosixFileDevice() override {
    if (delete_on_close_) unlink(path_.c_str());
    close(fd_);
  }

  HRESULT ReadAt(uint64_t offset, void* buffer, size_t size, size_t* read) override {
    size_t done = 0;
    while (done < size) {
      const ssize_t n = pread(fd_, static_cast<char*>(buffer) + done, size - done,
                              static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return STG_E_READFAULT;
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    *read = done;
    return S_OK;
  }

  HRESULT WriteAt(uint64_t offset, const void* data, size_t size) override {
    size_t done = 0;
    while (done < size) {
      const ssize_t n = pwrite(fd_, static_cast<const char*>(data) + done, size - done,
                               static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return WriteError(n < 0 ? errno : ENOSPC);
      done += static_cast<size_t>(n);
    }
    return S_OK;
  }

  HRESULT GetSize(uint64_t* size) override {
    struct stat st {};
    if (fstat(fd_, &st) != 0) return STG_E_READFAULT;
    *size = static_cast<uint64_t>(st.st_size);
    return S_OK;
  }

  HRESULT SetSize(uint64_t size) override {
    while (ftruncate(fd_, static_cast<off_t>(size)) != 0) {
      if (errno != EINTR) return WriteError(errno);
    }
    return S_OK;
  }

  HRESULT Sync() override {
    while (fdatasync(fd_) != 0) {
      if (errno != EINTR) return WriteError(errno);
    }
    return S_OK;
  }

  std::u16string Name() const override { return text::Utf8ToUtf16(path_); }

 private:
  int fd_;
  std::string path_;
  bool delete_on_close_;
};

bool LockMarker(int fd, off_t byte) {
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0 || errno == EINVAL;  // EINVAL: no locks here
}

bool OtherHolds(int fd, off_t byte) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  if (fcntl(fd, F_OFD_GETLK, &lock) != 0) return false;
  return lock.l_type != F_UNLCK;
}

// Takes this opener's markers and checks them against everyone else's.
bool ClaimShare(int fd, bool write, uint32_t share) {
  const bool deny_read = share == STGM_SHARE_EXCLUSIVE || share == STGM_SHARE_DENY_READ;
  const bool deny_write = share == STGM_SHARE_EXCLUSIVE || share == STGM_SHARE_DENY_WRITE;
  if (!LockMarker(fd, kHasRead)) return false;
  if (write && !LockMarker(fd, kHasWrite)) return false;
  if (deny_read && !LockMarker(fd, kDeniesRead)) return false;
  if (deny_write && !LockMarker(fd, kDeniesWrite)) return false;
  if (OtherHolds(fd, kDeniesRead)) return false;
  if (write && OtherHolds(fd, kDeniesWrite)) return false;
  if (deny_read && OtherHolds(fd, kHasRead)) return false;
  if (deny_write && OtherHolds(fd, kHasWrite)) return false;
  return true;
}

HRESULT OpenError(int err, const std::string& path) {
  switch (err) {
    case ENOENT: {
      const size_t slash = path.find_last_of('/');
      const std::string parent = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
      struct stat st {};
      return stat(parent.c_str(), &st) == 0 ? STG_E_FILENOTFOUND : STG_E_PATHNOTFOUND;
    }
    case ENOTDIR: return STG_E_PATHNOTFOUND;
    case EEXIST: return STG_E_FILEALREADYEXISTS;
    case EMFILE:
    case ENFILE: return STG_E_TOOMANYOPENFILES;
    case ENOSPC: return STG_E_MEDIUMFULL;
    default: return STG_E_ACCESSDENIED;
  }
}

}  // namespace

HRESULT OpenFileDevice(const std::string& path, const FileOpenOptions& options,
                       std::shared_ptr<ByteDevice>* device) {
  device->reset();
  int flags = O_CLOEXEC | (options.write ? O_RDWR : O_RDONLY);
  if (options.create) flags |= O_CREAT;
  if (options.create && options.fail_if_exists) flags |= O_EXCL;
  const int fd = open(path.c_str(), flags, 0666);
  if (fd < 0) return OpenError(errno, path);
  struct stat st {};
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return STG_E_ACCESSDENIED;
  }
  if (!ClaimShare(fd, options.write, options.share)) {
    close(fd);
    return STG_E_SHAREVIOLATION;
  }
  // Emptied only now, after the share check, so a file someone else holds is never touched.
  if (options.truncate && ftruncate(fd, 0) != 0) {
    const int err = errno;
    close(fd);
    return WriteError(err);
  }
  *device = std::make_shared<PosixFileDevice>(fd, path, options.delete_on_close);
  return S_OK;
}

HRESULT CreateTempFileDevice(bool delete_on_close, std::shared_ptr<ByteDevice>* device) {
  device->reset();
  const char* tmp = std::getenv("TMPDIR");
  std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/~stg" + "XXXXXX";
  const int fd = mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) return OpenError(errno, path);
  if (!ClaimShare(fd, true, STGM_SHARE_EXCLUSIVE)) {
    unlink(path.c_str());
    close(fd);
    return STG_E_SHAREVIOLATION;
  }
  *device = std::make_shared<PosixFileDevice>(fd, path, delete_on_close);
  return S_OK;
}

}  // namespace platform::storage
