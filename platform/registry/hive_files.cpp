// Where the hive files live. The one place that knows the folders.
#include <unistd.h>

#include <string>

#include "paths.h"
#include "registry.h"
#include "utf.h"

namespace platform::registry {

std::filesystem::path MachineHiveFile() {
  return std::filesystem::path(paths::SystemRoot()) / "registry" / "machine.db";
}

std::filesystem::path UserHiveFile() {
  return std::filesystem::path(paths::XdgBaseFolder(paths::XdgBase::kConfig)) / "halcyra" / "registry" / "user.db";
}

std::u16string CurrentUserSid() {
  return text::U16("S-1-22-1-" + std::to_string(static_cast<unsigned long>(getuid())));
}

}  // namespace platform::registry
