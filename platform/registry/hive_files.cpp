// Where the hive files live. The one place that knows the folders.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "registry.h"
#include "utf.h"

namespace platform::registry {
namespace {

namespace fs = std::filesystem;

fs::path FromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? fs::path(value) : fs::path();
}

fs::path HomeFolder() {
  fs::path home = FromEnvironment("HOME");
  if (home.empty()) {
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) home = pw->pw_dir;
  }
  return home;
}

}  // namespace

fs::path MachineHiveFile() {
  fs::path root = FromEnvironment("HALCYRA_SYSTEM_ROOT");
  if (root.empty()) root = "/var/lib/halcyra";
  return root / "registry" / "machine.db";
}

fs::path UserHiveFile() {
  fs::path config = FromEnvironment("XDG_CONFIG_HOME");
  // The XDG rules ignore a relative value.
  if (config.empty() || config.is_relative()) config = HomeFolder() / ".config";
  return config / "halcyra" / "registry" / "user.db";
}

std::u16string CurrentUserSid() {
  return text::U16("S-1-22-1-" + std::to_string(static_cast<unsigned long>(getuid())));
}

}  // namespace platform::registry
