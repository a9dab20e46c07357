/*
 * Reads back what an installation left in a sandbox and turns it into plain sets, maps and lists
 * that tests can compare. The installed-product log is parsed by a python3 script, and the
 * uninstall entry comes from the machine hive. Stored commands are taken from that entry and split
 * into arguments that the sandbox can run again.
 */
#include "InstalledState.h"

#include <sstream>

#include "VersionedPackage.h"
#include "WindowsCommandLine.h"
#include "utf.h"

namespace installertest {

namespace fs = std::filesystem;

std::set<std::string> LoggedFiles(const fs::path& log, const fs::path& target) {
  // The target is given one trailing slash before it is compared, so a target /a/b does not claim
  // /a/bc/x. A file outside the target keeps its full path. The version line is printed even when
  // the log has none, then as a bare "version:".
  static const char* kScript =
      "import sys, xml.etree.ElementTree as ET\n"
      "root = ET.parse(sys.argv[1]).getroot()\n"
      "target = sys.argv[2].rstrip('/') + '/'\n"
      "print('version:' + (root.findtext('InstalledProgramVersion') or ''))\n"
      "def walk(node, path, feature):\n"
      "  for child in node:\n"
      "    p = path + '/' + child.get('Name', '')\n"
      "    if child.tag == 'Folder': walk(child, p, feature)\n"
      "    elif child.tag == 'File': print(feature + '|' + (p[len(target):] if p.startswith(target) else p))\n"
      "for f in root.find('Features') if root.find('Features') is not None else []:\n"
      "  content = f.find('Content')\n"
      "  if content is not None: walk(content, '', f.get('Name'))\n";
  std::set<std::string> out;
  // No log means nothing recorded, which is what a test expects after an uninstall.
  if (!fs::exists(log)) return out;
  const auto result = testsupport::RunTool({"python3", "-c", kScript, log.string(), target.string()});
  std::istringstream lines(result.output);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) out.insert(line);
  }
  return out;
}

std::map<std::string, std::string> UninstallEntry(const InstallerSandbox& box) {
  return HiveValues(box.SystemRoot() / "registry" / "machine.db", "Uninstall", kSurveyUuid);
}

std::vector<std::string> StoredCommand(const InstallerSandbox& box, const char* value) {
  // Indexing the map gives an empty string for a value that is not there, so a missing entry and a
  // missing value both end in the empty result.
  const std::string command = UninstallEntry(box)[value];
  if (command.empty()) return {};
  std::vector<std::string> argv = {"--program"};
  for (const std::u16string& part : SplitWindowsCommandLine(platform::text::U16(command))) argv.push_back(testpackage::Utf8(part));
  return argv;
}

std::vector<std::string> LeftSiblings(const InstallerSandbox& box) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(box.Root())) {
    const std::string name = e.path().filename().string();
    if (name.find(".hcy-") != std::string::npos) out.push_back(e.path().string());
  }
  return out;
}

}  // namespace installertest
