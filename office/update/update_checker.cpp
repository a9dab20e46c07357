#include "update_checker.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

#include "folder_handle.h"
#include "paths.h"
#include "qvs_ini.h"
#include "qvs_log.h"
#include "trusted_file.h"
#include "utf.h"

namespace office_update {

namespace {

using platform::text::Utf16ToUtf8;
using platform::text::Utf8ToUtf16;

constexpr const char* kInstallerPointerFile = "_install.xml";
constexpr const char* kResultFile = "update_info.xml";
constexpr const char* kRedirectFile = "redirect_update.ini";

std::string Join(const std::string& folder, const char* name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// A fresh private folder for the installer's result, ending with "/"; empty on failure.
std::string MakeTempDir(uint32_t* error) {
  const platform::paths::FolderResult temp = platform::paths::TempFolder();
  if (!temp) {
    *error = temp.error;
    return {};
  }
  std::string pattern = Join(temp.path, "update-check-XXXXXX");
  if (!::mkdtemp(pattern.data())) {
    *error = platform::WinErrorFromErrno(errno);
    return {};
  }
  return pattern + "/";
}

// Removes the result folder and what the installer left in it, without following links.
void RemoveTempDir(const std::string& folder) {
  platform::files::FolderHandle handle;
  if (platform::files::FolderHandle::Open(folder, &handle) == platform::kErrorSuccess) handle.DeleteContents();
  platform::files::FolderHandle parent;
  std::string name;
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (platform::files::FolderHandle::OpenParent(path, &parent, &name) == platform::kErrorSuccess) parent.RemoveFolder(name);
}

bool IsAbsoluteWebAddress(const std::u16string& address) {
  size_t hostStart = 0;
  const auto startsWith = [&](std::u16string_view scheme) {
    if (address.size() < scheme.size()) return false;
    for (size_t i = 0; i < scheme.size(); ++i) {
      char16_t c = address[i];
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
      if (c != scheme[i]) return false;
    }
    hostStart = scheme.size();
    return true;
  };
  if (!startsWith(u"http://") && !startsWith(u"https://")) return false;
  if (hostStart >= address.size() || address[hostStart] == u'/' || address[hostStart] == u'?' || address[hostStart] == u'#') return false;
  for (char16_t c : address) {
    if (c <= 0x20 || c == 0x7F || c == u'"' || c == u'\'' || c == u'\\') return false;
  }
  return true;
}

void LowerThreadPriority() {
  // Below normal: a nicer value for this thread (and the installer it starts) only.
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 5);
}

}  // namespace

uint32_t MapUpdateExitCode(uint32_t exitCode) {
  switch (exitCode) {
    case 0x08000000: return 0x80041C01;
    case 0x10000000: return 0x80041C02;
    case 0x20000000: return 0x80041C03;
    case 0x40000000: return 0x80041C04;
    case 0x80000000: return 0x80041C05;
    default: return 0x80041C06;
  }
}

std::u16string GetInternetErrorText(uint32_t code) {
  switch (code) {
    case 0x80041C01: return u"The installer could not write the result of the update check.";
    case 0x80041C02: return u"The folder for the result of the update check is missing.";
    case 0x80041C03: return u"The installer cannot check for updates.";
    case 0x80041C04: return u"The installer could not be loaded.";
    case 0x80041C05: return u"There is no connection to the update server.";
    case 0x80041C06: return u"The update check failed.";
    case kReadFailed: return u"The result of the update check cannot be read.";
    case platform::kErrorFileNotFound: return u"The system cannot find the file specified.";
    case platform::kErrorPathNotFound: return u"The system cannot find the path specified.";
    case platform::kErrorAccessDenied: return u"Access is denied.";
    case platform::kErrorNotEnoughMemory: return u"Not enough memory resources are available to process this command.";
    case platform::kErrorWaitTimeout: return u"The wait operation timed out.";
    case platform::process::kErrorBadExeFormat: return u"The installer is not a valid program.";
    default: return {};
  }
}

std::u16string ReadRedirectAddress(const std::string& allUsersFolder) {
  const std::string file = Join(allUsersFolder, kRedirectFile);
  struct stat st {};
  if (allUsersFolder.empty() || ::lstat(file.c_str(), &st) != 0) return {};
  // It sends the update check elsewhere: only a file nobody else could have changed counts, and
  // what is read is the file that was checked (through its descriptor).
  std::string why;
  const int fd = OpenTrustedFile(file, &why);
  if (fd < 0) {
    QvsLogPrintfA("The update redirect %s is ignored: %s\n", file.c_str(), why.c_str());
    return {};
  }
  CQvsIniFile ini;
  int encoding = 0;
  qvs_fs::ReadIniFile(Utf8ToUtf16("/proc/self/fd/" + std::to_string(fd)).c_str(), ini, encoding);
  ::close(fd);
  const std::u16string address(ini.GetString(u"UpdateServer", u"URL", u"").View());
  // Addresses are at most 259 characters; a longer one is refused rather than cut short.
  if (address.size() <= 259 && IsAbsoluteWebAddress(address)) return address;
  if (!address.empty()) QvsLogPrintfA("The update redirect address is no web address and is ignored\n");
  return {};
}

std::vector<std::u16string> BuildCheckArguments(const std::u16string& installer, const std::u16string& redirect,
                                                const std::string& resultFolder) {
  std::vector<std::u16string> argv = {installer};
  if (!redirect.empty()) {
    argv.push_back(u"override_live_update_url");
    argv.push_back(redirect);
  }
  argv.push_back(u"silent_mode");
  argv.push_back(u"check_for_updates");
  argv.push_back(Utf8ToUtf16(resultFolder));
  return argv;
}

UpdateChecker::UpdateChecker(UpdateCheckerSettings settings, UpdateCheckReceiver* receiver)
    : m_settings(std::move(settings)), m_receiver(receiver) {
  // Only the installation's own pointer file counts: a file planted in a folder above the
  // installation never names the program to run.
  std::u16string path;
  if (!m_settings.installationFolder.empty() &&
      ReadInstallerPath(Join(m_settings.installationFolder, kInstallerPointerFile), &path) == kReadOk) {
    for (char16_t& c : path) {
      if (c == u'\\') c = u'/';
    }
    m_installerPath = path;
  }
}

UpdateChecker::~UpdateChecker() { Stop(); }

void UpdateChecker::Stop() {
  std::thread worker, previous;
  {
    std::lock_guard<std::mutex> guard(m_startLock);
    m_cancel.Set();  // a receiver that starts the next check now starts nothing
    worker = std::move(m_worker);
    previous = std::move(m_previous);
  }
  if (worker.joinable()) worker.join();
  if (previous.joinable()) previous.join();
}

void UpdateChecker::Start(bool userRequested) {
  std::lock_guard<std::mutex> guard(m_startLock);
  if (m_running.load() || m_cancel.IsSet()) return;
  const bool fromWorker = m_worker.joinable() && m_worker.get_id() == std::this_thread::get_id();
  // The worker before the last one has reported and ended its run (or is about to): waiting for
  // it is short, and never a wait for the calling thread itself.
  if (m_previous.joinable() && m_previous.get_id() != std::this_thread::get_id()) m_previous.join();
  if (fromWorker) {
    // Started by the check's own receiver: a thread cannot wait for itself, so this worker ends
    // after its report and the next start (or the destructor) collects it.
    m_previous = std::move(m_worker);
  } else if (m_worker.joinable()) {
    m_worker.join();
  }
  m_userRequested = userRequested;
  m_running = true;
  try {
    m_worker = std::thread([this] {
      LowerThreadPriority();
      Run();
    });
  } catch (const std::system_error&) {
    m_running = false;
  }
}

UpdateCheckResults UpdateChecker::GetResult() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_results;
}

