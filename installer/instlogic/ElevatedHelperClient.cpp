/*
 * Starts this program's own file again through the elevation command and talks to that helper over
 * a Unix socket. The first request makes EnsureStarted check the program file, listen in a new
 * private folder, start the helper and accept its connection. ConnectToInstaller is the connecting
 * end of such a channel, and both ends check the peer's process id. Send then carries one request,
 * while OnReply, on the channel's handler threads, fills in m_lastResult and ends the request.
 */
#include "ElevatedHelperClient.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "InstallLogLines.h"
#include "folder_handle.h"
#include "ProcScan.h"
#include "ShellStart.h"
#include "paths.h"
#include "utf.h"

namespace instlogic {
namespace {

bool FillAddress(const std::string& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  // An equal length is refused too, because one byte must remain for the closing zero that memset
  // left.
  if (path.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, path.data(), path.size());
  return true;
}

// Decimal digits only.
bool ReadNumber(const CQvsStringW& text, int* value) {
  const std::string digits = platform::text::U8(text.View());
  // Nine characters at most, a minus included, keep the number within an int. On failure the
  // caller's value stays untouched.
  if (digits.empty() || digits.size() > 9) return false;
  int number = 0;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A minus passes only in front of something else: "-12" gives -12, while "-" alone is refused.
    if (digits[i] == '-' && i == 0 && digits.size() > 1) continue;
    if (digits[i] < '0' || digits[i] > '9') return false;
    number = number * 10 + (digits[i] - '0');
  }
  *value = digits[0] == '-' ? -number : number;
  return true;
}

}  // namespace

std::u16string OwnProgramPath() {
  char buffer[PATH_MAX + 1];
  const ssize_t length = ::readlink("/proc/self/exe", buffer, PATH_MAX);
  return length > 0 ? platform::text::U16(std::string_view(buffer, static_cast<size_t>(length))) : std::u16string();
}

bool CheckProgramToElevate(const std::string& path, const struct stat* expected, std::string* reason) {
  platform::files::PathWalk walk;
  walk.refuse_shared = true;
  int fd = -1;
  std::string why;
  if (platform::files::OpenPathSafely(path, walk, &fd, &why) != platform::kErrorSuccess) {
    *reason = why.empty() ? path + ": cannot be opened" : why;
    return false;
  }
  // The facts come from the open descriptor, so the checks below all describe the file that was
  // opened, even if the path changes meanwhile.
  struct stat st {};
  const bool opened = ::fstat(fd, &st) == 0;
  ::close(fd);
  if (!opened || !S_ISREG(st.st_mode)) {
    *reason = path + ": not a regular file";
    return false;
  }
  if ((st.st_uid != 0 && st.st_uid != ::geteuid()) || (st.st_mode & (S_IWGRP | S_IWOTH))) {
    *reason = path + ": another user owns or may change this file";
    return false;
  }
  // Device and inode together identify a file, so even an identical copy put at the same path is
  // refused. A null expected skips this comparison.
  if (expected && (st.st_dev != expected->st_dev || st.st_ino != expected->st_ino)) {
    *reason = path + ": no longer the program this process runs";
    return false;
  }
  return true;
}

int ConnectToInstaller(const std::string& socketPath) {
  sockaddr_un address;
  if (!FillAddress(socketPath, &address)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  pid_t pid = 0;
  uid_t uid = 0, parentUid = 0;
  // The other end must be this process's parent and have the user id of that parent, so the helper
  // has to be a direct child of the installer. On success the caller owns the descriptor.
  const pid_t parent = ::getppid();
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || !GetSocketPeer(fd, &pid, &uid) ||
      pid != parent || !procscan::Owner(parent, &parentUid) || uid != parentUid) {
    ::close(fd);
    return -1;
  }
  return fd;
}

ElevatedHelperClient::ElevatedHelperClient(InstallerController& controller)
    : m_controller(controller), m_program(OwnProgramPath()) {
  // /proc/self/exe leads to the running file even after its path has been given to another, so
  // m_self is what the path is later compared with.
  m_programIsSelf = ::stat("/proc/self/exe", &m_self) == 0;
}

ElevatedHelperClient::~ElevatedHelperClient() {
  Stop();
  if (m_process.valid()) m_process.Wait(5000);
}

