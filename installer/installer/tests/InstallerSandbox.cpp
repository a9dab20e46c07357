#include "InstallerSandbox.h"

#include <algorithm>
#include <sstream>

namespace installertest {

namespace fs = std::filesystem;

namespace {
std::u16string U(const std::string& s) { return std::u16string(s.begin(), s.end()); }
}  // namespace

InstallerSandbox::InstallerSandbox() {
  for (const char* sub : {"system", "home", "config", "data", "state", "cache", "runtime"}) fs::create_directories(m_dir / sub);
  fs::permissions(m_dir / "runtime", fs::perms::owner_all);
}

void InstallerSandbox::SetVariable(const std::string& name, const std::string& value) {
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
  if (rest.size() >= 2 && rest[0] == "--program") {
    program = rest[1];
    rest.erase(rest.begin(), rest.begin() + 2);
  }
  std::vector<std::u16string> argv = {U(program)};
  for (const std::string& a : rest) {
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
  for (const auto& [name, value] : m_variables) options.environment.emplace_back(U(name), U(value));
  options.std_out = platform::process::StdStream::File(m_dir / "output.txt");
  options.std_err = platform::process::StdStream::File(m_dir / "errors.txt");
  platform::process::Process process;
  platform::process::StartProcess(argv, options, &process);
  return process;
}

RunResult InstallerSandbox::Run(const std::vector<std::string>& arguments) const {
  RunResult result;
  platform::process::Process process = Start(arguments);
  if (!process.valid()) return result;
  process.Wait(platform::process::kInfinite);
  process.GetExitCode(&result.exitCode);
  result.output = testsupport::ReadFile(m_dir / "output.txt") + testsupport::ReadFile(m_dir / "errors.txt");
  return result;
}

std::vector<fs::path> InstallerSandbox::LogFiles() const {
  std::vector<fs::path> logs;
  for (const auto& e : fs::recursive_directory_iterator(m_dir.path())) {
    const std::string name = e.path().filename().string();
    if (name.rfind("installer", 0) == 0 && name.size() > 8 && name.find(".log.txt") != std::string::npos) logs.push_back(e.path());
  }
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
  for (const auto& e : fs::recursive_directory_iterator(m_dir.path())) {
    if (e.path().filename() == name) return e.path();
  }
  return {};
}

std::vector<std::pair<std::string, std::string>> HashTree(const fs::path& root) {
  std::vector<std::pair<std::string, std::string>> out;
  if (!fs::exists(root)) return out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    const auto r = testsupport::RunTool({"sha1sum", e.path().string()});
    out.emplace_back(fs::relative(e.path(), root).string(), r.output.substr(0, 40));
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace installertest
