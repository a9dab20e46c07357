/*
 * Puts a size-limited tmpfs over a folder, in a mount namespace of the process's own, then writes
 * filler blocks until a chosen amount of space is left.
 */
#include "small_disk.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace testsupport {

bool MountSmallDisk(const std::filesystem::path& at, std::size_t bytes) {
  // Runs once per process and remembers failure as well as success. The mounts are made private
  // recursively because a new namespace can keep shared propagation, which would carry the tmpfs
  // back outside.
  static const bool privateMounts =
      ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  const std::string options = "size=" + std::to_string(bytes);
  return privateMounts && ::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

void UnmountSmallDisk(const std::filesystem::path& at) { ::umount2(at.c_str(), MNT_DETACH); }

bool FillDiskLeaving(const std::filesystem::path& folder, const std::filesystem::path& filler, std::size_t room) {
  struct statvfs vfs {};
  if (::statvfs(folder.c_str(), &vfs) != 0) return false;
  // f_bavail counts the blocks open to an unprivileged user, in units of f_frsize.
  const unsigned long long available = static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize;
  if (available < room) return false;
  std::ofstream out(filler, std::ios::binary | std::ios::app);
  const std::vector<char> block(64 * 1024, 'f');
  for (unsigned long long left = available - room; left > 0;) {
    const std::size_t now = static_cast<std::size_t>(std::min<unsigned long long>(left, block.size()));
    if (!out.write(block.data(), static_cast<std::streamsize>(now))) return false;
    left -= now;
  }
  out.flush();
  return static_cast<bool>(out);
}

}  // namespace testsupport
