// Processes and the simulated Restart Manager of the local system-operations implementation.
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "HalAccessLocal.h"
#include "internal/HalLocal.h"
#include "ProcScan.h"
#include "WindowsCommandLine.h"
#include "paths.h"
#include "qvs_log.h"
#include "qvs_string.h"
#include "utf.h"

namespace proc = platform::process;
using hal_local::SetLastError;

namespace {

// At most this many processes take part in one listing, as the Restart Manager's callers ask.
constexpr size_t kMaxListedProcesses = 10;
// How long a process that is asked to end may take before it is made to.
constexpr uint32_t kShutdownGraceMs = 3000;

// A process the session ended, and how to start it again.
struct StoppedProcess {
  std::vector<std::u16string> argv;
  std::string workingFolder;
};

struct RestartSession {
  std::vector<RmProcessId> registered;
  std::vector<StoppedProcess> stopped;
};

// Sessions are shared by every local HalAccess object of the process.
struct SessionTable {
  std::mutex mutex;
  std::map<uint32_t, RestartSession> sessions;
  uint32_t next = 1;
};

SessionTable& Sessions() {
  static SessionTable table;
  return table;
}

std::u16string FileNameOf(std::u16string_view path) {
  const size_t slash = path.find_last_of(u"/\\");
  return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

bool SameNameNoCase(std::u16string_view a, std::u16string_view b) {
  return CQvsStringW(a).CompareNoCase(CQvsStringW(b).c_str()) == 0;
}

// Whether a running program file carries the name asked for. Program files here have no ".exe",
// so "Name.exe" also finds a program called "Name".
bool ProgramNameMatches(std::u16string_view wanted, const std::string& candidatePath) {
  if (candidatePath.empty()) return false;
  const std::u16string candidate = FileNameOf(platform::text::U16(candidatePath));
  if (SameNameNoCase(candidate, wanted)) return true;
  if (wanted.size() > 4 && SameNameNoCase(wanted.substr(wanted.size() - 4), u".exe")) {
    return SameNameNoCase(candidate, wanted.substr(0, wanted.size() - 4));
  }
  return false;
}

}  // namespace

// --- Processes ---

namespace {

bool IsExistingFile(std::u16string_view path) {
  struct stat st{};
  return ::stat(platform::paths::ToPosixPath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsExistingFolder(std::u16string_view path) {
  struct stat st{};
  return ::stat(platform::paths::ToPosixPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Splits one command text into an argument list. An unquoted program path with blanks is taken
// whole when it names an existing file, the longest such prefix first, so a file planted at a
// shorter prefix ("/opt/My" for "/opt/My Tools/run") is never run instead. When a prefix's folder
// exists and itself holds a blank ("/opt/My Tools"), the program path plainly has one: without a
// whole existing match the text gives no argument list (empty), rather than the cut at the first
// blank.
std::vector<std::u16string> SplitCommandText(std::u16string_view text) {
  const size_t start = text.find_first_not_of(u" \t");
  if (start == std::u16string_view::npos) return {};
  text.remove_prefix(start);
  if (text.front() != u'"') {
    bool blankInFolder = false;
    for (size_t end = text.size(); end != std::u16string_view::npos && end > 0; end = text.find_last_of(u" \t", end - 1)) {
      const std::u16string_view program = text.substr(0, end);
      if (program.find_first_of(u" \t") == std::u16string_view::npos) break;  // no blank: the usual split
      if (IsExistingFile(program)) {
        std::vector<std::u16string> argv = {std::u16string(program)};
        // The rest is read as the arguments of a command line behind a program name.
        std::vector<std::u16string> rest = SplitWindowsCommandLine(u"x " + std::u16string(text.substr(end)));
        argv.insert(argv.end(), rest.begin() + (rest.empty() ? 0 : 1), rest.end());
        return argv;
      }
      const size_t slash = program.find_last_of(u"/\\");
      if (slash != std::u16string_view::npos && program.substr(0, slash).find_first_of(u" \t") != std::u16string_view::npos &&
          IsExistingFolder(program.substr(0, slash))) {
        blankInFolder = true;
      }
      if (end == 0) break;
    }
    if (blankInFolder) {
      QvsLogPrintfA("No program at the start of the command %s: it is not cut at a blank",
                    platform::text::U8(text).c_str());
      return {};
    }
  }
  return SplitWindowsCommandLine(text);
}

}  // namespace

bool HalAccessWin32::StartProcess(const CQvsStringW& program, const CQvsStringW& arguments, uint32_t,
                                  HalProcessInformation* info) {
  // The program and its arguments travel as an argument list; no shell ever sees them. The
  // creation flags choose consoles, error modes and windows on Windows and do nothing here.
  std::vector<std::u16string> argv;
  if (!program.IsEmpty()) {
    // The program is one path, whole; quotes a caller put around it are not part of it.
    std::u16string_view path = program.View();
    if (path.size() >= 2 && path.front() == u'"' && path.back() == u'"') path = path.substr(1, path.size() - 2);
    argv.emplace_back(path);
    if (!arguments.IsEmpty()) {
      std::vector<std::u16string> rest = SplitWindowsCommandLine(u"x " + std::u16string(arguments.View()));
      argv.insert(argv.end(), rest.begin() + (rest.empty() ? 0 : 1), rest.end());
    }
  } else {
    argv = SplitCommandText(arguments.View());
  }
  if (argv.empty() || argv[0].empty()) {
    SetLastError(platform::kErrorInvalidParameter);
    return false;
  }
  argv[0] = platform::text::U16(platform::paths::ToPosixPath(argv[0]));
  proc::Process process;
  const platform::WinError error = proc::StartProcess(argv, proc::StartOptions{}, &process);
  SetLastError(error);
  if (error) return false;
  if (info) {
    info->processId = info->threadId = static_cast<uint32_t>(process.pid());
    info->process = std::move(process);
  }
  return true;
}

bool HalAccessWin32::WaitForProcess(const CQvsStringW& program, const CQvsStringW& arguments, uint32_t creationFlags,
                                    uint32_t* exitCode) {
  HalProcessInformation info;
  if (!StartProcess(program, arguments, creationFlags | 0x20000, &info)) return false;
  const proc::WaitResult waited = info.process.Wait(m_processWaitLimitMs);
  if (waited != proc::WaitResult::kSignalled) {
    // The program keeps running; the caller learns that it did not finish in time.
    SetLastError(waited == proc::WaitResult::kTimeout ? platform::kErrorWaitTimeout : platform::kErrorInvalidHandle);
    return false;
  }
  uint32_t code = 0;
  if (!info.process.GetExitCode(&code)) {
    SetLastError(platform::kErrorInvalidHandle);
    return false;
  }
  if (exitCode) *exitCode = code;
  SetLastError(platform::kErrorSuccess);
  return true;
}

bool HalAccessWin32::CheckProcessActive(const CQvsStringW& programName, bool* running) {
  if (running) *running = false;
  const std::vector<pid_t> pids = procscan::ListProcesses();
  if (pids.empty()) {  // the process list itself cannot be read
    SetLastError(platform::kErrorAccessDenied);
    return false;
  }
  const std::u16string wanted = FileNameOf(programName.View());
  for (const pid_t pid : pids) {
    // Only our own processes and the system's (root's) count: another user could start anything
    // under any name to make a program look running.
    uid_t owner = 0;
    if (!procscan::Owner(pid, &owner) || (owner != ::geteuid() && owner != 0)) continue;
    const std::vector<std::string> args = procscan::Arguments(pid);
    if (ProgramNameMatches(wanted, procscan::ImagePath(pid)) ||
        (!args.empty() && ProgramNameMatches(wanted, args[0]))) {
      if (running) *running = true;
      break;
    }
  }
  return true;
}

bool HalAccessWin32::Reboot() {
  proc::Process process;
  std::vector<std::u16string> argv;
  for (const char* word : kRebootCommand) argv.push_back(platform::text::U16(word));
  platform::WinError error = proc::StartProcess(argv, proc::StartOptions{}, &process);
  if (!error && process.Wait(30000) != proc::WaitResult::kSignalled) error = platform::kErrorWaitTimeout;
  uint32_t code = 1;
  if (!error && (!process.GetExitCode(&code) || code != 0)) error = platform::kErrorAccessDenied;
  SetLastError(error);
  return error == platform::kErrorSuccess;
}

// --- Restart Manager ---

bool HalAccessWin32::GetLockingProcesses(const CQvsStringW& path, std::vector<LockingProcessInfo>* processes) {
  if (processes) processes->clear();
  std::vector<pid_t> holders;
  if (!procscan::FindHolders(hal_local::PosixPath(path), &holders)) {
    SetLastError(platform::kErrorFileNotFound);
    return false;
  }
  if (holders.size() > kMaxListedProcesses) {
    SetLastError(platform::kErrorMoreData);
    return false;
  }
  for (const pid_t pid : holders) {
    LockingProcessInfo info;
    info.processId = static_cast<uint32_t>(pid);
    info.startTime = procscan::StartTime(pid);
    if (info.startTime == 0) continue;  // ended meanwhile
    info.appName = hal_local::FromUtf8(procscan::Name(pid));
    info.imagePath = hal_local::FromUtf8(procscan::ImagePath(pid));
    if (processes) processes->push_back(std::move(info));
  }
  SetLastError(platform::kErrorSuccess);
  return true;
}

bool HalAccessWin32::RmStartSession(uint32_t* session) {
  SessionTable& table = Sessions();
  std::lock_guard lock(table.mutex);
  const uint32_t id = table.next++;
  table.sessions[id] = RestartSession{};
  if (session) *session = id;
  return true;
}

bool HalAccessWin32::RmRegisterResources(uint32_t session, uint32_t count, const RmProcessId* processes) {
  SessionTable& table = Sessions();
  std::lock_guard lock(table.mutex);
  const auto it = table.sessions.find(session);
  if (count == 0 || !processes || it == table.sessions.end()) {
    SetLastError(platform::kErrorInvalidParameter);
    return false;
  }
  it->second.registered.insert(it->second.registered.end(), processes, processes + count);
  return true;
}

bool HalAccessWin32::RmShutdownApps(uint32_t session) {
  std::vector<RmProcessId> registered;
  {
    SessionTable& table = Sessions();
    std::lock_guard lock(table.mutex);
    const auto it = table.sessions.find(session);
    if (it == table.sessions.end()) {
      SetLastError(platform::kErrorInvalidHandle);
      return false;
    }
    registered = it->second.registered;
  }
  // The registered processes that still run. Each is held by a process descriptor first, and
  // only then are its start time and owner checked, so the process checked is the one later
  // ended, even when its id is taken over by another process meanwhile.
  struct Running {
    RmProcessId id;
    proc::Process handle;
  };
  std::vector<Running> running;
  for (const RmProcessId& process : registered) {
    const pid_t pid = static_cast<pid_t>(process.processId);
    proc::Process handle;
    if (pid <= 0 || proc::OpenProcess(pid, &handle) != platform::kErrorSuccess) continue;
    if (procscan::StartTime(pid) != process.startTime || handle.Wait(0) == proc::WaitResult::kSignalled) continue;
    running.push_back({process, std::move(handle)});
  }
  if (running.size() > kMaxListedProcesses) {
    SetLastError(platform::kErrorMoreData);
    return false;
  }
  // Processes of other users, and the installer itself, cannot be ended: the only way past them
  // is a restart of the system, so nothing is ended.
  for (const Running& process : running) {
    uid_t owner = 0;
    const pid_t pid = static_cast<pid_t>(process.id.processId);
    if (pid == ::getpid() || !procscan::Owner(pid, &owner) || owner != ::geteuid() ||
        process.handle.Wait(0) == proc::WaitResult::kSignalled) {
      SetLastError(platform::kErrorAccessDenied);
      return false;
    }
  }
  bool allEnded = true;
  std::vector<StoppedProcess> stopped;
  for (const Running& process : running) {
    const pid_t pid = static_cast<pid_t>(process.id.processId);
    StoppedProcess record;
    for (const std::string& arg : procscan::Arguments(pid)) record.argv.push_back(platform::text::U16(arg));
    // The program file itself, so that a name found on PATH or a relative path still leads to it.
    if (const std::string image = procscan::ImagePath(pid); !image.empty() && !record.argv.empty()) {
      record.argv[0] = platform::text::U16(image);
    }
    record.workingFolder = procscan::WorkingFolder(pid);
    if (process.handle.Wait(0) == proc::WaitResult::kSignalled) continue;  // ended by itself
    if (process.handle.Kill(kShutdownGraceMs) != platform::kErrorSuccess ||
        process.handle.Wait(2000) != proc::WaitResult::kSignalled) {
      allEnded = false;
      continue;
    }
    if (!record.argv.empty()) stopped.push_back(std::move(record));
  }
  {
    SessionTable& table = Sessions();
    std::lock_guard lock(table.mutex);
    const auto it = table.sessions.find(session);
    if (it != table.sessions.end()) {
      for (auto& record : stopped) it->second.stopped.push_back(std::move(record));
    }
  }
  SetLastError(allEnded ? platform::kErrorSuccess : platform::kErrorAccessDenied);
  return allEnded;
}

bool HalAccessWin32::RmRestartApps(uint32_t session) {
  std::vector<StoppedProcess> stopped;
  {
    SessionTable& table = Sessions();
    std::lock_guard lock(table.mutex);
    const auto it = table.sessions.find(session);
    if (it == table.sessions.end()) {
      SetLastError(platform::kErrorInvalidHandle);
      return false;
    }
    stopped.swap(it->second.stopped);
  }
  // The processes the session ended start again with their arguments in their working folder.
  bool allStarted = true;
  for (const StoppedProcess& record : stopped) {
    proc::StartOptions options;
    options.working_folder = record.workingFolder;
    proc::Process process;
    if (proc::StartProcess(record.argv, options, &process) != platform::kErrorSuccess) allStarted = false;
  }
  SetLastError(allStarted ? platform::kErrorSuccess : platform::kErrorFileNotFound);
  return allStarted;
}

bool HalAccessWin32::RmEndSession(uint32_t session) {
  SessionTable& table = Sessions();
  std::lock_guard lock(table.mutex);
  if (table.sessions.erase(session) == 0) {
    SetLastError(platform::kErrorInvalidHandle);
    return false;
  }
  return true;
}
