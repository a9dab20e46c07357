/*
 * Opens a file once and judges it through the descriptor, so the checks and the later reads
 * concern the same file even if the path is replaced meanwhile. ReadTrustedFile builds on
 * OpenTrustedFile and applies the size limit again while reading.
 */
#include "trusted_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace office_update {

namespace {

constexpr off_t kMostBytes = 1 << 20;

}  // namespace

int OpenTrustedFile(const std::string& path, std::string* why) {
  // Without O_NONBLOCK, opening a pipe that has no writer would hang before fstat could reject it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *why = errno == ELOOP ? "it is a symbolic link" : std::strerror(errno);
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    *why = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    *why = "it is not a regular file";
  } else if (st.st_uid != 0 && st.st_uid != ::geteuid()) {
    *why = "it belongs to another user (uid " + std::to_string(st.st_uid) + ")";
  } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    *why = "others may change it";
  } else if (st.st_size > kMostBytes) {
    *why = "it is larger than 1 MiB";
  } else {
    const int flags = ::fcntl(fd, F_GETFL);
    // The flag was needed only for opening; callers get a descriptor with ordinary blocking reads.
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
  }
  ::close(fd);
  return -1;
}

bool ReadTrustedFile(const std::string& path, std::string* content, std::string* why) {
  content->clear();
  const int fd = OpenTrustedFile(path, why);
  if (fd < 0) return false;
  char buffer[16384];
  bool ok = true;
  // The file may grow after fstat, so reading continues just past the limit to notice it; exactly
  // 1 MiB still passes.
  while (content->size() <= static_cast<size_t>(kMostBytes)) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *why = std::strerror(errno);
      ok = false;
      break;
    }
    if (n == 0) break;
    content->append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  if (ok && content->size() > static_cast<size_t>(kMostBytes)) {
    *why = "it is larger than 1 MiB";
    ok = false;
  }
  if (!ok) content->clear();
  return ok;
}

}  // namespace office_update
