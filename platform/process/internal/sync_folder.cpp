/*
 * Locates and prepares the folder for lock files, and makes random text for file names. The
 * caller's path is written only after the folder has passed its check.
 */
#include "internal/sync_folder.h"

#include <sys/random.h>

#include <random>
#include <string>

#include "paths.h"

namespace platform::process::internal {
namespace fs = std::filesystem;

WinError SyncFolder(fs::path* folder) {
  const paths::FolderResult runtime = paths::RuntimeFolder();
  if (!runtime) return runtime.error;
  const std::string sync = runtime.path + "/sync";
  if (WinError err = paths::EnsurePrivateFolder(sync)) return err;
  *folder = sync;
  return kErrorSuccess;
}

std::string RandomHex() {
  unsigned char bytes[8];
  // On a failed or short read the fallback overwrites all eight bytes, so no uninitialised one
  // reaches the text.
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
