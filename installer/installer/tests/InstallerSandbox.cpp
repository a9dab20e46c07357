/*
 * Runs the installer in a folder of its own and reads back what it left there. Start points the
 * installer's environment into that folder, lets a test's variables override the defaults and
 * sends both output streams to files. Run waits for the process and collects them with the exit
 * code. The remaining helpers search the logs, query the registry hive, hash file trees, or apply
 * the same environment or another user to a test. They depend on the sandbox's fixed folder names.
 */
#include "InstallerSandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include <unistd.h>

#include "HalAccessLocal.h"
#include "ResourceArchive.h"

namespace installertest {

namespace fs = std::filesystem;

namespace {
// Widens each byte to one unit, which is right for ASCII only. Arguments may hold other
// characters, so Start decodes them as UTF-8 instead.
std::u16string U(const std::string& s) { return std::u16string(s.begin(), s.end()); }
}  // namespace

InstallerSandbox::InstallerSandbox() {
  for (const char* sub : {"system", "home", "config", "data", "state", "cache", "runtime"}) fs::create_directories(m_dir / sub);
  // The folder named by XDG_RUNTIME_DIR must be open to its owner alone, so the mode the umask
  // gave it is replaced by 0700.
  fs::permissions(m_dir / "runtime", fs::perms::owner_all);
}

void InstallerSandbox::SetVariable(const std::string& name, const std::string& value) {
  // A name is kept once: setting it again changes the value in place, so the last call wins.
  for (auto& variable : m_variables) {
    if (variable.first == name) {
      variable.second = value;
      return;
    }
  }
  m_variables.emplace_back(name, value);
}

platform::process::Process InstallerSandbox::Start(const std::vector<std::string>& arguments) const {
  // "--program <path>" first runs another copy of the installer.
  std::vector<std::string> rest = arguments;
  std::string program = INSTALLER_PROGRAM;
  // Both words must be there, the switch and its path. They are removed, so the started program
  // sees only what follows them.
  if (rest.size() >= 2 && rest[0] == "--program") {
    program = rest[1];
    rest.erase(rest.begin(), rest.begin() + 2);
  }
  std::vector<std::u16string> argv = {U(program)};
  for (const std::string& a : rest) {
    // 65001 is the code page number of UTF-8.
    const CQvsStringW text(a.c_str(), 65001u);
    argv.emplace_back(text.View());
  }
  platform::process::StartOptions options;
  options.environment = {
      {u"HALCYRA_SYSTEM_ROOT", U((m_dir / "system").string())}, {u"HOME", U((m_dir / "home").string())},
      {u"XDG_CONFIG_HOME", U((m_dir / "config").string())},     {u"XDG_DATA_HOME", U((m_dir / "data").string())},
      {u"XDG_STATE_HOME", U((m_dir / "state").string())},       {u"XDG_CACHE_HOME", U((m_dir / "cache").string())},
      {u"XDG_RUNTIME_DIR", U((m_dir / "runtime").string())},    {u"HAL_EXIT_CODE_FILE", U((m_dir / "exit-codes").string())},
  };
  // No display unless the test gives one: a run that would show the wizard goes on unattended.
  options.environment.emplace_back(u"DISPLAY", u"");
  for (const auto& [name, value] : m_variables) {
    // A test's variable replaces a default of the same name instead of standing beside it. Setting
    // DISPLAY, for example, takes the place of the empty one above and does not leave two entries.
    bool replaced = false;
    for (auto& variable : options.environment) {
      if (variable.first == U(name)) {
        variable.second = U(value);
        replaced = true;
      }
    }
    if (!replaced) options.environment.emplace_back(U(name), U(value));
  }
  // Each start names the same two files, so the output of one run should be read before the next
  // begins.
  options.std_out = platform::process::StdStream::File(m_dir / "output.txt");
  options.std_err = platform::process::StdStream::File(m_dir / "errors.txt");
  platform::process::Process process;
  // A failed start is not reported here; callers find it by asking valid() on the returned
  // process.
  platform::process::StartProcess(argv, options, &process);
  return process;
}

RunResult InstallerSandbox::Run(const std::vector<std::string>& arguments) const {
  RunResult result;
  platform::process::Process process = Start(arguments);
  // Without a process there is nothing to wait for, and the caller gets the result with its
  // initial values.
  if (!process.valid()) return result;
  // The files are read only after the process has ended, when its output is complete.
  process.Wait(platform::process::kInfinite);
  process.GetExitCode(&result.exitCode);
  result.output = testsupport::ReadFile(m_dir / "output.txt") + testsupport::ReadFile(m_dir / "errors.txt");
  return result;
}

std::vector<fs::path> InstallerSandbox::LogFiles() const {
  std::vector<fs::path> logs;
  for (const auto& e : fs::recursive_directory_iterator(m_dir.path())) {
    const std::string name = e.path().filename().string();
    // The program's logs, and those of the kept copy ("setup").
    const bool program = name.rfind("installer", 0) == 0 || name.rfind("setup", 0) == 0;
    if (program && name.size() > 8 && name.find(".log.txt") != std::string::npos) logs.push_back(e.path());
  }
  // Oldest first, so back() is the newest log and AllLogs joins the texts in the order they were
  // last written.
  std::sort(logs.begin(), logs.end(), [](const fs::path& a, const fs::path& b) {
    return fs::last_write_time(a) < fs::last_write_time(b);
  });
  return logs;
}

std::string InstallerSandbox::AllLogs() const {
  std::string text;
  for (const fs::path& log : LogFiles()) text += testsupport::ReadFile(log);
  return text;
}

fs::path InstallerSandbox::FindFile(const std::string& name) const {
  // The whole name must match. Directory order is unspecified, so with several files of one name
  // any of them may be returned; an empty path means there is none.
  for (const auto& e : fs::recursive_directory_iterator(m_dir.path())) {
    if (e.path().filename() == name) return e.path();
  }
  return {};
}

// Start gives these folders to the installer; this does the same for installer code that runs
// inside the test's own process.
SandboxEnvironment::SandboxEnvironment(const InstallerSandbox& box) {
  const std::pair<const char*, fs::path> variables[] = {
      {"HALCYRA_SYSTEM_ROOT", box.SystemRoot()},     {"HOME", box.Root() / "home"},
      {"XDG_CONFIG_HOME", box.Root() / "config"},    {"XDG_DATA_HOME", box.Root() / "data"},
      {"XDG_STATE_HOME", box.Root() / "state"},      {"XDG_CACHE_HOME", box.Root() / "cache"},
      {"XDG_RUNTIME_DIR", box.RuntimeFolder()},
  };
  for (const auto& [name, value] : variables) {
    const char* old = std::getenv(name);
    // The old text is copied before setenv, which may invalidate the pointer. An absent variable
    // is kept as nullopt so that the destructor can remove it again.
    m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(name, value.c_str(), 1);
  }
}

SandboxEnvironment::~SandboxEnvironment() {
  for (const auto& [name, value] : m_saved) {
    if (value) ::setenv(name.c_str(), value->c_str(), 1);
    else ::unsetenv(name.c_str());
  }
}

// Changing owner and identity needs root, and setpriv is what starts the installer as the other
// user.
bool CanRunAsOtherUser() { return ::geteuid() == 0 && testsupport::HaveTool("setpriv"); }

void GiveSandboxToOtherUser(const InstallerSandbox& box) {
  if (::chown(box.Root().c_str(), kOtherUser, kOtherUser) != 0) ADD_FAILURE() << "chown " << box.Root();
  // Only what exists now changes hands, so this belongs after the test has put its files in place.
  // lchown changes a link itself and leaves the file it leads to alone.
  for (const auto& e : fs::recursive_directory_iterator(box.Root())) {
    if (::lchown(e.path().c_str(), kOtherUser, kOtherUser) != 0) ADD_FAILURE() << "chown " << e.path();
  }
}

std::vector<std::string> AsOtherUser(const std::vector<std::string>& arguments) {
  const std::string id = std::to_string(kOtherUser);
  // Start takes the first two words as the program, so setpriv runs and is handed the installer as
  // its command. The groups are cleared as well, because the process would otherwise keep those of
  // the calling user.
  std::vector<std::string> out = {"--program", "/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", INSTALLER_PROGRAM};
  out.insert(out.end(), arguments.begin(), arguments.end());
  return out;
}

std::map<std::string, std::string> HiveValues(const fs::path& hive, const std::string& parent, const std::string& key) {
  const auto rows = testsupport::RunTool(
      {"sqlite3", "-separator", "|", hive.string(),
       "SELECT v.name, v.type, hex(v.data) FROM reg_values v JOIN reg_keys k ON v.key_id = k.id "
       "JOIN reg_keys p ON k.parent = p.id WHERE p.name = '" + parent + "' AND k.name = '" + key + "';"});
  std::map<std::string, std::string> values;
  std::istringstream lines(rows.output);
  for (std::string line; std::getline(lines, line);) {
    // A row reads name|type|hex. The first and last bar enclose the type, and a row with fewer
    // than two bars is skipped.
    const size_t a = line.find('|'), b = line.rfind('|');
    if (a == std::string::npos || a == b) continue;
    const std::string hex = line.substr(b + 1);
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    std::string value;
    if (line.substr(a + 1, b - a - 1) == "4" && bytes.size() == 4) {
      // The lowest byte comes first: 03000000 becomes "3". The top byte is made unsigned before
      // the shift, since a value from 128 up would not fit a signed int.
      value = std::to_string(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24);
    } else {
      std::u16string text;
      // Other types are read as UTF-16 with the low byte first, so 41004200 gives "AB". Closing
      // zeros are then dropped, so tests can compare plain text.
      for (size_t i = 0; i + 1 < bytes.size(); i += 2) text += static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
      while (!text.empty() && text.back() == u'\0') text.pop_back();
      value = testpackage::Utf8(text);
    }
    values[line.substr(0, a)] = value;
  }
  return values;
}

std::vector<std::string> ArchiveEntryNames(const fs::path& archivePath) {
  instlogic::ResourceArchive archive(std::make_shared<HalAccessWin32>());
  int code = 0;
  std::vector<std::string> names;
  // An archive that can't be opened gives an empty list, so a test that expects names fails on the
  // comparison.
  if (!archive.Open(CQvsStringW(archivePath.string().c_str(), 65001u), &code)) return names;
  for (int i = 0; i < archive.GetEntryCount(); ++i) names.push_back(testpackage::Utf8(std::u16string(archive.GetEntry(i).name.View())));
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::pair<std::string, std::string>> HashTree(const fs::path& root) {
  std::vector<std::pair<std::string, std::string>> out;
  if (!fs::exists(root)) return out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    const auto r = testsupport::RunTool({"sha1sum", e.path().string()});
    // sha1sum prints the digest first, and its 40 hex digits are all that is kept. Paths are
    // relative, so trees in different places can be compared.
    out.emplace_back(fs::relative(e.path(), root).string(), r.output.substr(0, 40));
  }
  // Sorting makes two equal trees give equal lists, whatever order the directories were read in.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace installertest
