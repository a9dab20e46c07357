#include "share_locks.h"

#include <fcntl.h>
#include <time.h>

#include <cerrno>
#include <random>

#include "file_system.h"

namespace platform::files::internal {

// The lock-byte scheme
// --------------------
// Windows lets a file be opened when, for every handle already open on it,
//   - each right the new open asks for (read, write, delete) is shared by that handle, and
//   - each right that handle holds is shared by the new open.
// A handle with none of the three rights (attribute access only) neither checks nor counts.
//
// Each holder publishes itself with shared (F_RDLCK) OFD locks on six bytes far past any real
// data (the file's size never reaches 2^62, and SQLite's and others' lock bytes sit near 2^30):
//   base+0, +1, +2   "holds read", "holds write", "holds delete"   - one byte per right it uses
//   base+3, +4, +5   "denies read", "denies write", "denies delete" - one per right it does not share
// A new opener conflicts exactly when some other holder has a lock on "denies R" for a right R it
// uses, or on "holds R" for a right R it does not share. F_OFD_GETLK with F_WRLCK finds any lock
// by another open file description on a byte, so the test sees other handles of this process as
// well as other processes; a holder never sees itself, and a process that dies releases all.
// Shared locks never conflict with one another, so publishing never blocks.
//
// Publish first, then check (never the other way round): two openers that race each publish
// before they look, so at least one of them sees the other; they can never both succeed. The
// worst case is that both see each other and both withdraw; each retries a few times after a
// short random pause, so a real conflict costs about a millisecond before it is reported.
//
// Limits: F_RDLCK needs a descriptor open for reading; a holder that could only open the file
// write-only (no read permission) checks but cannot publish. The locks are advisory: programs
// that do not use this scheme are not stopped.
namespace {

constexpr off_t kLockBase = off_t{1} << 62;
constexpr off_t kHoldsOffset = 0;
constexpr off_t kDeniesOffset = 3;
constexpr int kAttempts = 4;

int RightIndex(uint32_t right) { return right == kRightRead ? 0 : right == kRightWrite ? 1 : 2; }

struct flock LockRecord(short type, off_t offset, off_t length) {
  struct flock lock{};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = kLockBase + offset;
  lock.l_len = length;
  lock.l_pid = 0;  // must be zero for OFD locks
  return lock;
}

// True when another open file description holds any lock on the byte.
bool OtherHolds(FileSystem& fs, int fd, off_t offset) {
  struct flock lock = LockRecord(F_WRLCK, offset, 1);
  if (fs.Lock(fd, F_OFD_GETLK, &lock) != 0) return false;  // cannot test (e.g. no lock support)
  return lock.l_type != F_UNLCK;
}

void Publish(FileSystem& fs, int fd, off_t offset) {
  struct flock lock = LockRecord(F_RDLCK, offset, 1);
  fs.Lock(fd, F_OFD_SETLK, &lock);  // a write-only descriptor cannot publish; see above
}

void Withdraw(FileSystem& fs, int fd) {
  struct flock lock = LockRecord(F_UNLCK, 0, 6);
  fs.Lock(fd, F_OFD_SETLK, &lock);
}

void PauseBriefly() {
  thread_local std::minstd_rand random{std::random_device{}()};
  struct timespec pause{0, static_cast<long>(100'000 + random() % 400'000)};
  nanosleep(&pause, nullptr);
}

}  // namespace

WinError ClaimShare(int fd, uint32_t uses, uint32_t publishes, uint32_t shares) {
  if ((uses & kAllRights) == 0) return kErrorSuccess;
  FileSystem& fs = ActiveFileSystem();
  const uint32_t rights[] = {kRightRead, kRightWrite, kRightDelete};
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (publishes & kAllRights) {
      for (uint32_t right : rights) {
        if (publishes & right) Publish(fs, fd, kHoldsOffset + RightIndex(right));
        if (!(shares & right)) Publish(fs, fd, kDeniesOffset + RightIndex(right));
      }
    }
    bool conflict = false;
    for (uint32_t right : rights) {
      if ((uses & right) && OtherHolds(fs, fd, kDeniesOffset + RightIndex(right))) conflict = true;
      if (!(shares & right) && OtherHolds(fs, fd, kHoldsOffset + RightIndex(right))) conflict = true;
    }
    if (!conflict) return kErrorSuccess;
    Withdraw(fs, fd);
    if (attempt + 1 < kAttempts) PauseBriefly();
  }
  return kErrorSharingViolation;
}

}  // namespace platform::files::internal
