#include "internal/sync_folder.h"

#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <random>
#include <string>

namespace platform::process::internal {
namespace fs = std::filesystem;

namespace {

// Creates the folder 0700 when missing and checks that it is ours and private.
WinError EnsurePrivateFolder(const fs::path& folder) {
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return WinErrorFromErrno(errno);
  struct stat st {};
  if (lstat(folder.c_str(), &st) != 0) return WinErrorFromErrno(errno);
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) return kErrorAccessDenied;
  return kErrorSuccess;
}

// The base per-user folder: $XDG_RUNTIME_DIR when it is usable, else hal-<uid> in $TMPDIR (or /tmp).
fs::path UserFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') {
    struct stat st {};
    if (stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0)
      return fs::path(runtime) / ("hal-" + std::to_string(geteuid()));
  }
  const char* tmp = std::getenv("TMPDIR");
  const fs::path base = tmp && tmp[0] == '/' ? tmp : "/tmp";
  return base / ("hal-" + std::to_string(geteuid()));
}

}  // namespace

WinError SyncFolder(fs::path* folder) {
  const fs::path user = UserFolder();
  if (WinError err = EnsurePrivateFolder(user)) return err;
  const fs::path sync = user / "sync";
  if (WinError err = EnsurePrivateFolder(sync)) return err;
  *folder = sync;
  return kErrorSuccess;
}

std::string RandomHex() {
  unsigned char bytes[8];
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    std::random_device device;
    for (auto& b : bytes) b = static_cast<unsigned char>(device());
  }
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned char b : bytes) {
    text += kHex[b >> 4];
    text += kHex[b & 15];
  }
  return text;
}

}  // namespace platform::process::internal