bool ElevatedHelperClient::EnsureStarted() {
  if (m_connected) return true;
  // The channel object outlives a stopped helper, so a restart must not add the handler a second
  // time.
  if (!m_handlerAdded) {
    m_channel.AddHandler([this](const RunAsMessage& message) { OnReply(message); });
    m_handlerAdded = true;
  }
  // The elevation command runs the program by its path as root: that path must lead to our own
  // program, and nobody else may be able to put another file there.
  std::string refused;
  if (!CheckProgramToElevate(platform::paths::ToPosixPath(m_program), m_programIsSelf ? &m_self : nullptr, &refused)) {
    const std::u16string line = u"The elevated helper was not started: " + platform::text::U16(refused);
    WriteInstallLogBanner(CQvsStringW(std::u16string_view(line)));
    return false;
  }
  // A fresh folder of ours, closed to others: nobody else can even reach the socket.
  const platform::paths::FolderResult temp = platform::paths::TempFolder();
  if (!temp) {
    WriteInstallLogBanner(u"No private temporary folder for the elevated helper's channel");
    return false;
  }
  std::string folder = temp.path + "/helper.XXXXXX";
  if (!::mkdtemp(folder.data())) return false;
  const std::string socketPath = folder + "/channel";
  sockaddr_un address;
  const int listener = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  // Listening begins before the helper is started, so its connection cannot come too early.
  bool ok = listener >= 0 && FillAddress(socketPath, &address) &&
            ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(listener, 4) == 0;
  if (ok) {
    const std::vector<std::u16string> argv = {ElevationCommand(), m_program, u"admin_stub_mode",
                                              platform::text::U16(socketPath)};
    platform::process::StartOptions options;
    ok = platform::process::StartProcess(argv, options, &m_process) == platform::kErrorSuccess;
    if (!ok) WriteInstallLogBanner(u"The elevated helper could not be started");
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_waitLimitMs);
  while (ok && !m_connected) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    struct pollfd fds = {listener, POLLIN, 0};
    // Waiting in slices of at most 100 ms lets the loop notice early that the helper has ended,
    // instead of sitting out the whole m_waitLimitMs.
    const int ready = ::poll(&fds, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
    if (ready == 0) {
      // The elevation was refused, or the helper ended before it connected.
      if (m_process.Wait(0) == platform::process::WaitResult::kSignalled) break;
      continue;
    }
    if (ready < 0) continue;
    const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    pid_t pid = 0;
    uid_t uid = 0;
    // The peer must have the process id that StartProcess gave, so the elevation command has to
    // become the helper in place rather than start it as a child. Another process is turned away
    // and the wait goes on.
    if (GetSocketPeer(connection, &pid, &uid) && pid == m_process.pid()) {
      m_channel.SetSocket(connection);
      m_connected = true;
    } else {
      WriteInstallLogBanner(u"A process other than the elevated helper connected to its channel; refused");
      ::close(connection);
    }
  }
  if (listener >= 0) ::close(listener);
  ::unlink(socketPath.c_str());
  ::rmdir(folder.c_str());
  if (!m_connected && m_process.valid()) m_process.Kill();
  return m_connected;
}

bool ElevatedHelperClient::Send(const RunAsMessage& message) {
  if (!EnsureStarted()) return false;
  m_lastResult = kHelperNoResult;
  m_pendingCode = message.code;
  // Set before sending, because the reply can be handled on another thread before SendAndWait
  // returns. JoinHandlers comes before the flag is cleared, so that a handler still at work finds
  // its request in flight.
  m_pending = true;
  const bool sent = m_channel.SendAndWait(message, true);
  m_channel.JoinHandlers();
  m_pending = false;
  return sent;
}

bool ElevatedHelperClient::RunSetup(const CQvsStringW& folder, const CQvsStringW& digest) {
  return Send({kRunAsRunSetup, digest.IsEmpty() ? folder : digest + u";" + folder});
}

bool ElevatedHelperClient::SendRequest(int code) { return Send({code, CQvsStringW()}); }

bool ElevatedHelperClient::Stop() {
  if (!m_connected) return true;
  // Cleared whether or not the message gets through, so the next request starts a new helper.
  m_connected = false;
  return m_channel.WriteMessage({kRunAsStop, CQvsStringW()});
}

void ElevatedHelperClient::OnReply(const RunAsMessage& message) {
  int value = 0;
  // The helper sends a run's last error just before its result, but each message is handled on
  // a thread of its own, so the result may be handled first and end the request: the last error
  // counts whether or not its request is still in flight.
  if (message.code == kRunAsLastError) {
    // A negative text wraps in the cast: "-1" is passed on as 4294967295.
    if (ReadNumber(message.text, &value)) m_controller.SetRedistLastError(static_cast<uint32_t>(value));
    return;
  }
  // Only an answer to a request in flight counts; anything else is no reply of ours.
  if (!m_pending) return;
  switch (message.code) {
    case kRunAsIdle:
    case kRunAsResult:
      // An idle answer without text means 0, but only for a status request. Otherwise the text
      // must hold a number; without one the request stays pending.
      if (message.code == kRunAsIdle && message.text.IsEmpty() && m_pendingCode == kRunAsStatus) {
        m_lastResult = 0;
        m_pending = false;
        m_channel.Stop();
      } else if (!message.text.IsEmpty() && ReadNumber(message.text, &value)) {
        m_lastResult = value;
        m_pending = false;
        m_channel.Stop();
      }
      break;
    case kRunAsBusy:
      // Requests other than status stay pending here, so a later result can still replace this
      // value.
      m_lastResult = kHelperBusy;
      // A status request ends with its answer, which carries no text.
      if (m_pendingCode == kRunAsStatus) {
        m_pending = false;
        m_channel.Stop();
      }
      break;
    default:
      break;
  }
}

}  // namespace instlogic
