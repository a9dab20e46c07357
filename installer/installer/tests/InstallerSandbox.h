// Runs the real installer program as a separate process in a sandbox: its own system root,
// home and XDG folders inside a test's temporary folder.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "TestPackage.h"
#include "process.h"
#include "testsupport.h"

namespace installertest {

struct RunResult {
  uint32_t exitCode = 0xFFFFFFFFu;
  std::string output;
};

class InstallerSandbox {
 public:
  InstallerSandbox();
  const std::filesystem::path& Root() const { return m_dir.path(); }
  std::filesystem::path SystemRoot() const { return m_dir / "system"; }
  // The runtime folder of the sandbox's processes (named mutexes and events live there), so that
  // installers of tests running side by side never meet.
  std::filesystem::path RuntimeFolder() const { return m_dir / "runtime"; }
  // Where a package with install folder `folderName` installs.
  std::filesystem::path TargetFolder(const std::string& folderName) const { return SystemRoot() / "program-files" / folderName; }
  std::filesystem::path PackagePath() const { return m_dir / "package.hjires"; }
  // An environment variable of the installer processes this sandbox starts (the locale, say).
  // They run without a display (DISPLAY empty) unless a test sets one.
  void SetVariable(const std::string& name, const std::string& value);
  // Starts the installer with these arguments (standard output and error to a file).
  platform::process::Process Start(const std::vector<std::string>& arguments) const;
  // Runs it to its end.
  RunResult Run(const std::vector<std::string>& arguments) const;
  // The log files of the installer and of its kept copies, newest last.
  std::vector<std::filesystem::path> LogFiles() const;
  // The text of every log file, one after another.
  std::string AllLogs() const;
  std::filesystem::path FindFile(const std::string& name) const;

 private:
  testsupport::TempDir m_dir;
  std::vector<std::pair<std::string, std::string>> m_variables;
};

// Points this process at the sandbox's folders (system root, home, XDG folders, runtime folder)
// while it lives, so that it reads and writes the registry and the named objects the sandbox's
// installers see.
class SandboxEnvironment {
 public:
  explicit SandboxEnvironment(const InstallerSandbox& box);
  ~SandboxEnvironment();
  SandboxEnvironment(const SandboxEnvironment&) = delete;
  SandboxEnvironment& operator=(const SandboxEnvironment&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// Runs of the installer by a user who is no administrator: the tests run as the superuser and
// start the installer through setpriv as the user "nobody".
inline constexpr unsigned kOtherUser = 65534;
// Whether such runs can be made here.
bool CanRunAsOtherUser();
// Gives every folder and file of the sandbox to that user.
void GiveSandboxToOtherUser(const InstallerSandbox& box);
// The arguments of InstallerSandbox::Run that start the installer with `arguments` as that user.
std::vector<std::string> AsOtherUser(const std::vector<std::string>& arguments);

// The values of the registry key `key` below a key named `parent` in the hive file `hive`, read
// with sqlite3: texts decoded from UTF-16, numbers as decimal.
std::map<std::string, std::string> HiveValues(const std::filesystem::path& hive, const std::string& parent, const std::string& key);

// The entry names of an installer archive, sorted, as our archive reader lists them.
std::vector<std::string> ArchiveEntryNames(const std::filesystem::path& archivePath);

// SHA-1 in lower-case hex of each regular file below `root`, by relative path.
std::vector<std::pair<std::string, std::string>> HashTree(const std::filesystem::path& root);

}  // namespace installertest
