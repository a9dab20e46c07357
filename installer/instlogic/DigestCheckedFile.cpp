/*
 * Hashes a file through one descriptor and keeps that descriptor open only when the digest
 * matches, so a later exchange of the path cannot change which file is used.
 */
#include "DigestCheckedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "InstallLogLines.h"
#include "Sha1.h"

namespace instlogic {

DigestCheckedFile::~DigestCheckedFile() { Close(); }

void DigestCheckedFile::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

bool DigestCheckedFile::Open(const std::string& path, const CQvsStringW& digest) {
  Close();
  if (digest.IsEmpty()) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // Asked of the open descriptor, not the path; folders, pipes and devices are refused.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  Sha1 sha;
  std::vector<uint8_t> buffer(1 << 16);
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    sha.Update(static_cast<uint32_t>(n), buffer.data());
  }
  // Hashing has moved the offset to the end, so it is set back; otherwise the caller's first read
  // would return nothing.
  if (sha.FinalHex(20).Compare(digest.c_str()) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
    WriteInstallLogBanner(u"Bad digest");
    ::close(fd);
    return false;
  }
  m_fd = fd;
  return true;
}

std::string DigestCheckedFile::DescriptorPath() const {
  return m_fd < 0 ? std::string() : "/proc/self/fd/" + std::to_string(m_fd);
}

}  // namespace instlogic