std::u16string UpdateChecker::GetErrorText() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_errorText;
}

void UpdateChecker::Run() {
  // The report is the check's last act, made once its folder is gone: a check started by its
  // receiver (or the handler of its message) is not ignored as one that still runs.
  const Outcome outcome = Check();
  if (outcome.cancelled) {
    m_running = false;
    return;
  }
  if (outcome.error != 0) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_errorText = GetInternetErrorText(outcome.error);
  }
  m_running = false;
  if (!m_receiver) return;
  if (outcome.error != 0)
    m_receiver->OnUpdateError(m_userRequested);
  else
    m_receiver->OnUpdateFound(m_userRequested, outcome.found);
}

UpdateChecker::Outcome UpdateChecker::Check() {
  const auto fail = [](uint32_t code) { return Outcome{false, code, false}; };
  const std::u16string redirect = ReadRedirectAddress(m_settings.allUsersFolder);
  uint32_t error = 0;
  const std::string folder = MakeTempDir(&error);
  if (folder.empty()) return fail(error);
  // The folder goes with every way out.
  struct FolderGuard {
    std::string path;
    ~FolderGuard() { RemoveTempDir(path); }
  } guard{folder};

  if (m_installerPath.empty()) return fail(platform::kErrorFileNotFound);
  platform::process::Process installer;
  platform::process::StartOptions options;
  options.std_in = platform::process::StdStream::Null();
  const platform::WinError started =
      platform::process::StartProcess(BuildCheckArguments(m_installerPath, redirect, folder), options, &installer);
  if (started != platform::kErrorSuccess) return fail(started);

  const platform::process::WaitResult waited = installer.Wait(m_settings.timeoutMs, &m_cancel);
  if (waited != platform::process::WaitResult::kSignalled) {
    // Cancelled or out of time: the installer is ended so it never writes into a removed folder.
    installer.Kill();
    installer.Wait(platform::process::kInfinite);
    if (waited == platform::process::WaitResult::kCancelled) return Outcome{true, 0, false};
    return fail(platform::kErrorWaitTimeout);
  }
  uint32_t exitCode = 0;
  if (!installer.GetExitCode(&exitCode)) return fail(MapUpdateExitCode(0));
  if (exitCode > 0xFFFF) return fail(MapUpdateExitCode(exitCode));

  UpdateCheckResults found;
  if (const uint32_t code = found.ReadUpdateInfo(Join(folder, kResultFile))) return fail(code);
  if (found.IsEmpty()) return Outcome{false, 0, false};
  std::lock_guard<std::mutex> lock(m_lock);
  m_results = std::move(found);
  return Outcome{false, 0, true};
}

}  // namespace office_update
