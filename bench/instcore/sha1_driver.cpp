// The SHA-1 benchmark's driver: prints the SHA-1 of a file as sha1sum does, as a whole process,
// so that it is timed exactly as sha1sum is.
// Usage: bench_sha1_driver <file>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "Sha1.h"
#include "utf.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <file>\n", argv[0]);
    return 2;
  }
  const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 1;
  std::vector<uint8_t> buffer(1 << 20);
  Sha1 sha;
  ssize_t n;
  while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) sha.Update(static_cast<uint32_t>(n), buffer.data());
  ::close(fd);
  if (n < 0) return 1;
  std::printf("%s  %s\n", platform::text::Utf16ToUtf8(sha.FinalHex(20).View()).c_str(), argv[1]);
  return 0;
}
