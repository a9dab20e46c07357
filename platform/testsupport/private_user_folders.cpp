// Compiled into every test program and fuzz target: before anything else runs, the process gets a
// private folder "<TMPDIR>/hal-<program>-XXXXXX" and its home, XDG base folders and the system
// root of the platform layer point into it, so that logs, settings, registry hives and desktop
// entries written by the code under test never reach the real home folder or the machine. The
// folder is removed when the process exits. A process started by one that already made such a
// folder (HAL_PRIVATE_USER_FOLDERS is set) keeps the folders it was given.
#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace {

constexpr const char* kMarker = "HAL_PRIVATE_USER_FOLDERS";

std::string* g_private_root = nullptr;  // never destroyed: the exit handler still needs it

void RemovePrivateRoot() {
  if (!g_private_root) return;
  namespace fs = std::filesystem;
  std::error_code ec;
  // Tests may leave read-only folders behind; they are made writable so that removal succeeds.
  for (auto it = fs::recursive_directory_iterator(*g_private_root, ec); !ec && it != fs::end(it); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(*g_private_root, ec);
}

__attribute__((constructor(101))) void RedirectUserFolders() {
  const char* inherited = getenv(kMarker);
  if (inherited && *inherited) return;
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/hal-" + program_invocation_short_name;
  if (pattern.size() > 200) pattern.resize(200);
  pattern += "-XXXXXX";
  if (!mkdtemp(pattern.data())) abort();
  g_private_root = new std::string(pattern);
  const struct {
    const char* variable;
    const char* folder;
  } folders[] = {{"HOME", "home"},          {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"},
                 {"XDG_STATE_HOME", "state"}, {"XDG_CACHE_HOME", "cache"},   {"HALCYRA_SYSTEM_ROOT", "system"}};
  for (const auto& entry : folders) {
    const std::string path = pattern + "/" + entry.folder;
    if (mkdir(path.c_str(), 0700) != 0) abort();
    setenv(entry.variable, path.c_str(), 1);
  }
  setenv(kMarker, pattern.c_str(), 1);
  atexit(RemovePrivateRoot);
}

}  // namespace
