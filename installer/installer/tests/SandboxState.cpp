/*
 * Turns an installer sandbox into two sorted maps, files and registry values, so that two
 * installations can be compared entry by entry. CaptureSandbox fills both maps, dropping the files
 * that IsLeftOut names and reading the hives through ReadHive instead. DescribeDifference then
 * lists where two such states part. FilesBelow is a separate, plainer walk of one folder that
 * applies none of those exclusions.
 */
#include "SandboxState.h"

#include <sstream>

namespace installertest {

namespace fs = std::filesystem;

namespace {

bool IsLeftOut(const std::string& relative, const fs::path& path) {
  const std::string name = path.filename().string();
  if (relative.rfind("runtime/", 0) == 0) return true;
  // The installer's logs and timing records, wherever the run put them.
  if ((name.rfind("installer", 0) == 0 || name.rfind("setup", 0) == 0) && name.find(".log.txt") != std::string::npos) return true;
  if (relative.find("Halcyra Installer/") != std::string::npos) return true;
  const std::string extension = path.extension().string();
  // SQLite's side files need the second test: "user.db-wal" has the extension ".db-wal", not
  // ".db".
  return extension == ".db" || name.find(".db-") != std::string::npos;
}

void ReadHive(const fs::path& hive, const std::string& label, std::map<std::string, std::string>* values) {
  if (!fs::exists(hive)) return;
  // The query builds each key's full path from its root downwards. Keys without values give no
  // row, and hex() keeps binary data on one line and free of the separator.
  const auto rows = testsupport::RunTool(
      {"sqlite3", "-separator", "|", hive.string(),
       "WITH RECURSIVE k(id, path) AS (SELECT id, name FROM reg_keys WHERE parent IS NULL UNION ALL "
       "SELECT c.id, k.path || '\\' || c.name FROM reg_keys c JOIN k ON c.parent = k.id) "
       "SELECT k.path, v.name, v.type, hex(v.data) FROM reg_values v JOIN k ON v.key_id = k.id;"});
  std::istringstream lines(rows.output);
  for (std::string line; std::getline(lines, line);) {
    // Split from the right, so a "|" in a key path does no harm: "A\B|Name|1|4142" under "user"
    // becomes "user|A\B|Name" -> "1:4142".
    const size_t c = line.rfind('|'), b = line.rfind('|', c - 1), a = line.rfind('|', b - 1);
    if (a == std::string::npos || b == std::string::npos || c == std::string::npos) continue;
    (*values)[label + "|" + line.substr(0, b)] = line.substr(b + 1, c - b - 1) + ":" + line.substr(c + 1);
  }
}

}  // namespace

std::map<std::string, std::string> FilesBelow(const fs::path& root, bool withoutInstallRecord) {
  std::map<std::string, std::string> out;
  if (!fs::exists(root)) return out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(e.path(), root).string();
    // Compares the whole relative path, so only a record directly in the root is skipped, not
    // "sub/_install.xml".
    if (withoutInstallRecord && name == "_install.xml") continue;
    if (e.is_regular_file() || e.is_symlink()) out[name] = testsupport::ReadFile(e.path());
  }
  return out;
}

SandboxState CaptureSandbox(const InstallerSandbox& box) {
  SandboxState state;
  for (const char* sub : {"system", "home", "config", "data", "state", "cache"}) {
    const fs::path root = box.Root() / sub;
    if (!fs::exists(root)) continue;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      // Relative to the sandbox, not to the subfolder, so equal names below "home" and "data" stay
      // separate entries.
      const std::string relative = fs::relative(e.path(), box.Root()).string();
      if (!e.is_regular_file() || IsLeftOut(relative, e.path())) continue;
      state.files[relative] = testsupport::ReadFile(e.path());
    }
  }
  ReadHive(box.SystemRoot() / "registry" / "machine.db", "machine", &state.registry);
  ReadHive(box.Root() / "config" / "halcyra" / "registry" / "user.db", "user", &state.registry);
  return state;
}

// Empty when the states are equal. Files {a:1, b:2} against {b:3, c:4} give "- a", "~ b", "+ c".
std::string DescribeDifference(const SandboxState& before, const SandboxState& after) {
  std::string out;
  const auto compare = [&out](const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
    for (const auto& [key, value] : a) {
      const auto it = b.find(key);
      if (it == b.end()) out += "- " + key + "\n";
      else if (it->second != value) out += "~ " + key + "\n";
    }
    for (const auto& [key, value] : b) {
      if (!a.count(key)) out += "+ " + key + "\n";
    }
  };
  compare(before.files, after.files);
  compare(before.registry, after.registry);
  return out;
}

}  // namespace installertest
