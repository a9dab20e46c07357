// What a user finds in an installer sandbox: every file of the system root and the user's folders
// with its content, and every registry value of both hives (read with sqlite3). The installer's
// own logs, the hive files themselves (their values are compared instead) and the private runtime
// folder are left out. Two states compare equal when the installations they hold are the same.
#pragma once

#include <map>
#include <string>

#include "InstallerSandbox.h"

namespace installertest {

struct SandboxState {
  std::map<std::string, std::string> files;     // path relative to the sandbox -> content
  std::map<std::string, std::string> registry;  // "machine|key path|value name" -> "type:hex data"
  bool operator==(const SandboxState& other) const { return files == other.files && registry == other.registry; }
};

SandboxState CaptureSandbox(const InstallerSandbox& box);
// The entries that differ, one a line ("+" only in `after`, "-" only in `before`, "~" changed).
std::string DescribeDifference(const SandboxState& before, const SandboxState& after);
// The files below `root` (relative to it) with their contents; the installer's "_install.xml"
// record left out when `withoutInstallRecord`.
std::map<std::string, std::string> FilesBelow(const std::filesystem::path& root, bool withoutInstallRecord = false);

}  // namespace installertest
