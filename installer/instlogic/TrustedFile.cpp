/*
 * Opens a file once and judges its type, links, owner and mode on that descriptor before reading,
 * so a rename in between changes nothing. Callers may use `bytes` with kTrusted alone, since a
 * read that fails midway leaves the part before it.
 */
#include "TrustedFile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace instlogic {

int ReadTrustedFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* reason) {
  bytes->clear();
  // O_NONBLOCK keeps the open from hanging on a FIFO, which the regular-file test then refuses.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return kTrustMissing;
    *reason = errno == ELOOP ? "it is a symbolic link" : "it cannot be opened";
    return errno == ELOOP ? kUntrusted : kTrustUnreadable;
  }
  struct stat st {};
  int result = kTrusted;
  if (::fstat(fd, &st) != 0) {
    *reason = "it cannot be examined";
    result = kTrustUnreadable;
  } else if (!S_ISREG(st.st_mode) || st.st_nlink != 1) {
    *reason = "it is not a plain file";
    result = kUntrusted;
  } else if (st.st_uid != 0 && st.st_uid != ::geteuid()) {
    *reason = "it belongs to another user";
    result = kUntrusted;
  } else if (st.st_mode & (S_IWGRP | S_IWOTH)) {
    *reason = "others may write it";
    result = kUntrusted;
  }
  if (result == kTrusted) {
    char buffer[16384];
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        *reason = "it cannot be read";
        result = kTrustUnreadable;
        break;
      }
      if (got == 0) break;
      bytes->insert(bytes->end(), buffer, buffer + got);
    }
  }
  ::close(fd);
  return result;
}

bool IsOwnedByAnotherUser(const std::string& path) {
  struct stat st {};
  // lstat looks at a link itself, not at its target. A file of root counts as another user's
  // unless root is running.
  return ::lstat(path.c_str(), &st) == 0 && st.st_uid != ::geteuid();
}

}  // namespace instlogic
